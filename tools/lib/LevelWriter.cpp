#include "LevelWriter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <set>

#include "JsonText.h"
#include "LandscapeWriter.h"
#include "RsrcContainer.h"
#include "SceneWriter.h"
#include "TemplateWriter.h"
#include "ToolSupport.h"

namespace tools {

namespace {

using nlohmann::json;

// The container's string: u16 length and the characters.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    PutU16(out, static_cast<uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Whole numbers only: JSON's integers, never a fraction or a text.
bool GetInt(const json& j, int64_t lo, int64_t hi, int64_t* v) {
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return false;
        *v = static_cast<int64_t>(u);
    } else if (j.is_number_integer()) {
        *v = j.get<int64_t>();
    } else {
        return false;
    }
    return *v >= lo && *v <= hi;
}

bool GetFloat(const json& j, float* f) {
    if (!j.is_number()) return false;
    *f = j.get<float>();
    return true;
}

bool GetFloats(const json& j, float* out, int n) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
    for (int i = 0; i < n; ++i)
        if (!GetFloat(j[static_cast<size_t>(i)], &out[i])) return false;
    return true;
}

bool GetBool(const json& j, bool* b) {
    if (!j.is_boolean()) return false;
    *b = j.get<bool>();
    return true;
}

struct Parser {
    std::string* error;
    bool Fail(const std::string& where, const std::string& what) {
        *error = where + ": " + what;
        return false;
    }
};

bool ParseInstance(const json& j, const std::string& where, LevelInstance* in, Parser& p) {
    if (!j.is_object()) return p.Fail(where, "an instance must be an object");
    static const std::set<std::string> kKeys = {"id",
                                                "template",
                                                "layer",
                                                "position",
                                                "angles",
                                                "scale",
                                                "visible",
                                                "never_created",
                                                "not_at_difficulty",
                                                "cull_distance",
                                                "shadows",
                                                "dont_occlude_camera",
                                                "links",
                                                "overrides",
                                                "lighting",
                                                "comment"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!kKeys.count(it.key())) return p.Fail(where, "unknown key \"" + it.key() + "\"");
    int64_t v = 0;
    if (!j.contains("id") || !GetInt(j["id"], 1, INT32_MAX, &v))
        return p.Fail(where, "\"id\" must be a whole number from 1 to 2147483647");
    in->id = static_cast<int32_t>(v);
    const json* t = j.contains("template") ? &j["template"] : nullptr;
    int64_t db = 0, unit = 0;
    if (!t || !t->is_array() || t->size() != 2 || !GetInt((*t)[0], 1, 0xFFFF, &db) ||
        !GetInt((*t)[1], 1, 0xFFFF, &unit))
        return p.Fail(where, "\"template\" must be [database id 1-65535, unit 1-65535]");
    in->templateId = static_cast<uint32_t>(db << 16 | unit);
    if (j.contains("layer")) {
        if (!GetInt(j["layer"], INT32_MIN, INT32_MAX, &v))
            return p.Fail(where, "\"layer\" must be a whole number");
        in->layer = static_cast<int32_t>(v);
    }
    if (j.contains("position") && !GetFloats(j["position"], in->position, 3))
        return p.Fail(where, "\"position\" must be three numbers");
    if (j.contains("angles")) {
        const json& a = j["angles"];
        if (!a.is_array() || a.size() != 3) return p.Fail(where, "\"angles\" must be three whole degrees");
        for (size_t i = 0; i < 3; ++i) {
            if (!GetInt(a[i], 0, 0xFFFF, &v)) return p.Fail(where, "\"angles\" must be 0 to 65535 degrees");
            in->angles[i] = static_cast<uint16_t>(v);
        }
    }
    uint32_t flags = kInstanceVisible;
    bool b = false;
    if (j.contains("visible")) {
        if (!GetBool(j["visible"], &b)) return p.Fail(where, "\"visible\" must be true or false");
        if (!b) flags &= ~kInstanceVisible;
    }
    if (j.contains("never_created")) {
        if (!GetBool(j["never_created"], &b)) return p.Fail(where, "\"never_created\" must be true or false");
        if (b) flags |= kInstanceNeverCreated;
    }
    if (j.contains("not_at_difficulty")) {
        const json& d = j["not_at_difficulty"];
        if (!d.is_array()) return p.Fail(where, "\"not_at_difficulty\" must be a list of levels 0-15");
        for (const json& e : d) {
            if (!GetInt(e, 0, 15, &v))
                return p.Fail(where, "\"not_at_difficulty\" must be a list of levels 0-15");
            flags |= 1u << (kInstanceDifficultyShift + v);
        }
    }
    if (j.contains("cull_distance")) {
        if (!GetFloat(j["cull_distance"], &in->cullDistance))
            return p.Fail(where, "\"cull_distance\" must be a number");
        flags |= kInstanceCullDistance;
    }
    if (j.contains("scale")) {
        if (!GetFloats(j["scale"], in->scale, 3)) return p.Fail(where, "\"scale\" must be three numbers");
        flags |= kInstanceScaled;
    }
    if (j.contains("shadows")) {
        const json& s = j["shadows"];
        if (!s.is_object()) return p.Fail(where, "\"shadows\" must be {\"cast\", \"receive\", \"dynamic\"}");
        flags |= kInstanceShadowOverride;
        struct {
            const char* key;
            uint32_t bit;
        } const kBits[] = {{"cast", kInstanceCastShadow},
                           {"receive", kInstanceReceiveShadow},
                           {"dynamic", kInstanceDynamic}};
        for (auto it = s.begin(); it != s.end(); ++it) {
            bool known = false;
            for (const auto& k : kBits)
                if (it.key() == k.key) {
                    known = true;
                    if (!GetBool(*it, &b))
                        return p.Fail(where, std::string("\"shadows.") + k.key + "\" must be true or false");
                    if (b) flags |= k.bit;
                }
            if (!known) return p.Fail(where, "unknown key \"shadows." + it.key() + "\"");
        }
    }
    if (j.contains("dont_occlude_camera")) {
        if (!GetBool(j["dont_occlude_camera"], &b))
            return p.Fail(where, "\"dont_occlude_camera\" must be true or false");
        flags |= kInstanceOccludeOverride;
        if (b) flags |= kInstanceDontOccludeCamera;
    }
    in->flags = flags;
    if (j.contains("links")) {
        const json& l = j["links"];
        if (!l.is_array() || l.size() > 0xFFFF)
            return p.Fail(where, "\"links\" must be a list of at most 65535 ids");
        for (const json& e : l) {
            if (!GetInt(e, INT32_MIN, INT32_MAX, &v))
                return p.Fail(where, "\"links\" must hold whole numbers");
            in->links.push_back(static_cast<int32_t>(v));
        }
    }
    if (j.contains("overrides")) {
        const json& o = j["overrides"];
        if (!o.is_array() || o.size() > 0xFFFF) return p.Fail(where, "\"overrides\" must be a list");
        for (size_t i = 0; i < o.size(); ++i) {
            const json& e = o[i];
            const std::string at = where + ".overrides[" + std::to_string(i) + "]";
            if (!e.is_object() || !e.contains("index") || !GetInt(e["index"], 0, 0xFFFF, &v))
                return p.Fail(at, "\"index\" must be a parameter index 0-65535");
            in->indices.push_back(static_cast<uint16_t>(v));
            std::string name;
            if (e.contains("name")) {
                if (!e["name"].is_string() || e["name"].get<std::string>().size() > 0xFFFF)
                    return p.Fail(at, "\"name\" must be a text");
                name = e["name"].get<std::string>();
            }
            in->names.push_back(name);
            if (e.contains("int") == e.contains("float"))
                return p.Fail(at, "give the value as either \"int\" or \"float\"");
            if (e.contains("int")) {
                if (!GetInt(e["int"], INT32_MIN, UINT32_MAX, &v))
                    return p.Fail(at, "\"int\" must be a 32-bit whole number");
                in->values.push_back(static_cast<uint32_t>(v));
            } else {
                float f = 0;
                if (!GetFloat(e["float"], &f)) return p.Fail(at, "\"float\" must be a number");
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                in->values.push_back(bits);
            }
        }
    }
    if (j.contains("lighting")) {
        if (!GetInt(j["lighting"], 0, UINT32_MAX, &v))
            return p.Fail(where, "\"lighting\" must be an identifier");
        in->lighting = static_cast<uint32_t>(v);
    }
    return true;
}

}  // namespace

// The movement graph: its nodes become instances of the node template, linked as given. Checked
// as the game will build it: every link names a node of the graph, and every node can be reached
// from the first one.
bool ParseMovementGraph(const json& j, const std::set<int32_t>& taken, std::vector<LevelInstance>* out,
                        Parser& p) {
    const std::string where = "movement_graph";
    if (!j.is_object()) return p.Fail(where, "must be an object");
    static const std::set<std::string> kKeys = {"template", "nodes", "comment"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!kKeys.count(it.key())) return p.Fail(where, "unknown key \"" + it.key() + "\"");
    int64_t db = 0, unit = 0;
    if (!j.contains("template") || !j["template"].is_array() || j["template"].size() != 2 ||
        !GetInt(j["template"][0], 1, 0xFFFF, &db) || !GetInt(j["template"][1], 1, 0xFFFF, &unit))
        return p.Fail(where, "\"template\" must be [database id 1-65535, unit 1-65535]");
    if (!j.contains("nodes") || !j["nodes"].is_array() || j["nodes"].empty())
        return p.Fail(where, "\"nodes\" must be a list of at least one node");
    const json& list = j["nodes"];
    if (list.size() > kMaxInstances) return p.Fail(where, "more than 65535 nodes");
    static const std::set<std::string> kNodeKeys = {"id",    "position", "size",   "ceiling",
                                                    "layer", "links",    "comment"};
    std::vector<LevelInstance> nodes;
    std::vector<bool> onCeiling;
    std::map<int32_t, size_t> index;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& n = list[i];
        const std::string at = where + ".nodes[" + std::to_string(i) + "]";
        if (!n.is_object()) return p.Fail(at, "a node must be an object");
        for (auto it = n.begin(); it != n.end(); ++it)
            if (!kNodeKeys.count(it.key())) return p.Fail(at, "unknown key \"" + it.key() + "\"");
        LevelInstance in;
        int64_t v = 0;
        if (!n.contains("id") || !GetInt(n["id"], 1, INT32_MAX, &v))
            return p.Fail(at, "\"id\" must be a whole number from 1 to 2147483647");
        in.id = static_cast<int32_t>(v);
        if (taken.count(in.id) || index.count(in.id))
            return p.Fail(at, "instance id " + std::to_string(in.id) + " is used twice");
        in.templateId = static_cast<uint32_t>(db << 16 | unit);
        if (!n.contains("position") || !GetFloats(n["position"], in.position, 3))
            return p.Fail(at, "\"position\" must be three numbers");
        float size = 2048.0f;
        if (n.contains("size") && (!GetFloat(n["size"], &size) || !(size > 0.0f) || size > 1e6f))
            return p.Fail(at, "\"size\" must be a side in world units above 0");
        // The game reads a node's side from its frame's x axis: 2048 units a unit of scale.
        in.scale[0] = in.scale[2] = size / 2048.0f;
        // Unscaled, the record carries no scale and the game would read every node 2048 wide.
        if (size != 2048.0f) in.flags |= kInstanceScaled;
        if (n.contains("layer")) {
            if (!GetInt(n["layer"], INT32_MIN, INT32_MAX, &v))
                return p.Fail(at, "\"layer\" must be a whole number");
            in.layer = static_cast<int32_t>(v);
        }
        bool ceiling = false;
        if (n.contains("ceiling") && !GetBool(n["ceiling"], &ceiling))
            return p.Fail(at, "\"ceiling\" must be true or false");
        if (ceiling) {
            in.values.push_back(1);
            in.indices.push_back(0);
            in.names.push_back("Type");
        }
        if (n.contains("links")) {
            const json& links = n["links"];
            if (!links.is_array() || links.size() > 0xFFFF)
                return p.Fail(at, "\"links\" must be a list of at most 65535 node ids");
            for (const json& l : links) {
                if (!GetInt(l, 1, INT32_MAX, &v)) return p.Fail(at, "\"links\" must hold node ids");
                in.links.push_back(static_cast<int32_t>(v));
            }
        }
        index[in.id] = nodes.size();
        nodes.push_back(std::move(in));
        onCeiling.push_back(ceiling);
    }
    // Links the other way count too: the game completes every edge with its reverse.
    std::vector<std::vector<size_t>> joined(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        for (int32_t l : nodes[i].links) {
            auto found = index.find(l);
            if (found == index.end())
                return p.Fail(where + ".nodes[" + std::to_string(i) + "]",
                              "links to " + std::to_string(l) + ", which is no node of the graph");
            joined[i].push_back(found->second);
            joined[found->second].push_back(i);
        }
    std::vector<bool> reached(nodes.size(), false);
    std::vector<size_t> open = {0};
    reached[0] = true;
    while (!open.empty()) {
        const size_t n = open.back();
        open.pop_back();
        for (size_t k : joined[n])
            if (!reached[k]) {
                reached[k] = true;
                open.push_back(k);
            }
    }
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!reached[i])
            return p.Fail(where + ".nodes[" + std::to_string(i) + "]", "node " + std::to_string(nodes[i].id) +
                                                                           " cannot be reached from node " +
                                                                           std::to_string(nodes[0].id));
    // A floor-ceiling change is placed where a region of each side overlaps one of the other's:
    // a node of the change with no link on its own surface leaves that side without a region.
    for (size_t i = 0; i < nodes.size(); ++i) {
        bool changes = false, stays = false;
        for (size_t k : joined[i]) (onCeiling[k] == onCeiling[i] ? stays : changes) = true;
        const std::string own = onCeiling[i] ? "ceiling" : "floor";
        if (changes && !stays)
            return p.Fail(where + ".nodes[" + std::to_string(i) + "]",
                          own + " node " + std::to_string(nodes[i].id) +
                              " links to the other surface but to no " + own +
                              " node: the change between them has no " + own + " region");
    }
    for (LevelInstance& n : nodes) out->push_back(std::move(n));
    return true;
}

bool ParseLevelDescription(const json& j, LevelDescription* out, std::string* error) {
    Parser p{error};
    if (!j.is_object()) return p.Fail("level", "the description must be a JSON object");
    static const std::set<std::string> kKeys = {"name",      "width", "height",  "databases",     "landscape",
                                                "instances", "scene", "comment", "movement_graph"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!kKeys.count(it.key())) return p.Fail("level", "unknown key \"" + it.key() + "\"");
    LevelDescription level;
    if (!j.contains("name") || !j["name"].is_string()) return p.Fail("name", "must be a text");
    level.name = j["name"].get<std::string>();
    if (level.name.size() > kMaxLevelName) return p.Fail("name", "longer than 127 characters");
    int64_t v = 0;
    if (!j.contains("width") || !GetInt(j["width"], 1, kMaxLevelSide, &v))
        return p.Fail("width", "must be a whole number from 1 to 1024");
    level.width = static_cast<uint32_t>(v);
    if (!j.contains("height") || !GetInt(j["height"], 1, kMaxLevelSide, &v))
        return p.Fail("height", "must be a whole number from 1 to 1024");
    level.height = static_cast<uint32_t>(v);
    if (!j.contains("databases") || !j["databases"].is_array() || j["databases"].empty())
        return p.Fail("databases", "must be a list of at least one path");
    for (const json& d : j["databases"]) {
        if (!d.is_string()) return p.Fail("databases", "every entry must be a path");
        std::string path = d.get<std::string>();
        if (path.empty() || path.size() > kMaxDatabasePath)
            return p.Fail("databases", "a path must have 1 to 255 characters");
        if (path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
            return p.Fail("databases", "\"" + path + "\" must be relative to the level's folder");
        level.databases.push_back(path);
    }
    if (j.contains("landscape")) level.landscape = j["landscape"];
    if (j.contains("scene")) level.scene = j["scene"];
    if (j.contains("instances")) {
        const json& list = j["instances"];
        if (!list.is_array()) return p.Fail("instances", "must be a list");
        if (list.size() > kMaxInstances) return p.Fail("instances", "more than 65535 instances");
        std::set<int32_t> ids;
        for (size_t i = 0; i < list.size(); ++i) {
            LevelInstance in;
            const std::string where = "instances[" + std::to_string(i) + "]";
            if (!ParseInstance(list[i], where, &in, p)) return false;
            if (!ids.insert(in.id).second)
                return p.Fail(where, "instance id " + std::to_string(in.id) + " is used twice");
            level.instances.push_back(std::move(in));
        }
    }
    if (j.contains("movement_graph")) {
        std::set<int32_t> ids;
        for (const LevelInstance& in : level.instances) ids.insert(in.id);
        if (!ParseMovementGraph(j["movement_graph"], ids, &level.instances, p)) return false;
        if (level.instances.size() > kMaxInstances)
            return p.Fail("movement_graph", "more than 65535 instances");
    }
    *out = std::move(level);
    return true;
}

bool ReadLevelDescription(const std::string& path, LevelDescription* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(path, &bytes, error, uint64_t(64) << 20)) return false;
    json j;
    if (!ParseJsonText(path, std::string(bytes.begin(), bytes.end()), &j, error)) return false;
    if (!ParseLevelDescription(j, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::vector<uint8_t> LevelHeaderResource(const LevelDescription& level) {
    std::vector<uint8_t> out;
    PutString(out, level.name);
    PutU32(out, level.width);
    PutU32(out, level.height);
    PutU32(out, static_cast<uint32_t>(level.databases.size()));
    for (const std::string& d : level.databases) PutString(out, d);
    return out;
}

std::vector<uint8_t> LevelInstancesResource(const LevelDescription& level) {
    std::vector<uint8_t> out;
    PutU16(out, static_cast<uint16_t>(level.instances.size()));
    for (const LevelInstance& in : level.instances) {
        PutU32(out, static_cast<uint32_t>(in.id));
        PutU32(out, in.templateId);
    }
    for (const LevelInstance& in : level.instances) {
        PutU32(out, static_cast<uint32_t>(in.layer));
        for (float f : in.position) PutF32(out, f);
        PutU32(out, in.flags);
        if (in.flags & kInstanceCullDistance) PutF32(out, in.cullDistance);
        PutU16(out, static_cast<uint16_t>(in.links.size()));
        for (int32_t l : in.links) PutU32(out, static_cast<uint32_t>(l));
        for (uint16_t a : in.angles) PutU16(out, a);
        if (in.flags & kInstanceScaled)
            for (float f : in.scale) PutF32(out, f);
        PutU32(out, static_cast<uint32_t>(in.values.size()));
        PutU32(out, static_cast<uint32_t>(in.indices.size()));
        if (!in.values.empty() && !in.indices.empty()) {
            for (uint32_t v : in.values) PutU32(out, v);
            for (uint16_t i : in.indices) PutU16(out, i);
            for (size_t i = 0; i < in.indices.size(); ++i) {
                PutU32(out, 0);
                PutString(out, i < in.names.size() ? in.names[i] : std::string());
            }
        }
        PutU32(out, in.lighting);
        PutU32(out, 0);  // spare
    }
    return out;
}

bool BuildLevel(const LevelDescription& level, const std::filesystem::path& baseDir,
                std::vector<uint8_t>* out, std::string* error) {
    // The landscape: its description inline, or the name of a file holding it; a level without
    // one still gets a resource of no layers, which the engine reads as such.
    nlohmann::json land = level.landscape;
    std::filesystem::path landDir = baseDir;
    if (land.is_null()) {
        land = nlohmann::json{{"layers", nlohmann::json::array()}};
    } else if (land.is_string()) {
        const std::filesystem::path path = baseDir / land.get<std::string>();
        std::vector<uint8_t> text;
        if (!ReadHostFile(path.string(), &text, error, 16u << 20)) return false;
        if (!ParseJsonText(path.string(), std::string(text.begin(), text.end()), &land, error)) return false;
        landDir = path.parent_path();
    }
    std::vector<uint8_t> landscape;
    if (!BuildLandscapeResource(land, landDir, landscape, *error)) return false;
    std::vector<RsrcInput> resources;
    auto add = [&](uint16_t type, std::vector<uint8_t> data) {
        RsrcInput r;
        r.type = type;
        r.data = std::move(data);
        resources.push_back(std::move(r));
    };
    std::vector<uint8_t> version;
    PutU32(version, kLevelVersion);
    add(kLevelVersionType, std::move(version));
    add(kLevelHeaderType, LevelHeaderResource(level));
    add(kLevelLandscapeType, std::move(landscape));
    add(kLevelInstancesType, LevelInstancesResource(level));
    // The scene graph files every layer and instance; a layer's box spans its heights' range.
    std::vector<SceneInstance> placed;
    for (const LevelInstance& in : level.instances)
        placed.push_back({in.id, {in.position[0], in.position[1], in.position[2]}});
    std::vector<SceneLayer> layers;
    if (land.contains("layers") && land["layers"].is_array()) {
        int position = 0;
        for (const nlohmann::json& l : land["layers"]) {
            ++position;
            SceneLayer s{};
            s.id = l.value("id", position);
            const float base = l.value("base", 0.0f);
            float lo = base + l.value("heightOffset", 0.0f), hi = lo + l.value("heightScale", 0.0f);
            if (l.contains("flatHeight")) lo = hi = base + l["flatHeight"].get<float>();
            const float x = l["origin"][0].get<float>() * 2048.0f, z = l["origin"][1].get<float>() * 2048.0f;
            s.min[0] = x;
            s.min[1] = std::min(lo, hi);
            s.min[2] = z;
            s.max[0] = x + l["size"][0].get<float>() * 2048.0f;
            s.max[1] = std::max(lo, hi);
            s.max[2] = z + l["size"][1].get<float>() * 2048.0f;
            layers.push_back(s);
        }
    }
    std::vector<uint8_t> sceneGraph, visGraph;
    if (!BuildSceneResources(level.scene, placed, layers, &sceneGraph, &visGraph, error)) return false;
    add(kLevelSceneGraphType, std::move(sceneGraph));
    add(kLevelVisGraphType, std::move(visGraph));
    return BuildContainer(resources, out, error);
}

namespace {

// The database id of a descriptor ("version ...", then "id N"); false when it has none.
bool DescriptorId(const std::string& text, uint32_t* id) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("id ", 0) != 0) continue;
        int64_t v = 0;
        const char* first = line.data() + 3;
        const auto parsed = std::from_chars(first, line.data() + line.size(), v);
        if (parsed.ec != std::errc() || parsed.ptr == first || v < 1 || v > 0xFFFF) return false;
        *id = static_cast<uint32_t>(v);
        return true;
    }
    return false;
}

}  // namespace

bool CheckLevelContent(const LevelDescription& level, const std::filesystem::path& levelFolder,
                       std::string* error) {
    namespace fs = std::filesystem;
    std::map<uint32_t, std::pair<std::string, std::set<uint32_t>>> templates;  // id: path, units
    for (const std::string& path : level.databases) {
        const fs::path descriptor = levelFolder / path;
        std::string text, why;
        if (!ReadHostText(descriptor.string(), &text, &why)) {
            *error = "databases: \"" + path + "\" cannot be read: " + why;
            return false;
        }
        uint32_t id = 0;
        if (!DescriptorId(text, &id)) {
            *error = "databases: \"" + path + "\" (" + descriptor.string() + ") gives no database id";
            return false;
        }
        auto& entry = templates[id];
        entry.first = path;
        // A database without a template file holds no templates.
        fs::path data = descriptor;
        data.replace_extension(".odu");
        std::error_code ec;
        if (!fs::exists(data, ec)) continue;
        RsrcContainerReader reader;
        if (!reader.Load(data.string(), &why)) {
            *error = "databases: \"" + path + "\": " + why;
            return false;
        }
        for (const RsrcDirEntry& e : reader.Entries())
            if (e.type == kTemplateResourceType) entry.second.insert(e.id);
    }
    for (const LevelInstance& in : level.instances) {
        const uint32_t db = in.templateId >> 16, unit = in.templateId & 0xFFFF;
        const std::string name = "instance " + std::to_string(in.id) + ": template [" + std::to_string(db) +
                                 ", " + std::to_string(unit) + "]";
        const auto it = templates.find(db);
        if (it == templates.end()) {
            *error = name + " is of database " + std::to_string(db) + ", which the level does not list";
            return false;
        }
        if (!it->second.second.count(unit)) {
            *error = name + " is not defined in database \"" + it->second.first + "\"";
            return false;
        }
    }
    return true;
}

bool KeepDatabasesOnDisc(const std::string& out, const std::string& disc, LevelDescription* level,
                         std::string* error) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::absolute(fs::path(out)).lexically_normal().parent_path();
    const fs::path root =
        disc.empty() ? folder.parent_path().parent_path() : fs::absolute(fs::path(disc)).lexically_normal();
    const fs::path inside = folder.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") {
        *error = "the level file " + out + " is not inside the disc folder " + root.string();
        return false;
    }
    for (std::string& path : level->databases) {
        std::string portable = path;
        for (char& c : portable)
            if (c == '\\') c = '/';
        const fs::path full = (folder / portable).lexically_normal();
        const fs::path onDisc = full.lexically_relative(root);
        if (onDisc.empty() || *onDisc.begin() == ".." || onDisc == ".") {
            *error = "databases: \"" + path + "\" leaves the disc folder " + root.string();
            return false;
        }
        path = full.lexically_relative(folder).generic_string();
    }
    return true;
}

}  // namespace tools
