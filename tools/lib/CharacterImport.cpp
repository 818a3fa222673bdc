#include "CharacterImport.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "JsonText.h"

namespace tools {

namespace {

const aiScene* Read(Assimp::Importer& importer, const std::string& path, std::string* error) {
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure);
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        if (error) {
            // The importer only says it found no reader for a cut or broken file.
            const std::string why = WhyGltfIsUnreadable(path);
            *error = why.empty() ? path + ": " + importer.GetErrorString() : why;
        }
        return nullptr;
    }
    return scene;
}

void Collect(const aiNode* n, std::map<std::string, const aiNode*>& byName) {
    byName[n->mName.C_Str()] = n;
    for (unsigned i = 0; i < n->mNumChildren; ++i) Collect(n->mChildren[i], byName);
}

aiMatrix4x4 Global(const aiNode* n) {
    aiMatrix4x4 m = n->mTransformation;
    for (const aiNode* p = n->mParent; p; p = p->mParent) m = p->mTransformation * m;
    return m;
}

int LodOf(const std::string& name) {
    const size_t at = name.rfind("_LOD");
    if (at == std::string::npos || at + 4 >= name.size()) return 0;
    int lod = 0;
    for (size_t i = at + 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        lod = lod * 10 + (name[i] - '0');
        if (lod > 64) return 0;
    }
    return lod;
}

// The node's frame as the engine keeps it: position, then the axes as rows.
std::array<float, 12> FrameOf(const aiMatrix4x4& m, float scale) {
    return {m.a4 * scale, m.b4 * scale, m.c4 * scale, m.a1, m.b1, m.c1, m.a2, m.b2, m.c2, m.a3, m.b3, m.c3};
}

// The joint a mesh is the cuttable part of: its node or mesh name, less any "_LOD<n>", ending in
// "_part_<joint>"; empty for the rest of the body.
std::string PartOf(const std::string& name) {
    std::string base = name;
    const size_t lod = base.rfind("_LOD");
    if (lod != std::string::npos && lod + 4 < base.size() &&
        std::all_of(base.begin() + static_cast<std::ptrdiff_t>(lod + 4), base.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        base.resize(lod);
    const size_t at = base.find("_part_");
    return at == std::string::npos ? std::string() : base.substr(at + 6);
}

struct MeshRef {
    const aiMesh* mesh;
    const aiNode* node;
    int lod;
    size_t order;
    std::string part;  // the joint it is the cuttable part of, or empty
};

void FindMeshes(const aiScene* s, const aiNode* n, std::vector<MeshRef>& out) {
    for (unsigned i = 0; i < n->mNumMeshes; ++i) {
        const aiMesh* m = s->mMeshes[n->mMeshes[i]];
        const int lod = std::max(LodOf(n->mName.C_Str()), LodOf(m->mName.C_Str()));
        std::string part = PartOf(n->mName.C_Str());
        if (part.empty()) part = PartOf(m->mName.C_Str());
        out.push_back({m, n, lod, out.size(), part});
    }
    for (unsigned i = 0; i < n->mNumChildren; ++i) FindMeshes(s, n->mChildren[i], out);
}

}  // namespace

// The vertex-buffer meshes of one level: one strip per triangle, grouped by buffers of at most
// kMaxBufferVertices consecutive vertices of the level (a character's vertices keep their order,
// as their weights and the skin follow it). Numbers count from the level's first vertex, as the
// skinned positions the renderer is given do.
namespace {

constexpr int kMaxBufferVertices = 200;

// A polygon in `breaks` starts a group of its own: a cuttable part is drawn as its own groups,
// which the renderer leaves out once the part is lost. `groupOf` gets each polygon's group.
bool CharacterVBMesh(const std::vector<ModelPolygonRecord>& polygons, int firstPolygon, int polygonCount,
                     const std::set<int>& breaks, VBMeshRecord* out, std::vector<int>* groupOf,
                     std::string* why) {
    int start = -1;
    VBGroupRecord* group = nullptr;
    for (int i = firstPolygon; i < firstPolygon + polygonCount; ++i) {
        const ModelPolygonRecord& p = polygons[static_cast<size_t>(i)];
        const int lo = std::min({p.v[0], p.v[1], p.v[2]});
        const int hi = std::max({p.v[0], p.v[1], p.v[2]});
        if (hi - lo >= kMaxBufferVertices) {
            *why = "a triangle spans more than " + std::to_string(kMaxBufferVertices) + " vertices";
            return false;
        }
        if (!group || lo < start || hi >= start + kMaxBufferVertices || breaks.count(i)) {
            start = lo;
            out->buffers.emplace_back(start, 0);
            out->groups.emplace_back();
            group = &out->groups.back();
            group->material = -1;
            group->refs.emplace_back(static_cast<uint8_t>(out->buffers.size() - 1), 0);
        }
        auto& range = out->buffers.back();
        range.second = std::max(range.second, hi - start + 1);
        for (int k = 0; k < 3; ++k) {
            group->strip.push_back(static_cast<uint8_t>(p.v[static_cast<size_t>(k)] - start + 1));
            group->uvs.push_back(p.u[static_cast<size_t>(k)]);
            group->uvs.push_back(p.t[static_cast<size_t>(k)]);
        }
        group->strip.push_back(0);
        group->uvs.push_back(0.0f);
        group->uvs.push_back(0.0f);
        groupOf->push_back(static_cast<int>(out->groups.size()) - 1);
    }
    return true;
}

}  // namespace

namespace {

// One character read from a scene: the skeleton, then the levels of detail with their weights,
// then the bounds and the node spheres, then the unit's resources. Each step fails with the
// file's name and the reason.
class CharacterImporter {
public:
    CharacterImporter(const std::string& path, const CharacterImportOptions& options, ImportedCharacter* out,
                      std::string* error)
        : m_path(path), m_options(options), m_out(out), m_error(error), m_c(out->character) {}

    bool Import() {
        Assimp::Importer importer;
        const aiScene* scene = Read(importer, m_path, m_error);
        if (!scene) return false;
        Collect(scene->mRootNode, m_byName);
        FindMeshes(scene, scene->mRootNode, m_meshes);
        if (!Skeleton() || !Lods()) return false;
        m_c = CharacterDesc{};
        NodeFrames();
        if (!LegChains()) return false;
        for (int l = 0; l < m_lods; ++l)
            if (!AddLod(l)) return false;
        if (!BoundsAndSpheres() || !VertexBuffers()) return false;
        return Encode();
    }

private:
    bool Fail(const std::string& why) {
        if (m_error) *m_error = m_path + ": " + why;
        return false;
    }

    // The skinned meshes' joints, their one root and the node tree under it, depth first.
    bool Skeleton() {
        for (const MeshRef& r : m_meshes)
            for (unsigned b = 0; b < r.mesh->mNumBones; ++b)
                m_joints.insert(r.mesh->mBones[b]->mName.C_Str());
        if (m_joints.empty()) return Fail("no skinned mesh (a character needs a skin)");
        // The skeleton's root: the one joint whose parent is not a joint.
        for (const std::string& j : m_joints) {
            auto it = m_byName.find(j);
            if (it == m_byName.end()) return Fail("joint " + j + " names no node");
            const aiNode* p = it->second->mParent;
            if (p && m_joints.count(p->mName.C_Str())) continue;
            if (m_root)
                return Fail("the skin has more than one root joint (" + std::string(m_root->mName.C_Str()) +
                            ", " + j + ")");
            m_root = it->second;
        }
        AddNode(m_root);
        if (m_nodes.size() != m_joints.size())
            return Fail("the skin's joints are not one tree under its root joint");
        if (m_nodes.size() > static_cast<size_t>(kMaxCharacterNodes))
            return Fail(std::to_string(m_nodes.size()) + " joints, more than the 256 a character can hold");
        return true;
    }

    // The node and every descendant that is a joint; its index.
    int AddNode(const aiNode* n) {
        const int me = static_cast<int>(m_nodes.size());
        m_nodes.push_back(n);
        m_index[n] = me;
        m_links.push_back({0, 0});
        int previous = -1;
        for (unsigned i = 0; i < n->mNumChildren; ++i) {
            const aiNode* c = n->mChildren[i];
            if (!m_joints.count(c->mName.C_Str())) continue;
            const int child = AddNode(c);
            if (previous < 0)
                m_links[static_cast<size_t>(me)].first = child;
            else
                m_links[static_cast<size_t>(previous)].second = child;
            previous = child;
        }
        return me;
    }

    // The meshes in level order; every level up to the last has one.
    bool Lods() {
        std::stable_sort(m_meshes.begin(), m_meshes.end(),
                         [](const MeshRef& a, const MeshRef& b) { return a.lod < b.lod; });
        for (const MeshRef& r : m_meshes) m_lods = std::max(m_lods, r.lod + 1);
        for (int l = 0; l < m_lods; ++l)
            if (std::none_of(m_meshes.begin(), m_meshes.end(), [l](const MeshRef& r) { return r.lod == l; }))
                return Fail("level of detail " + std::to_string(l) + " has no mesh");
        return true;
    }

    // The levels' switch distances and the nodes' rest frames and links.
    void NodeFrames() {
        m_c.lods.resize(static_cast<size_t>(m_lods));
        for (int l = 0; l < m_lods; ++l)
            // Given in level units; the character keeps world units.
            m_c.lods[static_cast<size_t>(l)].switchDistance =
                2048.0f * (static_cast<size_t>(l) < m_options.switchDistances.size()
                               ? m_options.switchDistances[static_cast<size_t>(l)]
                               : 10.0f * static_cast<float>(l));
        m_c.nodes.resize(m_nodes.size());
        m_out->nodeNames.clear();
        const aiMatrix4x4 rootParent = m_root->mParent ? Global(m_root->mParent) : aiMatrix4x4();
        m_rootParentInverse = rootParent;
        m_rootParentInverse.Inverse();
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            m_out->nodeNames.push_back(m_nodes[i]->mName.C_Str());
            // The rest frame skinning starts from: the inverse of the node's bind pose, taking a
            // model-space vertex into the node's space.
            aiMatrix4x4 rest = m_rootParentInverse * Global(m_nodes[i]);
            rest.Inverse();
            m_c.nodes[i].frame = FrameOf(rest, m_options.scale);
            m_c.nodes[i].firstChild = m_links[i].first;
            m_c.nodes[i].nextSibling = m_links[i].second;
            m_c.nodes[i].envelopes.resize(static_cast<size_t>(m_lods));
        }
    }

    // The legs' foot nodes carry their chain's length.
    bool LegChains() {
        for (const auto& leg : m_options.legs) {
            if (leg.size() < 2 || leg.size() > 4) return Fail("a leg chain names two to four joints");
            int previous = -1;
            for (const std::string& name : leg) {
                const auto at = std::find(m_out->nodeNames.begin(), m_out->nodeNames.end(), name);
                if (at == m_out->nodeNames.end()) return Fail("leg joint " + name + " is not a joint");
                const int node = static_cast<int>(at - m_out->nodeNames.begin());
                if (previous >= 0) {
                    int child = m_links[static_cast<size_t>(previous)].first;
                    while (child != 0 && child != node) child = m_links[static_cast<size_t>(child)].second;
                    if (child != node)
                        return Fail("leg joint " + name + " is not a child of the one before it");
                }
                previous = node;
            }
            m_c.nodes[static_cast<size_t>(previous)].value = static_cast<int32_t>(leg.size());
        }
        return true;
    }

    // The level's meshes, their normals and the envelopes of its vertices.
    bool AddLod(int l) {
        const int firstOfLod = static_cast<int>(m_positions.size());
        const size_t firstPolygonOfLod = m_polygons.size();
        for (const MeshRef& r : m_meshes) {
            if (r.lod != l) continue;
            const int first = static_cast<int>(m_polygons.size());
            if (!AddMesh(r, l, firstOfLod)) return false;
            m_meshPolygons.push_back({l, first, static_cast<int>(m_polygons.size()), r.part});
        }
        LodNormals(firstOfLod, firstPolygonOfLod);
        return LodEnvelopes(l, firstOfLod);
    }

    bool AddMesh(const MeshRef& r, int l, int firstOfLod) {
        const aiMesh* m = r.mesh;
        const aiMatrix4x4 g = m_rootParentInverse * Global(r.node);
        CharacterMeshDesc d;
        d.firstVertex = static_cast<int32_t>(m_positions.size());
        d.vertexCount = static_cast<int32_t>(m->mNumVertices);
        d.firstPolygon = static_cast<int32_t>(m_polygons.size());
        const float scale = m_options.scale;
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            const aiVector3D p = g * m->mVertices[v];
            m_positions.push_back({p.x * scale, p.y * scale, p.z * scale});
            m_weights.emplace_back();
        }
        if (m_positions.size() > 0x10000) return Fail("more than 65536 vertices");
        for (unsigned b = 0; b < m->mNumBones; ++b) {
            const aiBone* bone = m->mBones[b];
            const int node = m_index[m_byName[bone->mName.C_Str()]];
            for (unsigned k = 0; k < bone->mNumWeights; ++k) {
                const aiVertexWeight& w = bone->mWeights[k];
                if (w.mWeight <= 0.0f) continue;
                if (w.mVertexId >= m->mNumVertices)
                    return Fail("a weight on a vertex the mesh does not have");
                m_weights[static_cast<size_t>(d.firstVertex) + w.mVertexId].push_back({node, w.mWeight});
            }
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace& face = m->mFaces[f];
            if (face.mNumIndices != 3) continue;
            ModelPolygonRecord poly;
            for (int k = 0; k < 3; ++k)
                poly.v[static_cast<size_t>(k)] =
                    static_cast<uint16_t>(d.firstVertex - firstOfLod +
                                          static_cast<int>(face.mIndices[k]));  // from the level's first
            m_polygons.push_back(poly);
        }
        if (m_polygons.size() > 0xFFFF) return Fail("more than 65535 polygons");
        d.polygonCount = static_cast<int32_t>(m_polygons.size()) - d.firstPolygon;
        m_c.lods[static_cast<size_t>(l)].meshes.push_back(d);
        return true;
    }

    // The skin lights the character from these; a face's normal is (p2 - p0) x (p1 - p0), as the
    // engine takes it, summed per vertex.
    void LodNormals(int firstOfLod, size_t firstPolygonOfLod) {
        m_normals.resize(m_positions.size(), Vec3{0, 0, 0});
        for (size_t pi = firstPolygonOfLod; pi < m_polygons.size(); ++pi) {
            const auto at = [&](int k) {
                return static_cast<size_t>(firstOfLod) + m_polygons[pi].v[static_cast<size_t>(k)];
            };
            const Vec3 &p0 = m_positions[at(0)], &p1 = m_positions[at(1)], &p2 = m_positions[at(2)];
            const Vec3 a{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]},
                b{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const Vec3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    m_normals[at(k)][static_cast<size_t>(c)] += n[static_cast<size_t>(c)];
        }
    }

    // Each vertex of the level on the envelopes of the nodes it is weighted to.
    bool LodEnvelopes(int l, int firstOfLod) {
        for (size_t v = static_cast<size_t>(firstOfLod); v < m_positions.size(); ++v) {
            auto& list = m_weights[v];
            if (list.size() > static_cast<size_t>(kMaxWeightsPerVertex))
                return Fail("vertex " + std::to_string(v) + " is weighted to " + std::to_string(list.size()) +
                            " joints; a character holds 4 a vertex");
            if (list.empty()) list.push_back({0, 1.0f});  // an unweighted vertex rides on the root
            float sum = 0.0f;
            for (auto& [n, w] : list) sum += w;
            for (auto& [n, w] : list)
                m_c.nodes[static_cast<size_t>(n)].envelopes[static_cast<size_t>(l)].push_back(
                    {static_cast<int32_t>(v) - firstOfLod, w / sum});
        }
        return true;
    }

    // The box and sphere over every vertex, and a channel and a sphere for every node: the
    // sphere tree follows the node tree.
    bool BoundsAndSpheres() {
        m_c.vertexCount = static_cast<int32_t>(m_positions.size());
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (const Vec3& p : m_positions)
            for (int i = 0; i < 3; ++i) {
                lo[static_cast<size_t>(i)] = std::min(lo[static_cast<size_t>(i)], p[static_cast<size_t>(i)]);
                hi[static_cast<size_t>(i)] = std::max(hi[static_cast<size_t>(i)], p[static_cast<size_t>(i)]);
            }
        if (m_positions.empty()) return Fail("no vertices");
        m_c.box = {lo[0], lo[1], lo[2], hi[0] - lo[0], 0, 0, 0, hi[1] - lo[1], 0, 0, 0, hi[2] - lo[2]};
        const Vec3 mid{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        float radius = 0.0f;
        for (const Vec3& p : m_positions)
            radius = std::max(
                radius, std::sqrt((p[0] - mid[0]) * (p[0] - mid[0]) + (p[1] - mid[1]) * (p[1] - mid[1]) +
                                  (p[2] - mid[2]) * (p[2] - mid[2])));
        m_c.sphere = {mid[0], mid[1], mid[2], radius};
        for (size_t i = 0; i < m_nodes.size(); ++i) m_c.channels.push_back({static_cast<int32_t>(i), {}});
        NodeSpheres();
        m_out->positions = m_positions;
        if (m_options.defaultAnimation) m_c.animations.push_back(m_options.defaultAnimation);
        const std::string why = CheckCharacter(m_c);
        return why.empty() || Fail(why);
    }

    // The sphere tree in bind space, which the skin matrices carry into the pose. Every node with
    // children has a sphere about its bind joint that holds its whole subtree however the joints
    // below it turn (the reach of each child's joint plus that child's own sphere), and under it a
    // leaf around the vertices it carries, then its children's spheres; a node without children
    // is one leaf. A ray enters only the spheres of what it passes, and strikes only leaves.
    void NodeSpheres() {
        const size_t n = m_nodes.size();
        const float scale = m_options.scale;
        std::vector<Vec3> joint(n);
        for (size_t i = 0; i < n; ++i) {
            const aiMatrix4x4 bind = m_rootParentInverse * Global(m_nodes[i]);
            joint[i] = {bind.a4 * scale, bind.b4 * scale, bind.c4 * scale};
        }
        // Each vertex belongs to the node of its heaviest weight.
        std::vector<std::vector<size_t>> own(n);
        for (size_t v = 0; v < m_positions.size(); ++v) {
            if (m_weights[v].empty()) continue;
            const auto heaviest =
                std::max_element(m_weights[v].begin(), m_weights[v].end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            own[static_cast<size_t>(heaviest->first)].push_back(v);
        }
        const auto distance = [](const Vec3& a, const Vec3& b) {
            return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        };
        // The leaf of a node's own vertices: the centre of their box.
        std::vector<std::array<float, 4>> leaf(n);
        for (size_t i = 0; i < n; ++i) {
            if (own[i].empty()) {
                leaf[i] = {joint[i][0], joint[i][1], joint[i][2], 0.0f};
                continue;
            }
            Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
            for (size_t v : own[i])
                for (size_t k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], m_positions[v][k]);
                    hi[k] = std::max(hi[k], m_positions[v][k]);
                }
            const Vec3 c{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            float r = 0.0f;
            for (size_t v : own[i]) r = std::max(r, distance(m_positions[v], c));
            leaf[i] = {c[0], c[1], c[2], r};
        }
        // The reach about each joint, children (later in the depth-first order) first.
        std::vector<float> reach(n, 0.0f);
        for (size_t i = n; i-- > 0;) {
            float r =
                own[i].empty() ? 0.0f : distance({leaf[i][0], leaf[i][1], leaf[i][2]}, joint[i]) + leaf[i][3];
            for (int c = m_links[i].first; c > 0; c = m_links[static_cast<size_t>(c)].second)
                r = std::max(
                    r, distance(joint[static_cast<size_t>(c)], joint[i]) + reach[static_cast<size_t>(c)]);
            reach[i] = r;
        }
        constexpr float kSmallest = 0.02f;
        const auto add = [&](size_t node, const Vec3& centre, float radius) {
            m_c.spheres.push_back({0,
                                   0,
                                   {centre[0], centre[1], centre[2]},
                                   std::max(radius, kSmallest),
                                   static_cast<int32_t>(node)});
            return static_cast<int>(m_c.spheres.size()) - 1;
        };
        if (m_options.ownSpheres) {
            for (size_t i = 0; i < n; ++i) {
                add(i, {leaf[i][0], leaf[i][1], leaf[i][2]}, leaf[i][3]);
                m_c.spheres.back().firstChild = static_cast<int16_t>(m_links[i].first);
                m_c.spheres.back().nextSibling = static_cast<int16_t>(m_links[i].second);
            }
            return;
        }
        // Depth first from the root; returns the node's first sphere.
        const auto place = [&](auto& self, size_t i) -> int {
            if (m_links[i].first <= 0) return add(i, {leaf[i][0], leaf[i][1], leaf[i][2]}, leaf[i][3]);
            const int bound = add(i, joint[i], reach[i]);
            int previous = -1;
            const auto link = [&](int sphere) {
                if (previous < 0)
                    m_c.spheres[static_cast<size_t>(bound)].firstChild = static_cast<int16_t>(sphere);
                else
                    m_c.spheres[static_cast<size_t>(previous)].nextSibling = static_cast<int16_t>(sphere);
                previous = sphere;
            };
            if (!own[i].empty()) link(add(i, {leaf[i][0], leaf[i][1], leaf[i][2]}, leaf[i][3]));
            for (int c = m_links[i].first; c > 0; c = m_links[static_cast<size_t>(c)].second)
                link(self(self, static_cast<size_t>(c)));
            return bound;
        };
        place(place, 0);
    }

    // Each level's vertex-buffer mesh, a cuttable part's polygons in groups of their own, and the
    // part's group at each level on the channel of its joint, as the renderer hides a lost part.
    bool VertexBuffers() {
        std::vector<VBMeshRecord>& levels = m_out->levels;
        levels.assign(m_c.lods.size(), VBMeshRecord{});
        std::vector<std::vector<int>> groupOf(m_c.lods.size());
        for (size_t l = 0; l < m_c.lods.size(); ++l) {
            if (m_c.lods[l].meshes.empty()) continue;
            const int first = m_c.lods[l].meshes.front().firstPolygon;
            const auto& last = m_c.lods[l].meshes.back();
            std::set<int> breaks;
            for (size_t k = 0; k < m_meshPolygons.size(); ++k) {
                const MeshPolygons& m = m_meshPolygons[k];
                if (m.lod != static_cast<int>(l)) continue;
                const bool afterPart =
                    k > 0 && m_meshPolygons[k - 1].lod == m.lod && !m_meshPolygons[k - 1].part.empty();
                if (!m.part.empty() || afterPart) breaks.insert(m.first);
            }
            std::string why;
            if (!CharacterVBMesh(m_polygons, first, last.firstPolygon + last.polygonCount - first, breaks,
                                 &levels[l], &groupOf[l], &why))
                return Fail(why);
        }
        std::map<std::string, std::vector<int>> parts;  // joint: group per level, -1 none yet
        for (const MeshPolygons& m : m_meshPolygons) {
            if (m.part.empty()) continue;
            auto joint = std::find(m_out->nodeNames.begin(), m_out->nodeNames.end(), m.part);
            if (joint == m_out->nodeNames.end())
                return Fail("the cuttable part of " + m.part + " names no joint of the skin");
            std::vector<int>& groups = parts[m.part];
            groups.resize(m_c.lods.size(), -1);
            if (m.first == m.end) continue;
            const size_t l = static_cast<size_t>(m.lod);
            const int base = m_c.lods[l].meshes.front().firstPolygon;
            const int g = groupOf[l][static_cast<size_t>(m.first - base)];
            if (groupOf[l][static_cast<size_t>(m.end - 1 - base)] != g || groups[l] >= 0)
                return Fail("the cuttable part of " + m.part + " at level " + std::to_string(l) +
                            " is more than one draw group (more than " + std::to_string(kMaxBufferVertices) +
                            " vertices, or several meshes)");
            // The renderer hides groups by the bits of one word.
            if (g >= 32)
                return Fail("the cuttable part of " + m.part + " at level " + std::to_string(l) +
                            " is draw group " + std::to_string(g) +
                            "; a lost part can be one of the first 32");
            groups[l] = g;
        }
        for (const auto& [name, groups] : parts) {
            for (size_t l = 0; l < groups.size(); ++l)
                if (groups[l] < 0)
                    return Fail("the cuttable part of " + name + " has no polygons at level " +
                                std::to_string(l));
            const size_t node = static_cast<size_t>(
                std::find(m_out->nodeNames.begin(), m_out->nodeNames.end(), name) - m_out->nodeNames.begin());
            for (int g : groups) m_c.channels[node].parts.push_back(static_cast<uint16_t>(g));
        }
        const std::string why = CheckCharacter(m_c);
        return why.empty() || Fail(why);
    }

    // The unit's header, vertices, polygons, character and vertex buffers.
    bool Encode() {
        ModelHeaderRecord h;
        h.name = std::filesystem::path(m_path).stem().string();
        h.kind = 1;
        h.flags = m_options.headerFlags;
        ModelUnitResources& unit = m_out->unit;
        unit.resources.clear();
        unit.resources.emplace_back(kModelHeaderType, EncodeModelHeader(h));
        std::vector<std::array<int8_t, 4>> packed;
        for (const Vec3& n : m_normals) {
            const float m = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float k = m > 0.0f ? 127.0f / m : 0.0f;
            packed.push_back({static_cast<int8_t>(n[0] * k), static_cast<int8_t>(n[1] * k),
                              static_cast<int8_t>(n[2] * k), 127});
        }
        unit.resources.emplace_back(kModelVerticesType, EncodeModelVertices(m_positions, packed));
        unit.resources.emplace_back(kModelPolygonsType, EncodeModelPolygons(m_polygons, 0));
        unit.resources.emplace_back(kModelCharacterType, EncodeCharacter(m_c));
        unit.resources.emplace_back(kModelVertexBuffersType, EncodeModelVertexBuffers(m_out->levels));
        return true;
    }

    const std::string& m_path;
    const CharacterImportOptions& m_options;
    ImportedCharacter* m_out;
    std::string* m_error;
    CharacterDesc& m_c;
    std::map<std::string, const aiNode*> m_byName;
    std::vector<MeshRef> m_meshes;
    std::set<std::string> m_joints;
    const aiNode* m_root = nullptr;
    std::vector<const aiNode*> m_nodes;  // depth first from the root
    std::map<const aiNode*, int> m_index;
    std::vector<std::pair<int, int>> m_links;  // first child, next sibling
    int m_lods = 0;
    aiMatrix4x4 m_rootParentInverse;
    std::vector<Vec3> m_positions;
    std::vector<ModelPolygonRecord> m_polygons;
    std::vector<std::vector<std::pair<int, float>>> m_weights;
    std::vector<Vec3> m_normals;  // area-weighted face normals, summed per vertex
    struct MeshPolygons {
        int lod, first, end;  // polygons [first, end)
        std::string part;
    };
    std::vector<MeshPolygons> m_meshPolygons;  // each mesh's, in level order
};

}  // namespace

bool ImportCharacter(const std::string& path, const CharacterImportOptions& options, ImportedCharacter* out,
                     std::string* error) {
    return CharacterImporter(path, options, out, error).Import();
}

namespace {

aiQuaternion RotationAt(const aiNodeAnim* a, double tick) {
    const unsigned n = a->mNumRotationKeys;
    if (tick <= a->mRotationKeys[0].mTime) return a->mRotationKeys[0].mValue;
    for (unsigned k = 1; k < n; ++k)
        if (tick <= a->mRotationKeys[k].mTime) {
            const auto& p = a->mRotationKeys[k - 1];
            const auto& q = a->mRotationKeys[k];
            aiQuaternion out;
            aiQuaternion::Interpolate(out, p.mValue, q.mValue,
                                      static_cast<ai_real>((tick - p.mTime) / (q.mTime - p.mTime)));
            return out.Normalize();
        }
    return a->mRotationKeys[n - 1].mValue;
}

aiVector3D PositionAt(const aiNodeAnim* a, double tick) {
    const unsigned n = a->mNumPositionKeys;
    if (tick <= a->mPositionKeys[0].mTime) return a->mPositionKeys[0].mValue;
    for (unsigned k = 1; k < n; ++k)
        if (tick <= a->mPositionKeys[k].mTime) {
            const auto& p = a->mPositionKeys[k - 1];
            const auto& q = a->mPositionKeys[k];
            const auto u = static_cast<ai_real>((tick - p.mTime) / (q.mTime - p.mTime));
            return p.mValue + (q.mValue - p.mValue) * u;
        }
    return a->mPositionKeys[n - 1].mValue;
}

}  // namespace

bool ImportAnimation(const std::string& path, const std::string& name, const ImportedCharacter& skeleton,
                     float scale, AnimationDesc* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    Assimp::Importer importer;
    const aiScene* scene = Read(importer, path, error);
    if (!scene) return false;
    const aiAnimation* anim = nullptr;
    for (unsigned i = 0; i < scene->mNumAnimations; ++i)
        if (name.empty() || name == scene->mAnimations[i]->mName.C_Str()) {
            anim = scene->mAnimations[i];
            break;
        }
    if (!anim) return fail(name.empty() ? "no animation" : "no animation named " + name);
    const double tps = anim->mTicksPerSecond > 0.0 ? anim->mTicksPerSecond : 1.0;
    std::map<std::string, const aiNode*> byName;
    Collect(scene->mRootNode, byName);
    std::map<std::string, int> nodeIndex;
    for (size_t i = 0; i < skeleton.nodeNames.size(); ++i)
        nodeIndex[skeleton.nodeNames[i]] = static_cast<int>(i);
    std::vector<const aiNodeAnim*> channels(skeleton.nodeNames.size(), nullptr);
    for (unsigned c = 0; c < anim->mNumChannels; ++c) {
        const aiNodeAnim* ch = anim->mChannels[c];
        auto it = nodeIndex.find(ch->mNodeName.C_Str());
        if (it == nodeIndex.end()) {
            if (byName.count(ch->mNodeName.C_Str()) && !ch->mNumPositionKeys && !ch->mNumRotationKeys)
                continue;
            return fail("animation " + std::string(anim->mName.C_Str()) + " moves node " +
                        ch->mNodeName.C_Str() + ", which is not a joint of the character");
        }
        channels[static_cast<size_t>(it->second)] = ch;
    }
    *out = AnimationDesc{};
    out->name = anim->mName.C_Str();
    out->length = static_cast<float>(anim->mDuration / tps);
    if (!(out->length > 0.0f)) return fail("animation " + out->name + " lasts no time");
    for (size_t n = 0; n < channels.size(); ++n) {
        const aiNodeAnim* ch = channels[n];
        AnimTrackDesc t;
        auto restIt = byName.find(skeleton.nodeNames[n]);
        if (restIt == byName.end()) return fail("the file lacks joint " + skeleton.nodeNames[n]);
        aiVector3D restScale, restPos;
        aiQuaternion restRot;
        restIt->second->mTransformation.Decompose(restScale, restRot, restPos);
        std::set<double> ticks;
        if (ch) {
            for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) ticks.insert(ch->mRotationKeys[k].mTime);
            for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) ticks.insert(ch->mPositionKeys[k].mTime);
        }
        if (ticks.empty()) ticks.insert(0.0);
        t.translated = ch && (ch->mNumPositionKeys > 1 || (n == 0 && ch->mNumPositionKeys > 0));
        const aiVector3D constant = ch && ch->mNumPositionKeys ? ch->mPositionKeys[0].mValue : restPos;
        t.constant = {constant.x * scale, constant.y * scale, constant.z * scale};
        for (double tick : ticks) {
            AnimKeyDesc k;
            k.time = static_cast<float>(tick / tps);
            const aiQuaternion q = ch && ch->mNumRotationKeys ? RotationAt(ch, tick) : restRot;
            k.rotation = {q.x, q.y, q.z, q.w};
            if (t.translated) {
                const aiVector3D p = PositionAt(ch, tick);
                k.translation = {p.x * scale, p.y * scale, p.z * scale};
            }
            if (!t.keys.empty() && !(k.time > t.keys.back().time))
                continue;  // ticks closer than a float tells apart
            t.keys.push_back(k);
        }
        if (t.keys.size() > 0x7FFFFFF) return fail("more keys than the key data can hold");
        out->tracks.push_back(t);
    }
    const std::string why = CheckAnimation(*out, static_cast<int>(skeleton.nodeNames.size()));
    if (!why.empty()) return fail(why);
    return true;
}

}  // namespace tools
