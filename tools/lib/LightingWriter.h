// The vertex-lighting writer: precomputed colours for the static models a level places, lit
// offline by the level's global light and its point and spot lights, written as the lighting
// data file (".ldu") of a database, one unit per placed model, resource 82.
//
// The description, one JSON object:
//   "global"  {"direction": [x, y, z] towards the light, "colour": [r, g, b], "ambient": [r, g, b]}
//   "lights"  list of {"type": "point", "position": [x, y, z], "radius": r, "colour": [r, g, b]}
//             or {"type": "spot", "position": start-disc centre, "direction": the way it shines,
//             "length": L, "start_radius": r0, "end_radius": r1, "colour": [r, g, b]}
//   "units"   list of {"unit": 1 to 65535, "position": [x, y, z] world units, "scale": factor
//             (default 1), "lods": [{"mesh": file, "scale": level units per file unit}, ...]}:
//             each placed model unrotated, its levels of detail highest first, each mesh as the
//             model tool builds it (so that colour j belongs to vertex j of the model unit).
// Positions and radii are world units (2048 to a level unit); colours run 0 to 1.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ModelWriter.h"

namespace tools {

constexpr uint16_t kVertexLightingType = 82;

struct BakeGlobal {
    Vec3 direction{0, 1, 0};
    Vec3 colour{0, 0, 0};
    Vec3 ambient{0, 0, 0};
};

struct BakeLight {
    bool spot = false;
    Vec3 colour{1, 1, 1};
    Vec3 position{0, 0, 0};    // point: centre; spot: start-disc centre
    float radius = 2048.0f;    // point
    Vec3 direction{0, -1, 0};  // spot, unit
    float length = 0, startRadius = 0, endRadius = 0;
};

// 0xAARRGGBB per vertex (alpha 255), from world positions and unit normals.
std::vector<uint32_t> BakeVertexColours(const BakeGlobal& global, const std::vector<BakeLight>& lights,
                                        const std::vector<Vec3>& positions, const std::vector<Vec3>& normals);

// Resource 82: the unit header (name, two empty strings around 8 zero bytes), the level count,
// and per level its colour count and colours.
std::vector<uint8_t> EncodeVertexLighting(const std::string& name,
                                          const std::vector<std::vector<uint32_t>>& lods);

// Reads the description (mesh paths relative to dir) and writes the database; false with a
// message naming the field or file.
bool BuildLightingDatabase(const nlohmann::json& description, const std::filesystem::path& dir,
                           const std::string& base, uint16_t databaseId, std::string* error);

}  // namespace tools
