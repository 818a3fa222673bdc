// Character: the skeletal model. A Model unit that also carries the node tree, the animation
// channels bound to nodes, levels of detail with their switch distances and mesh ranges, one skin
// weight record per vertex, bounding spheres fixed to nodes and a default animation. Shared by
// every object whose model it is; the per-object state lives in the Actor.
#pragma once

#include <cstdint>

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Model/Model.h"
#include "Shared/Dynarray.h"

class DataResource;

// A counted block of plain records from the program heap. Characters share these blocks with
// their run-time copies, so the holder decides when one is freed.
template <class T>
struct CharacterArray {
    T* data = nullptr;
    int32_t count = 0;

    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    int Count() const { return count; }
    bool IsEmpty() const { return count == 0; }
    void Allocate(int n);  // n zeroed records; the old block is freed
    void Free();
    void Forget() {
        data = nullptr;
        count = 0;
    }
};

struct CharacterNode {
    SimpleFrame frame;  // the stored frame; position in world units
    int32_t channel;    // -1 when no channel is bound
    int32_t value;
    int32_t firstChild;   // 0 = none
    int32_t nextSibling;  // 0 = none
};

struct CharacterChannel {
    int32_t node;
    CharacterArray<int32_t> parts;  // empty, or one part LOD group per LOD
};

struct CharacterMesh {
    uint32_t a, b;
    int32_t firstVertex, vertexCount, firstPolygon, polygonCount;
};
static_assert(sizeof(CharacterMesh) == 24, "a mesh record is six words");

struct CharacterLOD {
    float distance2;  // squared switch distance, world units
    CharacterArray<CharacterMesh> meshes;
};

struct CharacterNodeWeight {
    static constexpr int kMaxWeights = 4;
    static constexpr int kWhole = 128;  // the byte weights of a vertex sum to this
    struct Pair {
        uint8_t weight;
        uint8_t node;
    };
    Pair pairs[kMaxWeights];
    int32_t count;

    // False (nothing changed) when the record holds four pairs already.
    bool SetNodeWeight(int node, float weight);
    void NormalizeWeights();
};

struct CharacterBoundingSphere {
    int16_t firstChild;
    int16_t nextSibling;
    VECTOR3D centre;  // in the node's space, world units
    float radius;
    int32_t node;
};
static_assert(sizeof(CharacterBoundingSphere) == 24, "a sphere record is 24 bytes");

class Character : public Model {
public:
    Character(DataUnitID id, bool initialise);
    ~Character() override;

    // Turns a model into an empty character in place; the Model fields stay.
    static Character* Transmogrify(Model* model);
    // Installs this class behind the model loader's character seam.
    static void Install();

    // Reads sub-resource 520; true when read, false when it is absent or cannot be used.
    bool Load_Character(DataResource& r);

    // ---- Overrides ----
    int Type() const override { return eGeometryCharacter; }
    void GetDetailedMemoryUsage(ModelMemoryUsage& usage) const override;
    void UpdateVertexNormals() override;
    int CopyFrom(Model* source) override;

    // ---- Character's own ----
    virtual void GetNodeParentOrSibling(int node, int& parent, int& previous) const;
    virtual int GetNodeParent(int node) const;

    // Appends the node, its subtree and its later siblings' subtrees.
    void AddNodesToArray(int node, DynamicArrayND<int, 16>& list) const;

    int GetNumNodes() const { return m_Nodes.Count(); }
    const CharacterNode& GetNode(int i) const { return m_Nodes[i]; }
    int GetChannelFromNode(int node) const { return m_Nodes[node].channel; }
    int GetNodeFromChannel(int channel) const { return m_Channels[channel].node; }
    int GetNumChannels() const { return m_Channels.Count(); }
    const CharacterBoundingSphere& GetBoundingSphere(int i) const { return m_Spheres[i]; }
    int GetNumBoundingSpheres() const { return m_Spheres.Count(); }
    int GetPartLodGroup(int channel, int lod) const;
    bool DoesChannelHavePart(int channel) const { return !m_Channels[channel].parts.IsEmpty(); }
    bool IsLODValidForPart(int channel, int lod) const;
    int GetNumLODs() const { return m_LODs.Count(); }
    float GetLODDistance2(int lod) const { return m_LODs[lod].distance2; }
    int GetNumMeshes(int lod) const { return m_LODs[lod].meshes.Count(); }
    const CharacterMesh& GetMesh(int lod, int mesh) const { return m_LODs[lod].meshes[mesh]; }
    int GetNumVerticesInLOD(int lod) const;
    const CharacterNodeWeight& GetVertexNodeWeight(int v) const { return m_Weights[v]; }
    int GetNumVertexNodeWeights() const { return m_Weights.Count(); }
    DataUnitID GetDefaultAnimationId() const { return m_DefaultAnimation; }

protected:
    bool CheckConsistency(const char** reason) const override;

private:
    void ClearCharacterFields();
    void FreeCharacterArrays();
    bool ReadCharacter(DataResource& r);

    CharacterArray<CharacterChannel> m_Channels;
    CharacterArray<CharacterLOD> m_LODs;
    CharacterArray<CharacterNode> m_Nodes;
    CharacterArray<CharacterNodeWeight> m_Weights;
    CharacterArray<CharacterBoundingSphere> m_Spheres;
    DataUnitID m_DefaultAnimation;
};

static_assert(sizeof(Character) <= Model::kRecordBytes, "a character fits the model record");
