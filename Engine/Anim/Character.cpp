#include "Engine/Anim/Character.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Debug/Debug.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

template <class T>
void CharacterArray<T>::Allocate(int n) {
    Free();
    if (n <= 0) return;
    const size_t bytes = sizeof(T) * static_cast<size_t>(n);
    data = static_cast<T*>(ThreadSafeMalloc(bytes));
    std::memset(static_cast<void*>(data), 0, bytes);
    count = n;
}

template <class T>
void CharacterArray<T>::Free() {
    if (data) ThreadSafeFree(data);
    Forget();
}

template struct CharacterArray<int32_t>;
template struct CharacterArray<CharacterMesh>;
template struct CharacterArray<CharacterChannel>;
template struct CharacterArray<CharacterLOD>;
template struct CharacterArray<CharacterNode>;
template struct CharacterArray<CharacterNodeWeight>;
template struct CharacterArray<CharacterBoundingSphere>;

namespace {

bool Fits(DataResource& r, int64_t count, unsigned int each) {
    return count >= 0 && static_cast<uint64_t>(count) * each <= r.BytesRemaining();
}

bool ReadRaw(DataResource& r, void* to, unsigned int bytes) {
    if (bytes == 0) return true;
    unsigned int got = bytes;
    return r.ReadData(to, &got) == 0 && got == bytes;
}

bool ReadFloats(DataResource& r, float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (r.Read(&v[i]) != 0) return false;
    return true;
}

// Marks every index of a first-child / next-sibling table; false when an index is out of range or
// named twice (a loop or a shared subtree), which would make the tree walks run forever.
template <class Get>
bool IsTree(int count, Get links, const char** why) {
    DynamicArrayND<uint8_t, 0> seen;
    seen.SetSize(count);
    for (int i = 0; i < count; ++i) seen[i] = 0;
    for (int i = 0; i < count; ++i) {
        int a = 0, b = 0;
        links(i, a, b);
        for (int link : {a, b}) {
            if (link == 0) continue;
            if (link < 0 || link >= count) {
                *why = "character tree index beyond its records";
                return false;
            }
            if (seen[link]++) {
                *why = "character tree names a record twice";
                return false;
            }
        }
    }
    return true;
}

struct EnvelopeEntry {
    int32_t node, lod, vertex;
    float weight;
};

}  // namespace

// ---- Weights ---------------------------------------------------------------------------------------

bool CharacterNodeWeight::SetNodeWeight(int node, float weight) {
    if (count >= kMaxWeights) return false;
    // The weight in 128ths, truncated and kept to its low byte. Weights far outside 0..1 cannot be
    // truncated to an integer; the loader refuses them before they get here.
    const auto scaled = static_cast<int64_t>(weight * 128.0f);
    const Pair pair{static_cast<uint8_t>(scaled & 0xFF), static_cast<uint8_t>(node)};
    if (count > 0 && pairs[0].weight < pair.weight) {
        pairs[count] = pairs[0];
        pairs[0] = pair;
    } else {
        pairs[count] = pair;
    }
    ++count;
    return true;
}

void CharacterNodeWeight::NormalizeWeights() {
    if (count <= 0) return;
    // The sum is kept wider than a byte: four weights of up to 255 reach 1020, and a byte sum
    // would wrap and normalise the wrong way.
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += pairs[i].weight;
    for (int i = 0; sum > kWhole; i = (i + 1) % count) {
        if (pairs[i].weight > 0) {
            --pairs[i].weight;
            --sum;
        }
    }
    for (int i = 0; sum < kWhole; i = (i + 1) % count) {
        ++pairs[i].weight;
        ++sum;
    }
}

// ---- Class ---------------------------------------------------------------------------------------

// A change of class in place passes false: the data-unit state stays as it is.
Character::Character(DataUnitID id, bool initialise) : Model(id, initialise) { ClearCharacterFields(); }

Character::~Character() {
    if (IsUnique()) {
        // A run-time copy shares its source's arrays.
        ClearCharacterFields();
        return;
    }
    FreeCharacterArrays();
}

void Character::ClearCharacterFields() {
    m_Channels.Forget();
    m_LODs.Forget();
    m_Nodes.Forget();
    m_Weights.Forget();
    m_Spheres.Forget();
    m_DefaultAnimation = 0;
}

void Character::FreeCharacterArrays() {
    m_Spheres.Free();
    m_Weights.Free();
    m_Nodes.Free();
    for (int i = 0; i < m_LODs.Count(); ++i) m_LODs[i].meshes.Free();
    m_LODs.Free();
    for (int i = 0; i < m_Channels.Count(); ++i) m_Channels[i].parts.Free();
    m_Channels.Free();
    m_DefaultAnimation = 0;
}

Character* Character::Transmogrify(Model* model) {
    if (model->Type() == eGeometryCharacter) return static_cast<Character*>(model);
    ModelCarry carry;
    model->TakeCarry(carry);
    const DataUnitID id = model->GetID();
    // The record is sized for the largest class of the family; holders keep their pointer.
    auto* c = new (static_cast<void*>(model)) Character(id, false);
    c->PutCarry(carry);
    return c;
}

void Character::Install() {
    Model::SetCharacterClass([](Model* m) -> Model* { return Transmogrify(m); },
                             [](Model* m, DataResource& r) { return Transmogrify(m)->Load_Character(r); });
}

int Character::GetPartLodGroup(int channel, int lod) const {
    const CharacterChannel& c = m_Channels[channel];
    // A level beyond a short list has no group, as a channel without a part has none.
    return lod >= 0 && lod < c.parts.Count() ? c.parts[lod] : -1;
}

bool Character::IsLODValidForPart(int channel, int lod) const {
    const CharacterChannel& c = m_Channels[channel];
    return !c.parts.IsEmpty() && lod < c.parts.Count();
}

int Character::GetNumVerticesInLOD(int lod) const {
    auto first = [this](int l) { return m_LODs[l].meshes.IsEmpty() ? 0 : m_LODs[l].meshes[0].firstVertex; };
    const int end = lod + 1 < m_LODs.Count() ? first(lod + 1) : GetNumVertices();
    return end - first(lod);
}

// ---- Reading 520 ---------------------------------------------------------------------------------

bool Character::Load_Character(DataResource& r) {
    if (!r.IsValid()) {
        ResourceLoadCompleted();
        return false;
    }
    FreeCharacterArrays();
    const bool ok = ReadCharacter(r);
    if (!ok) {
        // What was read cannot be trusted; the unit is invalidated at validation with the reason.
        FreeCharacterArrays();
    }
    ResourceLoadCompleted();
    return ok;
}

bool Character::ReadCharacter(DataResource& r) {
    auto bad = [this](const char* why) {
        MarkMalformed(why);
        return false;
    };
    float sphere[4], box[12];
    if (!ReadFloats(r, sphere, 4) || !ReadFloats(r, box, 12)) return bad("character bounds cut short");
    for (float& v : sphere) v *= kLevelUnit;
    for (float& v : box) v *= kLevelUnit;
    m_BSphere = BoundingSphere(VECTOR3D(sphere[0], sphere[1], sphere[2]), sphere[3]);
    m_BBox.corner = VECTOR3D(box[0], box[1], box[2]);
    for (int e = 0; e < 3; ++e) m_BBox.edge[e] = VECTOR3D(box[3 + 3 * e], box[4 + 3 * e], box[5 + 3 * e]);
    if (m_BBox.HasNullAxes(0.01f)) m_BBox.FixNullAxes(0.01f);

    int32_t lods = 0, skipped = 0, vertices = 0, nodes = 0;
    // Each level needs at least its mesh count and distance (6 bytes) further on.
    if (r.Read(&lods) != 0 || lods < 1 || !Fits(r, lods, 6)) return bad("character LOD count out of range");
    m_LODs.Allocate(lods);
    for (int i = 0; i < lods - 1; ++i)
        if (r.Read(static_cast<char*>(nullptr), 0) != 0) return bad("character LOD names cut short");
    if (r.Read(&skipped) != 0 || !Fits(r, skipped, 36) ||
        r.SkipData(36u * static_cast<unsigned>(skipped)) != 0)
        return bad("character records cut short");
    // Polygons index vertices with 16 bits.
    if (r.Read(&vertices) != 0 || vertices < 0 || vertices > 0x10000)
        return bad("character vertex weight count out of range");
    m_Weights.Allocate(vertices);
    // A node block is at least its frame, three words and a count per LOD.
    if (r.Read(&nodes) != 0 || nodes < 1 || nodes > 0x7FFF ||
        !Fits(r, nodes, 60u + 2u * static_cast<unsigned>(lods)))
        return bad("character node count out of range");
    m_Nodes.Allocate(nodes);

    DynamicArrayND<EnvelopeEntry, 0> envelopes;
    for (int n = 0; n < nodes; ++n) {
        CharacterNode& node = m_Nodes[n];
        float frame[12];
        if (!ReadFloats(r, frame, 12) || r.Read(&node.value) != 0 || r.Read(&node.firstChild) != 0 ||
            r.Read(&node.nextSibling) != 0)
            return bad("character node cut short");
        node.frame.position = VECTOR3D(frame[0] * kLevelUnit, frame[1] * kLevelUnit, frame[2] * kLevelUnit);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) node.frame.m[i][j] = frame[3 + 3 * i + j];
        node.channel = -1;
        for (int l = 0; l < lods; ++l) {
            uint16_t count = 0;
            if (r.Read(&count) != 0 || !Fits(r, count, 8)) return bad("character node envelope cut short");
            for (int k = 0; k < count; ++k) {
                EnvelopeEntry e{n, l, 0, 0.0f};
                if (r.Read(&e.vertex) != 0 || r.Read(&e.weight) != 0)
                    return bad("character node envelope cut short");
                if (!(e.weight >= -1.0f && e.weight <= 2.0f))
                    return bad("character vertex weight out of range");
                envelopes.Add(e);
            }
        }
    }
    const char* why = nullptr;
    if (!IsTree(
            nodes, [this](int i, int& a, int& b) { a = m_Nodes[i].firstChild, b = m_Nodes[i].nextSibling; },
            &why))
        return bad(why);

    for (int l = 0; l < lods; ++l) {
        CharacterLOD& lod = m_LODs[l];
        uint16_t meshes = 0;
        float distance = 0.0f;
        if (r.Read(&meshes) != 0 || r.Read(&distance) != 0 || !Fits(r, meshes, 24))
            return bad("character LOD cut short");
        lod.distance2 = distance * distance;
        lod.meshes.Allocate(meshes);
        if (!ReadRaw(r, lod.meshes.data, 24u * meshes)) return bad("character LOD cut short");
        for (int m = 0; m < meshes; ++m) {
            const CharacterMesh& mesh = lod.meshes[m];
            if (mesh.firstVertex < 0 || mesh.vertexCount < 0 || mesh.firstPolygon < 0 ||
                mesh.polygonCount < 0 || mesh.firstVertex > vertices)
                return bad("character mesh range out of range");
        }
        if (l > 0 && !(lod.distance2 > m_LODs[l - 1].distance2))
            g_Debug.GetOutput()->Error("Model %s has out-of-order LOD distances!", GetName());
    }

    // The weights, level by level, node by node in file order.
    for (int l = 0; l < lods; ++l) {
        if (m_LODs[l].meshes.IsEmpty()) continue;  // a level without meshes has no vertices to weigh
        const int first = m_LODs[l].meshes[0].firstVertex;
        for (const EnvelopeEntry& e : envelopes) {
            if (e.lod != l) continue;
            const int64_t v = static_cast<int64_t>(e.vertex) + first;
            if (e.vertex < 0 || v >= vertices)
                return bad("character envelope vertex beyond the vertex weights");
            if (e.node > 0xFF) return bad("character weighs a vertex to a node beyond 255");
            m_Weights[static_cast<int>(v)].SetNodeWeight(e.node, e.weight);
        }
    }
    for (int v = 0; v < vertices; ++v) m_Weights[v].NormalizeWeights();
    m_LODs[0].distance2 = 0.0f;

    uint16_t anims = 0, channels = 0, spheres = 0;
    if (r.Read(&anims) != 0) return bad("character animations cut short");
    if (anims > 0) {
        uint32_t id = 0;
        if (r.Read(&id) != 0 || !Fits(r, anims - 1, 4) || r.SkipData(4u * (anims - 1u)) != 0)
            return bad("character animations cut short");
        m_DefaultAnimation = id;
    }
    if (r.Read(&channels) != 0 || !Fits(r, channels, 6)) return bad("character channels cut short");
    m_Channels.Allocate(channels);
    for (int c = 0; c < channels; ++c) {
        CharacterChannel& channel = m_Channels[c];
        uint16_t parts = 0;
        if (r.Read(&channel.node) != 0 || r.Read(&parts) != 0 || !Fits(r, parts, 2))
            return bad("character channel cut short");
        if (channel.node < 0 || channel.node >= nodes) return bad("character channel node beyond the nodes");
        m_Nodes[channel.node].channel = c;
        channel.parts.Allocate(parts);
        for (int p = 0; p < parts; ++p) {
            uint16_t group = 0;
            if (r.Read(&group) != 0) return bad("character channel cut short");
            channel.parts[p] = group;
        }
    }
    for (int c = 0; c < channels; ++c) {
        const int parts = m_Channels[c].parts.Count();
        if (parts != 0 && parts != lods) {
            // The list is kept: the part exists at the levels it has an entry for.
            g_Debug.GetOutput()->Error("LOD partss do not match parent caps of %s. Expect crashing.",
                                       GetName());
        }
    }
    if (r.Read(&spheres) != 0 || !Fits(r, spheres, 24)) return bad("character spheres cut short");
    m_Spheres.Allocate(spheres);
    if (!ReadRaw(r, m_Spheres.data, 24u * spheres)) return bad("character spheres cut short");
    for (int s = 0; s < spheres; ++s) {
        CharacterBoundingSphere& b = m_Spheres[s];
        b.centre *= kLevelUnit;
        b.radius *= kLevelUnit;
        if (b.node < 0 || b.node >= nodes) return bad("character sphere node beyond the nodes");
    }
    if (!IsTree(
            spheres,
            [this](int i, int& a, int& b) { a = m_Spheres[i].firstChild, b = m_Spheres[i].nextSibling; },
            &why))
        return bad(why);
    return true;
}

bool Character::CheckConsistency(const char** reason) const {
    if (!Model::CheckConsistency(reason)) return false;
    if (m_Nodes.IsEmpty()) {
        *reason = "character without its node data";
        return false;
    }
    if (m_Weights.Count() != GetNumVertices()) {
        *reason = "character vertex weights differ from its vertices";
        return false;
    }
    for (int l = 0; l < m_LODs.Count(); ++l)
        for (int m = 0; m < m_LODs[l].meshes.Count(); ++m) {
            const CharacterMesh& mesh = m_LODs[l].meshes[m];
            if (static_cast<int64_t>(mesh.firstVertex) + mesh.vertexCount > GetNumVertices() ||
                static_cast<int64_t>(mesh.firstPolygon) + mesh.polygonCount > GetNumPolygons()) {
                *reason = "character mesh beyond the model's vertices or polygons";
                return false;
            }
        }
    for (int l = 1; l < m_LODs.Count(); ++l)
        if (GetNumVerticesInLOD(l - 1) < 0) {
            *reason = "character LOD vertex ranges out of order";
            return false;
        }
    return true;
}

// ---- Other operations ----------------------------------------------------------------------------

void Character::GetDetailedMemoryUsage(ModelMemoryUsage& usage) const {
    Model::GetDetailedMemoryUsage(usage);
    usage.m_dwBasic += static_cast<uint32_t>(sizeof(Character) - sizeof(Model));
    if (IsUnique()) return;
    uint32_t bytes = static_cast<uint32_t>(
        m_Nodes.Count() * sizeof(CharacterNode) + m_Weights.Count() * sizeof(CharacterNodeWeight) +
        m_Channels.Count() * sizeof(CharacterChannel) + m_LODs.Count() * sizeof(CharacterLOD));
    for (int c = 0; c < m_Channels.Count(); ++c)
        bytes += 4u * static_cast<uint32_t>(m_Channels[c].parts.Count());
    for (int l = 0; l < m_LODs.Count(); ++l) bytes += 24u * static_cast<uint32_t>(m_LODs[l].meshes.Count());
    usage.m_dwCharacter += bytes;
    usage.m_dwBounding += static_cast<uint32_t>(m_Spheres.Count() * sizeof(CharacterBoundingSphere));
}

void Character::UpdateVertexNormals() {
    Model::UpdateVertexNormals(static_cast<unsigned>(GetNumVertices()), GetVertices(),
                               static_cast<unsigned>(GetNumPolygons()), GetPolygons());
}

int Character::CopyFrom(Model* source) {
    Model::CopyFrom(source);
    if (source->Type() == eGeometryCharacter) {
        auto* c = static_cast<Character*>(source);
        if (!IsUnique()) FreeCharacterArrays();
        m_Channels = c->m_Channels;
        m_LODs = c->m_LODs;
        m_Nodes = c->m_Nodes;
        m_Weights = c->m_Weights;
        m_Spheres = c->m_Spheres;
        m_DefaultAnimation = c->m_DefaultAnimation;
    }
    return 0;
}

void Character::GetNodeParentOrSibling(int node, int& parent, int& previous) const {
    parent = -1;
    previous = -1;
    if (node == 0) return;
    for (int j = 0; j < m_Nodes.Count(); ++j) {
        if (m_Nodes[j].firstChild == node) {
            parent = j;
            return;
        }
        if (m_Nodes[j].nextSibling == node) {
            previous = j;
            return;
        }
    }
}

int Character::GetNodeParent(int node) const {
    if (node == 0) return -1;
    // A loaded tree names each node once, so the walk back along the siblings ends.
    for (int steps = 0; steps <= m_Nodes.Count(); ++steps) {
        int parent = -1, previous = -1;
        GetNodeParentOrSibling(node, parent, previous);
        if (parent >= 0) return parent;
        if (previous < 0) return -1;
        node = previous;
    }
    return -1;
}

void Character::AddNodesToArray(int node, DynamicArrayND<int, 16>& list) const {
    list.Add(node);
    if (m_Nodes[node].firstChild != 0) AddNodesToArray(m_Nodes[node].firstChild, list);
    if (m_Nodes[node].nextSibling != 0) AddNodesToArray(m_Nodes[node].nextSibling, list);
}
