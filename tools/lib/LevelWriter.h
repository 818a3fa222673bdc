// Level files: the resource container a level is, from its readable description (JSON). The
// container holds the level version (1026, 287), the header (0: name, size in landscape elements,
// the database paths relative to the level file's folder), the object instances (32) and the
// landscape (1), scene-graph (38) and visibility-graph (39) resources.
//
// The description, one JSON object:
//   "name"        text, at most 127 characters
//   "width", "height"  level size in landscape elements, 1 to 1,024
//   "databases"   list of paths (at least one, each at most 255 characters), relative to the
//                 level file's folder
//   "landscape"   optional: the landscape (docs/landscape.md), inline or the name of its file
//   "scene"       optional: groups, zones and portals (tools/lib/SceneWriter.h)
//   "instances"   list of objects, each:
//     "id"          instance id, 1 or more, unique
//     "template"    [database id, unit number]: the template's identifier
//     "layer"       landscape layer id (default 0)
//     "position"    [x, y, z] in world units (default 0s)
//     "angles"      [a, b, c] in whole degrees, 0 to 65,535 (default [0, 90, 0]: unrotated)
//     "scale"       [x, y, z] (optional)
//     "visible"     true (default) or false
//     "never_created"  true: the record is kept but no object is made
//     "not_at_difficulty"  list of difficulty levels 0 to 15 at which it is not made
//     "cull_distance"  distance beyond which it is not drawn (optional)
//     "shadows"     optional {"cast": b, "receive": b, "dynamic": b}: replaces the template's
//     "dont_occlude_camera"  optional true/false: replaces the template's
//     "links"       list of instance ids (ids the level does not hold are allowed; they are skipped)
//     "overrides"   list of {"index": parameter index, "name": key, and "int" or "float": value}
//     "lighting"    vertex-lighting identifier (default 0)
//   "movement_graph"  optional: the non-player characters' graph, written as instances of a node
//                 template ("Move Node Object"):
//     "template"    [database id, unit number] of the node template
//     "nodes"       list of nodes, each: "id" (an instance id), "position", "size" (the side of
//                   the node's square in world units, default 2048; written as the x and z scale),
//                   "ceiling" (true: a ceiling node), "layer", "links" (ids of other nodes)
//                 Every link must name a node of the graph and every node must be reachable from
//                 the first, or the description is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Shared/LevelFormat.h"

namespace tools {

constexpr uint16_t kLevelVersionType = 1026;
constexpr uint32_t kLevelVersion = 287;
constexpr uint16_t kLevelHeaderType = 0;
constexpr uint16_t kLevelLandscapeType = 1;
constexpr uint16_t kLevelInstancesType = 32;
constexpr uint16_t kLevelSceneGraphType = 38;
constexpr uint16_t kLevelVisGraphType = 39;
constexpr uint32_t kMaxLevelSide = 1024;
constexpr size_t kMaxLevelName = 127;
constexpr size_t kMaxDatabasePath = 255;
constexpr size_t kMaxInstances = 0xFFFF;  // the count is 16 bits

struct LevelInstance {
    int32_t id = 0;
    uint32_t templateId = 0;
    int32_t layer = 0;
    float position[3] = {0, 0, 0};
    uint32_t flags = kInstanceVisible;
    float cullDistance = 0;
    std::vector<int32_t> links;
    uint16_t angles[3] = {0, 90, 0};
    float scale[3] = {1, 1, 1};
    std::vector<uint32_t> values;   // override values, 32 bits each
    std::vector<uint16_t> indices;  // the parameter each overrides
    std::vector<std::string> names;
    uint32_t lighting = 0;
};

struct LevelDescription {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::string> databases;
    nlohmann::json landscape;  // null when the level has none
    nlohmann::json scene;      // the scene and visibility graphs (tools/lib/SceneWriter.h); null for none
    std::vector<LevelInstance> instances;
};

// Checks and reads a description; false with a message naming the field.
bool ParseLevelDescription(const nlohmann::json& json, LevelDescription* out, std::string* error);
// Reads the file and parses it; the message names the file.
bool ReadLevelDescription(const std::string& path, LevelDescription* out, std::string* error);

std::vector<uint8_t> LevelHeaderResource(const LevelDescription& level);
std::vector<uint8_t> LevelInstancesResource(const LevelDescription& level);
// The whole container; baseDir is the description's folder (the landscape's files are found from
// it).
// Normalises each database path against the folder of the level file `out` and refuses one that
// leaves `disc` (when empty: the folder two above the level's, LANGUAGE/Levels/ on the disc).
bool KeepDatabasesOnDisc(const std::string& out, const std::string& disc, LevelDescription* level,
                         std::string* error);
bool BuildLevel(const LevelDescription& level, const std::filesystem::path& baseDir,
                std::vector<uint8_t>* out, std::string* error);
// Checks the level against the databases it names (paths relative to `levelFolder`, as
// KeepDatabasesOnDisc leaves them): each descriptor is there and gives its database id, and each
// instance's template is one of a listed database's templates (its ".odu" file). False with a
// message naming the database or the instance.
bool CheckLevelContent(const LevelDescription& level, const std::filesystem::path& levelFolder,
                       std::string* error);

}  // namespace tools
