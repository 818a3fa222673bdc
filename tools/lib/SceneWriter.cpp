#include "SceneWriter.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <map>
#include <set>

#include "Shared/VisGraphShared.h"
#include "ToolSupport.h"

namespace tools {

namespace {

using nlohmann::json;

struct Node {
    uint32_t kind = visgraph::kNodeGroup;
    std::string name;
    uint32_t id = 0;  // instance or layer id
    int parent = 0;
    std::vector<int> children;
    float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool zone = false;
    bool fixedBox = false;
};

struct Builder {
    std::vector<Node> nodes;  // index = node index; 0 unused, 1 the root
    std::map<std::string, int> zoneByName;
    std::vector<int> zoneNodes;  // zone index -> node
    std::map<int32_t, int> layerGroup;
    std::string* error;

    bool Fail(const std::string& where, const std::string& what) {
        *error = "scene: " + where + ": " + what;
        return false;
    }

    bool Group(const json& g, int parent, const std::string& where) {
        if (!g.is_object()) return Fail(where, "a group must be an object");
        static const std::set<std::string> kKeys = {"name", "zone", "box", "layers", "groups", "comment"};
        for (auto it = g.begin(); it != g.end(); ++it)
            if (!kKeys.count(it.key())) return Fail(where, "unknown key \"" + it.key() + "\"");
        Node n;
        n.kind = visgraph::kNodeNamedGroup;
        if (!g.contains("name") || !g["name"].is_string() || g["name"].get<std::string>().empty())
            return Fail(where, "a group needs a name");
        n.name = g["name"].get<std::string>();
        if (n.name.size() > visgraph::kMaxNodeName) return Fail(where, "a name has at most 31 characters");
        n.zone = g.value("zone", false);
        if (!g.contains("box") || !g["box"].is_array() || g["box"].size() != 6)
            return Fail(where, "\"box\" must be [x0, y0, z0, x1, y1, z1]");
        for (int i = 0; i < 6; ++i) {
            if (!g["box"][i].is_number()) return Fail(where, "box values must be numbers");
            (i < 3 ? n.min[i] : n.max[i - 3]) = g["box"][i].get<float>();
        }
        for (int i = 0; i < 3; ++i)
            if (n.min[i] > n.max[i]) return Fail(where, "a box's first corner must be its lowest");
        n.fixedBox = true;
        n.parent = parent;
        const int index = static_cast<int>(nodes.size());
        if (n.zone) {
            if (zoneByName.count(n.name)) return Fail(where, "two zones are named \"" + n.name + "\"");
            zoneByName[n.name] = static_cast<int>(zoneNodes.size());
            zoneNodes.push_back(index);
        }
        nodes.push_back(n);
        nodes[parent].children.push_back(index);
        if (g.contains("layers")) {
            if (!g["layers"].is_array()) return Fail(where, "\"layers\" must be a list of layer ids");
            for (const json& l : g["layers"]) {
                if (!l.is_number_integer()) return Fail(where, "layer ids are whole numbers");
                if (layerGroup.count(l.get<int32_t>()))
                    return Fail(where, "a layer hangs under one group only");
                layerGroup[l.get<int32_t>()] = index;
            }
        }
        if (g.contains("groups")) {
            if (!g["groups"].is_array()) return Fail(where, "\"groups\" must be a list");
            for (size_t i = 0; i < g["groups"].size(); ++i)
                if (!Group(g["groups"][i], index, where + " > " + n.name)) return false;
        }
        return true;
    }

    // The deepest group (depth first, in order) whose box holds the point.
    int Deepest(int node, const float* p) const {
        for (int c : nodes[node].children) {
            const Node& n = nodes[c];
            if (n.kind != visgraph::kNodeNamedGroup) continue;
            bool in = true;
            for (int i = 0; i < 3; ++i) in = in && n.min[i] <= p[i] && p[i] <= n.max[i];
            if (in) return Deepest(c, p);
        }
        return node;
    }

    void Leaf(uint32_t kind, uint32_t id, int parent, const float* mn, const float* mx) {
        Node n;
        n.kind = kind;
        n.id = id;
        n.parent = parent;
        std::memcpy(n.min, mn, sizeof n.min);
        std::memcpy(n.max, mx, sizeof n.max);
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(n);
        nodes[parent].children.push_back(index);
    }

    void GrowRoot() {
        Node& root = nodes[1];
        for (size_t i = 2; i < nodes.size(); ++i)
            for (int a = 0; a < 3; ++a) {
                root.min[a] = std::min(root.min[a], nodes[i].min[a]);
                root.max[a] = std::max(root.max[a], nodes[i].max[a]);
            }
        for (int a = 0; a < 3; ++a)
            if (root.min[a] > root.max[a]) root.min[a] = root.max[a] = 0;
    }

    std::vector<uint8_t> Write() const {
        std::vector<uint8_t> out;
        PutU32(out, static_cast<uint32_t>(nodes.size()));
        for (size_t i = 1; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            PutU32(out, n.kind);
            PutU32(out, 0);
            PutU16(out, static_cast<uint16_t>(n.parent));
            PutU16(out, static_cast<uint16_t>(n.children.empty() ? 0 : n.children.front()));
            uint16_t next = 0;
            if (n.parent) {
                const std::vector<int>& sib = nodes[n.parent].children;
                auto it = std::find(sib.begin(), sib.end(), static_cast<int>(i));
                if (it + 1 != sib.end()) next = static_cast<uint16_t>(*(it + 1));
            }
            PutU16(out, next);
            for (int a = 0; a < 3; ++a) PutF32(out, n.max[a]);
            for (int a = 0; a < 3; ++a) PutF32(out, n.min[a]);
            if (n.kind == visgraph::kNodeGroup || n.kind == visgraph::kNodeNamedGroup) {
                PutU32(out, 0);
                PutU16(out, static_cast<uint16_t>(n.name.size()));
                out.insert(out.end(), n.name.begin(), n.name.end());
            } else {
                PutU32(out, n.id);
            }
        }
        return out;
    }
};

}  // namespace

bool BuildSceneResources(const json& scene, const std::vector<SceneInstance>& instances,
                         const std::vector<SceneLayer>& layers, std::vector<uint8_t>* sceneGraph,
                         std::vector<uint8_t>* visGraph, std::string* error) {
    sceneGraph->clear();
    visGraph->clear();
    if (scene.is_null()) return true;
    Builder b;
    b.error = error;
    if (!scene.is_object()) return b.Fail("scene", "must be an object");
    static const std::set<std::string> kKeys = {"groups", "portals", "comment"};
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (!kKeys.count(it.key())) return b.Fail("scene", "unknown key \"" + it.key() + "\"");
    b.nodes.resize(2);
    b.nodes[1].kind = visgraph::kNodeGroup;
    if (scene.contains("groups")) {
        if (!scene["groups"].is_array()) return b.Fail("groups", "must be a list");
        for (const json& g : scene["groups"])
            if (!b.Group(g, 1, "groups")) return false;
    }
    std::set<int32_t> layerIds;
    for (const SceneLayer& l : layers) {
        layerIds.insert(l.id);
        auto it = b.layerGroup.find(l.id);
        b.Leaf(visgraph::kNodeLayer, static_cast<uint32_t>(l.id), it == b.layerGroup.end() ? 1 : it->second,
               l.min, l.max);
    }
    for (const auto& [id, group] : b.layerGroup)
        if (!layerIds.count(id))
            return b.Fail("groups", "layer " + std::to_string(id) + " is not in the landscape");
    std::set<int32_t> instanceIds;
    for (const SceneInstance& in : instances) {
        instanceIds.insert(in.id);
        b.Leaf(visgraph::kNodeObject, static_cast<uint32_t>(in.id), b.Deepest(1, in.position), in.position,
               in.position);
    }
    b.GrowRoot();
    if (b.nodes.size() > 0xFFFF) return b.Fail("scene", "more than 65535 nodes");

    // The zones' portals.
    std::vector<std::vector<std::array<uint32_t, 3>>> portals(b.zoneNodes.size());
    if (scene.contains("portals")) {
        if (!scene["portals"].is_array()) return b.Fail("portals", "must be a list");
        for (const json& p : scene["portals"]) {
            static const std::set<std::string> kPortalKeys = {"instance", "front",  "back",   "closed",
                                                              "disabled", "oneWay", "comment"};
            if (!p.is_object()) return b.Fail("portals", "a portal must be an object");
            for (auto it = p.begin(); it != p.end(); ++it)
                if (!kPortalKeys.count(it.key()))
                    return b.Fail("portals", "unknown key \"" + it.key() + "\"");
            if (!p.contains("instance") || !p["instance"].is_number_integer())
                return b.Fail("portals", "a portal names its object's \"instance\" id");
            const int32_t id = p["instance"].get<int32_t>();
            if (!instanceIds.count(id))
                return b.Fail("portals", "instance " + std::to_string(id) + " is not in the level");
            auto zone = [&](const char* key, int* out) {
                if (!p.contains(key) || !p[key].is_string() || !b.zoneByName.count(p[key].get<std::string>()))
                    return b.Fail("portals", std::string("\"") + key + "\" must name a zone");
                *out = b.zoneByName[p[key].get<std::string>()];
                return true;
            };
            int front = 0, back = 0;
            if (!zone("front", &front) || !zone("back", &back)) return false;
            if (front == back) return b.Fail("portals", "a portal joins two different zones");
            uint32_t flags = 0;
            if (p.value("disabled", false)) flags |= visgraph::kPortalDisabled;
            if (p.value("closed", false)) flags |= visgraph::kPortalClosed;
            portals[front].push_back({static_cast<uint32_t>(id), static_cast<uint32_t>(back),
                                      flags | visgraph::kPortalNormalAlongZ});
            if (!p.value("oneWay", false))
                portals[back].push_back({static_cast<uint32_t>(id), static_cast<uint32_t>(front), flags});
        }
    }
    *sceneGraph = b.Write();
    if (b.zoneNodes.empty()) return true;
    PutU32(*visGraph, static_cast<uint32_t>(b.zoneNodes.size()));
    for (size_t z = 0; z < b.zoneNodes.size(); ++z) {
        PutU32(*visGraph, static_cast<uint32_t>(b.zoneNodes[z]));
        PutU32(*visGraph, static_cast<uint32_t>(portals[z].size()));
        for (const auto& portal : portals[z]) {
            PutU32(*visGraph, portal[0]);
            PutU16(*visGraph, static_cast<uint16_t>(portal[1]));
            PutU16(*visGraph, static_cast<uint16_t>(portal[2]));
        }
    }
    return true;
}

}  // namespace tools
