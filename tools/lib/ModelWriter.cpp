#include "ModelWriter.h"

#include "ClothWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "DatabaseWriter.h"

namespace tools {

namespace {

class Out {
public:
    Out& U32(uint32_t v) {
        m_bytes.U32(v);
        return *this;
    }
    Out& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Out& U16(uint16_t v) {
        m_bytes.U16(v);
        return *this;
    }
    Out& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    Out& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    Out& Text(const std::string& s) {
        m_bytes.Text(s);
        return *this;
    }
    Out& Byte(uint8_t b) {
        m_bytes.Raw(&b, 1);
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return m_bytes.Bytes(); }

private:
    ResourceBytes m_bytes;
};

std::array<int8_t, 4> PackNormal(const Vec3& n) {
    return {static_cast<int8_t>(n[0] * 127.0f), static_cast<int8_t>(n[1] * 127.0f),
            static_cast<int8_t>(n[2] * 127.0f), 127};
}

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Boxes of the tree get this margin on every side: a flat group of polygons still gets a box
// with three usable edges (one world unit, in level units).
constexpr float kBoxMargin = 1.0f / 2048.0f;

Box12 AlignedBox(const Vec3& mn, const Vec3& mx) {
    return {mn[0] - kBoxMargin,
            mn[1] - kBoxMargin,
            mn[2] - kBoxMargin,
            mx[0] - mn[0] + 2 * kBoxMargin,
            0,
            0,
            0,
            mx[1] - mn[1] + 2 * kBoxMargin,
            0,
            0,
            0,
            mx[2] - mn[2] + 2 * kBoxMargin};
}

}  // namespace

std::vector<uint8_t> EncodeModelHeader(const ModelHeaderRecord& h) {
    Out o;
    o.Text(h.name).Text("");
    for (int i = 0; i < 8; ++i) o.Byte(0);
    o.Text("").U32(h.flags).I32(h.kind);
    if (h.flags & 0x20000) o.F32(h.nullLODDistance);
    o.I32(static_cast<int32_t>(h.materials.size()));
    for (uint32_t id : h.materials) o.U32(id);
    return o.Bytes();
}

std::vector<uint8_t> EncodeModelVertices(const std::vector<Vec3>& positions,
                                         const std::vector<std::array<int8_t, 4>>& normals) {
    Out o;
    o.U16(static_cast<uint16_t>(positions.size()));
    for (const Vec3& p : positions) o.F32(p[0]).F32(p[1]).F32(p[2]);
    for (size_t i = 0; i < positions.size(); ++i) {
        const std::array<int8_t, 4> n = i < normals.size() ? normals[i] : std::array<int8_t, 4>{0, 0, 0, 0};
        for (int8_t b : n) o.Byte(static_cast<uint8_t>(b));
    }
    return o.Bytes();
}

std::vector<uint8_t> EncodeModelPolygons(const std::vector<ModelPolygonRecord>& polygons, int uvCount) {
    Out o;
    o.U16(static_cast<uint16_t>(polygons.size()));
    for (const ModelPolygonRecord& p : polygons) {
        o.U16(p.flags).U16(p.count).U16(p.material);
        if (p.count == 3 || p.count == 4)
            for (int i = 0; i < p.count; ++i) o.U16(p.v[static_cast<size_t>(i)]);
    }
    const int uvs = uvCount < 0 ? static_cast<int>(polygons.size()) : uvCount;
    o.U16(static_cast<uint16_t>(uvs));
    for (int i = 0; i < uvs; ++i) {
        const ModelPolygonRecord& p =
            polygons[static_cast<size_t>(i) % (polygons.empty() ? 1 : polygons.size())];
        const int corners = (p.flags & 0x4) ? 4 : 3;
        for (int c = 0; c < corners; ++c) o.F32(p.u[static_cast<size_t>(c)]).F32(p.t[static_cast<size_t>(c)]);
    }
    return o.Bytes();
}

std::vector<uint8_t> EncodeModelVertexBuffers(const std::vector<VBMeshRecord>& levels) {
    Out o;
    o.I32(static_cast<int32_t>(levels.size()));
    for (const VBMeshRecord& m : levels) {
        o.I32(static_cast<int32_t>(m.buffers.size()));
        for (const auto& b : m.buffers) o.I32(b.first).I32(b.second);
        o.I32(static_cast<int32_t>(m.groups.size()));
        for (const VBGroupRecord& g : m.groups) {
            o.I32(g.material).I32(static_cast<int32_t>(g.refs.size()));
            for (const auto& r : g.refs) o.Byte(r.first).Byte(r.second);
            o.U32(g.value).I32(static_cast<int32_t>(g.strip.size()));
            for (uint8_t b : g.strip) o.Byte(b);
            o.I32(static_cast<int32_t>(g.uvs.size() / 2));
            for (float f : g.uvs) o.F32(f);
        }
        o.I32(static_cast<int32_t>(m.alphas.size()));
        for (const VBAlphaRecord& a : m.alphas) {
            o.I32(a.material).I32(static_cast<int32_t>(a.ranges.size()));
            for (const auto& r : a.ranges) o.I32(r.first).I32(r.second);
            o.I32(static_cast<int32_t>(a.polygons.size()));
            for (int32_t p : a.polygons) o.I32(p);
        }
    }
    return o.Bytes();
}

std::vector<uint8_t> EncodeStaticModel(const StaticModelRecord& s) {
    Out o;
    o.U16(s.lower).U16(s.higher).F32(s.switchDistance);
    for (float f : s.sphere) o.F32(f);
    for (float f : s.box) o.F32(f);
    const size_t n = s.children.size();
    o.U16(static_cast<uint16_t>(n));
    if (n == 0) return o.Bytes();
    o.U16(s.nodeType);
    for (const auto& c : s.children) o.I16(c.first).I16(c.second);
    if (s.nodeType == 0) {
        for (size_t i = 0; i < n; ++i)
            for (float f : i < s.spheres.size() ? s.spheres[i] : std::array<float, 4>{}) o.F32(f);
    } else if (s.nodeType == 1) {
        for (size_t i = 0; i < n; ++i) {
            const BoxNodeRecord node = i < s.boxes.size() ? s.boxes[i] : BoxNodeRecord{};
            for (float f : node.box) o.F32(f);
            o.U16(static_cast<uint16_t>(node.polygons.size()));
            for (uint16_t p : node.polygons) o.U16(p);
        }
    }
    return o.Bytes();
}

std::vector<uint8_t> EncodeModelCLOD(const CLODResourceDesc& c) {
    Out o;
    o.F32(c.value).U16(static_cast<uint16_t>(c.list.size()));
    for (uint16_t v : c.list) o.U16(v);
    size_t total = 0;
    for (const CLODRecordDesc& r : c.records) total += r.entries1.size() + r.entries2.size();
    o.U16(static_cast<uint16_t>(c.records.size()))
        .U16(static_cast<uint16_t>(c.totalOverride >= 0 ? static_cast<size_t>(c.totalOverride) : total));
    for (const CLODRecordDesc& r : c.records) {
        o.U32(r.a).U32(r.b).U32(r.c).F32(r.d);
        o.U32(static_cast<uint32_t>(r.entries1.size())).U32(static_cast<uint32_t>(r.entries2.size()));
        for (uint32_t e : r.entries1) o.U32(e);
        for (uint32_t e : r.entries2) o.U32(e);
    }
    return o.Bytes();
}

std::vector<uint8_t> EncodeModelCloth(const ClothResourceDesc& c) {
    Out o;
    for (float f : c.storedParams) o.F32(f);
    for (int32_t v : c.values) o.I32(v);
    o.I32(static_cast<int32_t>(c.constraints.size()));
    for (const ClothConstraintRecord& k : c.constraints)
        o.I32(k.first).I32(k.second).F32(k.restLength).U16(k.endFlags);
    o.I32(static_cast<int32_t>(c.particles.size()));
    for (const auto& p : c.particles)
        for (int32_t w : p) o.I32(w);
    o.I32(static_cast<int32_t>(c.indices.size()));
    for (int32_t i : c.indices) o.I32(i);
    return o.Bytes();
}

const std::vector<uint8_t>* ModelUnitResources::Find(uint16_t type) const {
    for (const auto& r : resources)
        if (r.first == type) return &r.second;
    return nullptr;
}

std::vector<uint8_t>* ModelUnitResources::Find(uint16_t type) {
    for (auto& r : resources)
        if (r.first == type) return &r.second;
    return nullptr;
}

namespace {

bool Refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Faces of three or four corners that name vertices and materials the mesh has.
bool CheckStaticMesh(const SourceMesh& mesh, const StaticModelOptions& options, std::string* error) {
    if (mesh.faces.empty()) return Refuse(error, mesh.name + ": no faces");
    if (options.maxBufferVertices < 4 || options.maxBufferVertices > 225)
        return Refuse(error, "vertex buffers hold 4 to 225 vertices (the vector unit's vertex area)");
    for (const SourceFace& f : mesh.faces) {
        if (f.count != 3 && f.count != 4)
            return Refuse(error, mesh.name + ": a face has neither 3 nor 4 corners");
        for (int c = 0; c < f.count; ++c)
            if (f.v[static_cast<size_t>(c)] >= mesh.positions.size())
                return Refuse(error, mesh.name + ": a corner names no vertex");
        if (f.material >= mesh.materials.size())
            return Refuse(error, mesh.name + ": a face names no material");
    }
    return true;
}

// The source's normals, or area-weighted face normals as the engine would compute them.
std::vector<Vec3> VertexNormals(const SourceMesh& mesh) {
    std::vector<Vec3> normals = mesh.normals;
    if (normals.size() == mesh.positions.size()) return normals;
    normals.assign(mesh.positions.size(), Vec3{0, 0, 0});
    for (const SourceFace& f : mesh.faces) {
        const Vec3& p0 = mesh.positions[f.v[0]];
        const Vec3 n = Cross(Sub(mesh.positions[f.v[2]], p0), Sub(mesh.positions[f.v[1]], p0));
        for (int c = 0; c < f.count; ++c)
            for (int k = 0; k < 3; ++k)
                normals[f.v[static_cast<size_t>(c)]][static_cast<size_t>(k)] += n[static_cast<size_t>(k)];
    }
    for (Vec3& n : normals) {
        const float m = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (m > 0) n = {n[0] / m, n[1] / m, n[2] / m};
    }
    return normals;
}

// The vertices, polygons and vertex buffers of a static model, built a material at a time.
struct StaticModelGroups {
    const SourceMesh& mesh;
    const std::vector<Vec3>& normals;
    std::vector<Vec3> positions;
    std::vector<std::array<int8_t, 4>> packed;
    std::vector<ModelPolygonRecord> polygons;
    VBMeshRecord vb;

    template <typename VertexOf>
    void AddPolygon(const SourceFace& f, uint32_t material, VertexOf vertexOf) {
        ModelPolygonRecord p;
        p.count = static_cast<uint16_t>(f.count);
        p.flags = static_cast<uint16_t>((f.count == 4 ? 0x4 : 0) | (f.twoSided ? 0x2 : 0));
        p.material = static_cast<uint16_t>(material);
        for (int c = 0; c < f.count; ++c) {
            const auto cc = static_cast<size_t>(c);
            p.v[cc] = static_cast<uint16_t>(vertexOf(f.v[cc]));
            p.u[cc] = f.u[cc];
            p.t[cc] = f.t[cc];
        }
        polygons.push_back(p);
    }

    // An alpha group: its vertices one range of their own, drawn from the polygon list. Stops
    // once the vertices outgrow their 16-bit numbers (the caller refuses the mesh).
    void AddAlphaGroup(uint32_t material, const std::vector<size_t>& faces) {
        std::map<uint32_t, uint32_t> local;
        const size_t first = positions.size();
        for (size_t fi : faces)
            for (int c = 0; c < mesh.faces[fi].count; ++c) {
                const uint32_t src = mesh.faces[fi].v[static_cast<size_t>(c)];
                if (local.count(src)) continue;
                local[src] = static_cast<uint32_t>(positions.size());
                positions.push_back(mesh.positions[src]);
                packed.push_back(PackNormal(normals[src]));
            }
        if (positions.size() > 0xFFFF) return;
        VBAlphaRecord alpha;
        alpha.material = static_cast<int32_t>(material);
        alpha.ranges.emplace_back(static_cast<int32_t>(first),
                                  static_cast<int32_t>(positions.size() - first));
        for (size_t fi : faces) {
            alpha.polygons.push_back(static_cast<int32_t>(polygons.size()));
            AddPolygon(mesh.faces[fi], material, [&](uint32_t v) { return local[v]; });
        }
        vb.alphas.push_back(std::move(alpha));
    }

    // Runs of the material's faces whose distinct vertices fit one vertex buffer. Each chunk's
    // vertices are written contiguously, so its buffer is one range of the output.
    void AddChunks(uint32_t material, const std::vector<size_t>& faces, int maxBufferVertices) {
        size_t next = 0;
        while (next < faces.size()) {
            std::map<uint32_t, uint8_t> local;
            std::vector<size_t> chunk;
            while (next < faces.size()) {
                const SourceFace& f = mesh.faces[faces[next]];
                size_t added = 0;
                for (int c = 0; c < f.count; ++c) added += local.count(f.v[static_cast<size_t>(c)]) ? 0 : 1;
                if (local.size() + added > static_cast<size_t>(maxBufferVertices)) break;
                for (int c = 0; c < f.count; ++c)
                    if (!local.count(f.v[static_cast<size_t>(c)])) {
                        const auto l = static_cast<uint8_t>(local.size());
                        local[f.v[static_cast<size_t>(c)]] = l;
                    }
                chunk.push_back(faces[next]);
                ++next;
            }
            AddChunk(material, chunk, local);
        }
    }

    void AddChunk(uint32_t material, const std::vector<size_t>& chunk, std::map<uint32_t, uint8_t>& local) {
        const size_t first = positions.size();
        std::vector<uint32_t> order(local.size());
        for (const auto& [src, l] : local) order[l] = src;
        for (uint32_t src : order) {
            positions.push_back(mesh.positions[src]);
            packed.push_back(PackNormal(normals[src]));
        }
        const auto buffer = static_cast<uint8_t>(vb.buffers.size());
        vb.buffers.emplace_back(static_cast<int32_t>(first), static_cast<int32_t>(order.size()));
        VBGroupRecord group;
        group.material = mesh.materials[material] != 0 ? static_cast<int32_t>(material) : -1;
        group.refs.emplace_back(buffer, 0);
        for (size_t fi : chunk) {
            const SourceFace& f = mesh.faces[fi];
            AddPolygon(f, material, [&](uint32_t v) { return first + local[v]; });
            // One strip per polygon; a quad's corners go 0, 1, 3, 2 so that both triangles keep
            // the polygon's winding.
            static constexpr int kTri[3] = {0, 1, 2};
            static constexpr int kQuad[4] = {0, 1, 3, 2};
            const int* corners = f.count == 4 ? kQuad : kTri;
            for (int c = 0; c < f.count; ++c) {
                const auto cc = static_cast<size_t>(corners[c]);
                group.strip.push_back(static_cast<uint8_t>(local[f.v[cc]] + 1));
                group.uvs.push_back(f.u[cc]);
                group.uvs.push_back(f.t[cc]);
            }
            group.strip.push_back(0);
            group.uvs.push_back(0.0f);
            group.uvs.push_back(0.0f);
        }
        vb.groups.push_back(std::move(group));
    }
};

// The box tree over the polygons: split on the longest axis at the median polygon centre.
struct BoxTreeBuilder {
    StaticModelRecord& s;
    const std::vector<Vec3>& positions;
    const std::vector<ModelPolygonRecord>& polygons;
    int maxLeafPolygons;

    void Bounds(const std::vector<uint16_t>& polys, Vec3& mn, Vec3& mx) const {
        mn = {1e30f, 1e30f, 1e30f};
        mx = {-1e30f, -1e30f, -1e30f};
        for (uint16_t pi : polys)
            for (int c = 0; c < polygons[pi].count; ++c) {
                const Vec3& p = positions[polygons[pi].v[static_cast<size_t>(c)]];
                for (int k = 0; k < 3; ++k) {
                    mn[static_cast<size_t>(k)] =
                        std::min(mn[static_cast<size_t>(k)], p[static_cast<size_t>(k)]);
                    mx[static_cast<size_t>(k)] =
                        std::max(mx[static_cast<size_t>(k)], p[static_cast<size_t>(k)]);
                }
            }
    }

    float Centre(uint16_t pi, int axis) const {
        float sum = 0;
        for (int c = 0; c < polygons[pi].count; ++c)
            sum += positions[polygons[pi].v[static_cast<size_t>(c)]][static_cast<size_t>(axis)];
        return sum / polygons[pi].count;
    }

    // The node's index.
    int Build(std::vector<uint16_t> polys) {
        const int index = static_cast<int>(s.children.size());
        s.children.emplace_back(0, 0);
        s.boxes.emplace_back();
        Vec3 mn, mx;
        Bounds(polys, mn, mx);
        s.boxes[static_cast<size_t>(index)].box = AlignedBox(mn, mx);
        if (static_cast<int>(polys.size()) <= maxLeafPolygons) {
            s.boxes[static_cast<size_t>(index)].polygons = polys;
            return index;
        }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (mx[static_cast<size_t>(k)] - mn[static_cast<size_t>(k)] >
                mx[static_cast<size_t>(axis)] - mn[static_cast<size_t>(axis)])
                axis = k;
        std::stable_sort(polys.begin(), polys.end(),
                         [&](uint16_t a, uint16_t b) { return Centre(a, axis) < Centre(b, axis); });
        const auto half = static_cast<std::ptrdiff_t>(polys.size() / 2);
        std::vector<uint16_t> left(polys.begin(), polys.begin() + half),
            right(polys.begin() + half, polys.end());
        // Links are first child and next sibling: the halves are the node's first child and that
        // child's sibling, so a walk down from the root reaches both.
        const int l = Build(std::move(left));
        const int r = Build(std::move(right));
        s.children[static_cast<size_t>(index)].first = static_cast<int16_t>(l);
        s.children[static_cast<size_t>(l)].second = static_cast<int16_t>(r);
        return index;
    }
};

// The sphere about the mean of the vertices that holds them all.
std::array<float, 4> VertexSphere(const std::vector<Vec3>& positions) {
    Vec3 mean{0, 0, 0};
    for (const Vec3& p : positions)
        for (int k = 0; k < 3; ++k)
            mean[static_cast<size_t>(k)] += p[static_cast<size_t>(k)] / static_cast<float>(positions.size());
    float r2 = 0;
    for (const Vec3& p : positions) {
        const Vec3 d = Sub(p, mean);
        r2 = std::max(r2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return {mean[0], mean[1], mean[2], std::sqrt(r2)};
}

}  // namespace

bool BuildStaticModel(const SourceMesh& mesh, const StaticModelOptions& options, ModelUnitResources* out,
                      std::string* error) {
    if (!CheckStaticMesh(mesh, options, error)) return false;
    const std::vector<Vec3> normals = VertexNormals(mesh);
    StaticModelGroups groups{mesh, normals, {}, {}, {}, {}};
    std::map<uint32_t, std::vector<size_t>> byMaterial;
    for (size_t i = 0; i < mesh.faces.size(); ++i) byMaterial[mesh.faces[i].material].push_back(i);
    if (options.cloth) {
        if (options.vertexBuffers)
            return Refuse(error, mesh.name +
                                     ": a cloth moves its vertices every frame, drawn on the main "
                                     "processor: it takes vb=0");
        groups.positions = mesh.positions;
        for (const Vec3& n : normals) groups.packed.push_back(PackNormal(n));
        for (const auto& [material, faces] : byMaterial)
            for (size_t fi : faces) groups.AddPolygon(mesh.faces[fi], material, [](uint32_t v) { return v; });
        byMaterial.clear();
    }
    for (const auto& [material, faces] : byMaterial) {
        if (options.vertexBuffers && material < mesh.translucent.size() && mesh.translucent[material]) {
            if (mesh.materials[material] == 0)
                return Refuse(error, mesh.name + ": translucent material " + std::to_string(material) +
                                         " has no texture to take its alpha from");
            groups.AddAlphaGroup(material, faces);
            if (groups.positions.size() > 0xFFFF) break;  // refused below
            continue;
        }
        groups.AddChunks(material, faces, options.maxBufferVertices);
    }
    const std::vector<Vec3>& positions = groups.positions;
    if (positions.size() > 0xFFFF)
        return Refuse(error, mesh.name + ": more than 65535 vertices once grouped");
    if (groups.polygons.size() > 0xFFFF) return Refuse(error, mesh.name + ": more than 65535 polygons");

    StaticModelRecord s;
    s.lower = options.lower;
    s.higher = options.higher;
    // Every other length of the record stays in level units; the switch distance goes in world
    // units, as the loader compares it with squared camera distances.
    s.switchDistance = options.switchDistance * 2048.0f;
    std::vector<uint16_t> all(groups.polygons.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
    BoxTreeBuilder{s, positions, groups.polygons, options.maxLeafPolygons}.Build(all);
    if (s.children.size() > 0x7FFF) return Refuse(error, mesh.name + ": box tree too large");
    s.box = s.boxes[0].box;
    s.sphere = VertexSphere(positions);
    if (!options.spheres.empty()) {
        // The root holds every leaf, each the next one's sibling.
        const size_t n = options.spheres.size();
        s.nodeType = 0;
        s.boxes.clear();
        s.spheres = options.spheres;
        s.children.assign(n, {0, 0});
        if (n > 1) s.children[0].first = 1;
        for (size_t i = 1; i + 1 < n; ++i) s.children[i].second = static_cast<int16_t>(i + 1);
        s.sphere = options.spheres[0];
    }
    if (options.sphere[3] > 0.0f) {
        if (!options.spheres.empty())
            return Refuse(error, mesh.name + ": a sphere tree's root is its sphere");
        const Vec3 c{options.sphere[0], options.sphere[1], options.sphere[2]};
        const float reach = options.sphere[3] + kBoxMargin;
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            const Vec3 d = Sub(mesh.positions[i], c);
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > reach * reach)
                return Refuse(error,
                              mesh.name + ": the sphere does not hold vertex " + std::to_string(i + 1));
        }
        s.sphere = options.sphere;
    }

    ModelHeaderRecord h;
    h.name = mesh.name;
    h.flags = options.headerFlags;
    h.materials = mesh.materials;
    out->resources.clear();
    out->sphere = s.sphere;
    out->resources.emplace_back(kModelHeaderType, EncodeModelHeader(h));
    out->resources.emplace_back(kModelVerticesType, EncodeModelVertices(positions, groups.packed));
    out->resources.emplace_back(kModelPolygonsType, EncodeModelPolygons(groups.polygons));
    if (options.vertexBuffers)
        out->resources.emplace_back(kModelVertexBuffersType, EncodeModelVertexBuffers({groups.vb}));
    out->resources.emplace_back(kModelStaticType, EncodeStaticModel(s));
    if (options.cloth) {
        std::vector<std::vector<uint32_t>> faces;
        for (const SourceFace& f : mesh.faces) faces.emplace_back(f.v.begin(), f.v.begin() + f.count);
        std::vector<bool> pinned;
        for (const Vec3& p : mesh.positions) pinned.push_back(p[1] >= options.clothPinHeight);
        // The cloth keeps out of the leaves of the model's sphere tree (its root when it has none).
        std::vector<int32_t> spheres;
        for (size_t i = options.spheres.size() > 1 ? 1 : 0; i < options.spheres.size(); ++i)
            spheres.push_back(static_cast<int32_t>(i));
        ClothResourceDesc cloth;
        std::string why;
        if (!BuildCloth(mesh.positions, faces, pinned, ClothParams{}, spheres, &cloth, &why)) {
            out->resources.clear();
            return Refuse(error, mesh.name + ": " + (why.empty() ? "the cloth cannot be built" : why));
        }
        out->resources.emplace_back(kModelClothType, EncodeModelCloth(cloth));
    }
    return true;
}

}  // namespace tools
