// Layer: one rectangular height field of the landscape, placed on the landscape's element grid.
// Vertices carry a 16-bit stored height, a 16-bit flag word and a compressed normal; elements a
// 16-bit flag word and a 16-bit index into the landscape's texture table. Layers stack: floors,
// ceilings and water over the same ground.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Land/GlobalLighting.h"
#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/CompressedNormal.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/RECT.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Texture/MaterialTable.h"
#include "Engine/World/GeometryBase.h"
#include "Shared/ChunkHeap.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"
#include "Shared/LinkedList.h"

class LightSource;
class ProcWaterTx;
class Texture;
class Object;
class Landscape;
class LandSplatChunk;
struct LayerSplatArray;
struct LayerSplatHint;
struct ActiveLightList;
struct RenderState;
struct LayerRenderStruct;
class RenderObjectsByModel;
class Layer;
class LayerObjectGrid;

// A layer's place in the ring of layers that hold splat chunks.
struct LayerSplatLink : CircularLinkNode {
    Layer* owner = nullptr;
};

constexpr float kLandElemSize = 2048.0f;

// Folds x into [0, m] by adding or subtracting m; a value equal to m stays m.
void CheapMod(float& x, float m);

enum LayerType : int32_t { eLayerFloor = 0, eLayerCeiling = 1, eLayerWater = 2, eLayerUnset = 3 };

using LayerVertexHeight = uint16_t;
using LayerVisibilitySet = DynamicArrayND<uint16_t, 4>;

struct LandElement {
    uint16_t m_wFlags;
    uint16_t m_wTexture;
};
static_assert(sizeof(LandElement) == 4, "an element record is two 16-bit words");

// Element flag bits.
constexpr uint16_t kElemDiagonal = 0x1;
constexpr uint16_t kElemNegativeTexture = 0x30;
constexpr uint16_t kElemNoTriangle1 = 0x40;
constexpr uint16_t kElemNoTriangle2 = 0x80;
inline bool IsElemEmpty(const LandElement* e) { return (e->m_wFlags & 0x50) && (e->m_wFlags & 0xA0); }
// The triangle (1 or 2) of an element under the fractions (fx, fz) inside it: the diagonal bit
// chooses the cut, and a point on the diagonal belongs to triangle 1. Every triangle query asks here.
inline int ElemTriangle(const LandElement* e, float fx, float fz) {
    if (e->m_wFlags & kElemDiagonal) return fx <= fz ? 1 : 2;
    return fz <= 1.0f - fx ? 1 : 2;
}

struct LayerLinkNode {
    LayerLinkNode* m_pNext;
    Object* m_pObject;
    // The node before, null at the list's head: a mover unlinks every frame without a walk.
    LayerLinkNode* m_pPrev;
};

// A block of width by height elements whose first vertex is (x, z), layer-local.
struct TextureBlock {
    int x, z, width, height;
};

// One test a connecting layer must pass to continue this layer across an edge or a corner.
struct LayerVertexQuery {
    int x, z;
    unsigned int flags;
};

// The coverage planes of one splat rectangle: one byte per vertex per texture.
struct ElemAndVertHints {
    int32_t m_iWidth = 0;   // vertex columns
    int32_t m_iHeight = 0;  // vertex rows
    int32_t m_nPlanes = 0;
    uint8_t* m_pPlanes = nullptr;

    void Free();
    uint8_t* Plane(int i) { return m_pPlanes + i * m_iWidth * m_iHeight; }
    const uint8_t* Plane(int i) const { return m_pPlanes + i * m_iWidth * m_iHeight; }
    void BuildHints(class Layer* layer, const RECT& rect, int nTextures, const DataUnitID* ids);
};

constexpr int kMaxSplatHintTextures = 10;

struct LayerSplatHint {
    RECT m_rcElems;
    int32_t m_nTextureIDs;
    DataUnitID m_aTextureIDs[kMaxSplatHintTextures];
    ElemAndVertHints m_EVHints;

    void AddTextureIdIfNotPresentSorted(DataUnitID id);
    bool IsTextureFirst(DataUnitID a, DataUnitID b) const;
    void InsertTextureId(int index, DataUnitID id);
};

class Layer : public GeometryBase {
public:
    // m_dwFlags bits.
    enum : uint32_t {
        kHidden = 0x1,
        kAltBlendGroup = 0x2,
        kUnderwater = 0x4,
        kOutdoor = 0x8,
        kRelight = 0x100,
        kNotProcedural = 0x200,
        kTexturesMapped = 0x400,
        kTexturesGenerated = 0x800,
        kSelected = 0x8000,
        kBlendLighting = 0x20000,
        kFlat = 0x400000,
        kUniformNormals = 0x800000,
        kUniformVertFlags = 0x1000000,
        kLinksChanged = 0x2000000,
    };
    // Vertex flag bits.
    enum : uint16_t { kVertNoSlot = 0x100, kVertTouching = 0x400 };

    Layer();
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // ---- GeometryBase ----
    Layer* GetLayer() override { return this; }
    virtual const AlignedBoundingBox& GetABB() const { return m_abbExact; }
    virtual void GetElemVerts(int x, int z, VECTOR3D& p00, VECTOR3D& p10, VECTOR3D& p01, VECTOR3D& p11);
    virtual bool DoesElemCollideRay(const VECTOR3D& start, const VECTOR3D& end, VECTOR3D* hit, float expand,
                                    VECTOR3D* normal) const;
    virtual void UpdateBoundingBox();
    // After the heights change: every splat chunk takes the new heights.
    virtual void UpdateVertexHeights();

    // ---- accessors ----
    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const VECTOR3D& GetOrigin() const { return m_vOrigin; }
    int GetXOrigin() const { return m_iXOrigin; }
    int GetZOrigin() const { return m_iZOrigin; }
    float GetYOrigin() const { return m_vOrigin.y; }
    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    LayerType Type() const { return m_eType; }
    void SetType(LayerType type) { m_eType = type; }
    DataUnitID GetLightingID() const { return m_LightingID; }
    void SetLightingID(DataUnitID id) { m_LightingID = id; }
    const AlignedBoundingBox& GetABBForCull() const { return m_abbCull; }
    LayerVisibilitySet& GetVisibilitySet() { return m_VisibilitySet; }
    const LayerVisibilitySet& GetVisibilitySet() const { return m_VisibilitySet; }
    int GetVisSetIndex() const { return m_iVisSetIndex; }
    uint16_t FirstOverlap() const { return m_usFirstOverlap; }
    uint16_t LastOverlap() const { return m_usLastOverlap; }
    DynamicArrayND<LightSource*, 16>& GetVisibleLights() { return m_daVisibleLights; }
    int NumVisibleLights() const { return m_daVisibleLights.Count(); }
    LightSource* VisibleLight(int i) const { return m_daVisibleLights[i]; }
    int GetNumConnectingLayers() const { return m_daConnectingLayers.Count(); }
    Layer* GetConnectingLayer(int i) const { return m_daConnectingLayers[i]; }
    LandElement* Elem(int x, int z) const { return m_pElems + x + z * m_iWidth; }
    void GetWorldRect(RECT* r) const {
        *r = {m_iXOrigin, m_iZOrigin, m_iXOrigin + m_iWidth, m_iZOrigin + m_iHeight};
    }
    uint32_t GetFlags() const { return m_dwFlags; }
    GlobalLighting& GetGlobalLighting() { return m_GlobalLighting; }
    const GlobalLighting& GetGlobalLighting() const { return m_GlobalLighting; }
    const CompressedNormal* GetNormals() const { return m_pNormals; }
    DataUnitID GetSplatBaseTextureID() const { return m_SplatBaseTextureID; }
    int GetSplatBaseTextureSize() const { return m_iSplatBaseTextureSize; }
    const RECT& GetSplatBaseTexels() const { return m_rcSplatBaseTexels; }
    DynamicArrayND<LayerSplatHint, 0>& GetSplatHints() { return m_daSplatHints; }
    int NumTouchingVerts() const { return m_iNumTouchingVerts; }
    const uint8_t* TouchingVerts() const { return m_pTouchingVerts; }
    int NumTouchingLayers() const { return m_iNumTouchingLayers; }
    Layer* TouchingLayer(int i) const { return m_ppTouchingLayers[i]; }
    const PackedColor* GetVertexColours() const { return m_pVertexColours; }
    int NumVertices() const { return (m_iWidth + 1) * (m_iHeight + 1); }

    // ---- flags ----
    bool IsVisible() const { return !(m_dwFlags & kHidden); }
    void Show(bool on) { SetFlag(kHidden, !on); }
    bool IsAltBlendGroup() const { return (m_dwFlags & kAltBlendGroup) != 0; }
    bool IsUnderwater() const { return (m_dwFlags & kUnderwater) != 0; }
    void SetUnderwater(bool on) { SetFlag(kUnderwater, on); }
    bool IsOutdoor() const { return (m_dwFlags & kOutdoor) != 0; }
    void SetOutdoor(bool on) { SetFlag(kOutdoor, on); }
    bool IsSelected() const { return (m_dwFlags & kSelected) != 0; }
    void SetSelected(bool on) { SetFlag(kSelected, on); }
    bool IsFlat() const { return (m_dwFlags & kFlat) != 0; }
    void SetFlat(bool on) { SetFlag(kFlat, on); }
    bool AreNormalsUniform() const { return (m_dwFlags & kUniformNormals) != 0; }
    void SetNormalsUniform(bool on) { SetFlag(kUniformNormals, on); }
    bool UniformVertFlags() const { return (m_dwFlags & kUniformVertFlags) != 0; }
    void SetUniformVertFlags(bool on) { SetFlag(kUniformVertFlags, on); }
    bool GetDoBlendLighting() const { return (m_dwFlags & kBlendLighting) != 0; }
    void SetDoBlendLighting(bool on) { SetFlag(kBlendLighting, on); }
    void SetLayerLinksChanged() { m_dwFlags |= kLinksChanged; }
    void ClearLayerLinksChanged() { m_dwFlags &= ~kLinksChanged; }
    bool HaveLayerLinksChanged() {
        const bool changed = (m_dwFlags & kLinksChanged) != 0;
        m_dwFlags &= ~kLinksChanged;
        return changed;
    }
    bool ShouldRecalcLighting() const;
    void RecalculateLighting(bool on) { SetFlag(kRelight, on); }

    // ---- vertices (layer-local vertex coordinates, unchecked) ----
    int VertIndex(int x, int z) const { return x + z * (m_iWidth + 1); }
    uint16_t VertHeightInternal(int x, int z) const {
        return IsFlat() ? m_daVertHeights[0] : m_daVertHeights[VertIndex(x, z)];
    }
    float DecodeHeight(uint16_t stored) const {
        return static_cast<float>(static_cast<int>(stored) * 2 - 65536) + m_vOrigin.y;
    }
    float VertHeight(int x, int z) const { return DecodeHeight(VertHeightInternal(x, z)); }
    void SetVertHeight(int x, int z, float h);
    uint16_t VertFlag(int x, int z) const {
        return UniformVertFlags() ? m_daVertFlags[0] : m_daVertFlags[VertIndex(x, z)];
    }
    void SetVertFlag(int x, int z, uint16_t flag) {
        m_daVertFlags[UniformVertFlags() ? 0 : VertIndex(x, z)] = flag;
    }
    PackedColor VertColor(const PackedColor* colours, int x, int z) const;
    VECTOR3D GetVertex(int x, int z) const;
    bool IsLayerInVisibilitySet(int index) const;
    bool WalkIfUnique(uint32_t stamp) {
        if (m_uWalkID == stamp) return false;
        m_uWalkID = stamp;
        return true;
    }

    // ---- set-up and geometry ----
    int Allocate(unsigned int width, unsigned int height);
    void SetOrigin(float x, float y, float z);
    void FindMinMaxHeight(const TextureBlock& block, float& min, float& max) const;
    bool IntersectRect(RECT* out, const RECT* in) const;
    bool VertexIntersectRect(RECT* out, const RECT* in) const;
    bool SphereIntersects(const VECTOR3D& centre, float radius) const;
    // Surface height of element (lx, lz) at fractions (fx, fz); triangle 1 or 2 into *tri.
    float SurfaceHeight(int lx, int lz, float fx, float fz, int* tri) const;

    // ---- neighbours and connections ----
    bool GetNeighborLayer(int x, int z, int dx, int dz, Layer*& layer, int& nx, int& nz) const;
    Layer* FindConnectedLayer(const LayerVertexQuery* queries, int count, int& result) const;
    LandElement* GetNeighborElem(int x, int z, int dx, int dz) const;
    LandElement* GetNeighborElemUnfailing(int x, int z, int dx, int dz) const;
    LandElement* WorldElem(int x, int z) const;
    int GetElemTriangle(const VECTOR3D& p) const;
    void AddConnectingLayer(Layer* layer) { m_daConnectingLayers.Add(layer); }
    void FreeConnectionData();
    bool DoesOverlap(const Layer* other) const;
    bool DoesIntersect(const RECT* r) const;
    bool DoesIntersect2(const RECT* r) const;
    bool IsVertInLayerRect(int x, int z) const;
    bool IsElemInLayerRect(int x, int z) const;
    bool IsOppositeType(const Layer* other) const;
    bool ShouldBlendWith(const Layer* other) const;

    // ---- normals and lights ----
    const CompressedNormal* GetNormal(int x, int z);
    void CalculateNormals();
    void FreeNormals();
    void AddLightSource(LightSource* light);
    bool RemoveLightSource(const LightSource* light);
    void RemoveAllVisibleLights();
    // Fills the layer's vertex colours from its global light and its visible lights.
    void CalculateLighting();
    // The colour of one vertex from normal n at world position p (stored form).
    PackedColor LightVertex(const VECTOR3D& n, const VECTOR3D& p) const;

    // ---- object links ----
    void AddObjectTo(Object* object, int x, int z);
    void RemoveObjectFrom(Object* object, int x, int z);
    void AddObject(Object* object);
    void RemoveObject(Object* object);
    bool HasObject(const Object* object) const;
    bool ObjectsPresent() const { return m_pObjectList != nullptr; }
    LayerLinkNode* GetLayerObjectList() const { return m_pObjectList; }
    void ReleaseAllObjects(bool clearLayerIndex, DynamicArrayND<Object*, 8>* collect);
    void RemoveObjectLinks();
    // The linked objects whose boxes may come within margin of the segment from a to b seen from
    // above, with every object whose box the layer cannot place, in list order.
    void GatherObjectsNear(const VECTOR3D& a, const VECTOR3D& b, float margin, std::vector<Object*>& out);
    static void FreeLinkNodeHeap();
    static ChunkHeap<LayerLinkNode, 128> LinkNodeHeap;

    // ---- splat hints ----
    void ComputeSplatHints();
    void AddSplatChunkToHints(const RECT& rect);
    void FreeSplatHints();
    // ---- splat chunks, the splat cache and drawing ----
    void BuildSplatChunk(bool bWait);
    void AddSplatChunk(const LayerSplatHint& hint, const PackedColor* colours);
    bool IsValidSplatTexture(int index);
    int GetSplatTextureIndex(DataUnitID id);
    bool HasSplats() const;
    bool SplatsBuilt() const { return m_bSplatsBuilt != 0; }
    LayerSplatArray* GetSplats() const { return m_pSplats; }
    void UpdateSplatBoundingBox(LandSplatChunk* chunk);
    void UpdateSplatHeights(LandSplatChunk* chunk);
    void FreeSplats();
    // Frees the least recently drawn layers' chunks while the total is over the budget.
    static void FreeOldSplatsLRU();
    int GetSplatMemoryUse() const;
    int GetSplatBaseTextureMemoryUse() const;
    void SetupSplatsFromTalvoEx(int baseTextureID, const RECT& texels, int size);
    void RenderSplat(LandSplatChunk* chunk, RenderState& state);
    void BuildLayerLights(ActiveLightList& lights) const;
    void RenderTexturedAreas(RenderState& state, LayerRenderStruct& params);
    // ---- water (LayerRenderWater.cpp) ----
    // Draws a water layer: its bands of chunks over the shared wave field. viewRows is not read.
    void RenderWater(const VECTOR3D* viewRows, LayerRenderStruct& params);
    // Builds the layer's water chunks; false while its vertex lighting is still loading.
    bool BuildWaterChunk();
    // Computes the shared wave field from a water property, at most once a frame.
    void GetHeightsAndNormals(const ProcWaterTx* water);
    // Frees the shared field with the level's data.
    static void FreeWaterHeightField();
    // The texture of the first drawn element, or null.
    Texture* GetFirstTextureID();
    // The widest water layer a level may hold: its bands must hold two vertex rows of 216.
    static constexpr int kMaxWaterWidth = 107;
    // The shared wave field: a stored height and a normal per vertex, for the vertex columns and
    // rows of the layer it was made for, with room for the largest water layer of the level.
    static LayerVertexHeight* s_lvhHeights;
    static VECTOR3D* s_vNormals;
    static int s_iWaterLayerWidth;
    static int s_iWaterLayerHeight;
    static int s_iWaterFieldCapacity;
    // The wave clock in seconds and the pass counter of its last computation.
    static float s_rWaterTime;
    static uint32_t s_dwLastRenderWavesComputed;
    void AddObjectsToRunVisibleList();
    void AddObjectsToRenderList(RenderObjectsByModel& list, const RECT* rect);
    int Prefetch();
    void ComputeHasProceduralVerts();
    // Computes the procedural-vertex state when it was not yet, then answers it.
    bool HasProceduralVerts() {
        ComputeHasProceduralVerts();
        return (m_dwFlags & 0x80000) != 0;
    }
    static int sm_fSplatsBuiltThisFrame;
    // The pass counter as this frame's layers were drawn with it: the world pass moves the counter
    // on again for its prefetch, and the cache must still know which layers were drawn now.
    static uint32_t sm_uSplatDrawPass;
    static LayerSplatLink s_linkAllActiveSplats;
    // Weight of a splat texture by id; false when the id is no splat texture. Replaceable so that
    // hint ordering can be driven without a texture database.
    static bool (*sm_pfnSplatTextureWeight)(DataUnitID id, float* weight);

    // The landscape that owns the layer (its texture table); set when the layer is handed out.
    Landscape* m_pLand = nullptr;

private:
    friend class Landscape;
    template <class TContainer>
    friend class LayerResourceReader;

    void SetFlag(uint32_t bit, bool on) { m_dwFlags = (m_dwFlags & ~bit) | (on ? bit : 0); }
    int CornerBelow(int lx, int lz) const;
    void DiscardLastChunk();

public:
    int m_iID;
    VECTOR3D m_vOrigin;
    int m_iXOrigin;
    int m_iZOrigin;
    int m_iWidth;
    int m_iHeight;
    LandElement* m_pElems;
    DynamicArrayND<LayerVertexHeight, 0> m_daVertHeights;
    DynamicArrayND<uint16_t, 0> m_daVertFlags;
    LayerType m_eType;
    uint32_t m_dwFlags;
    LayerLinkNode* m_pObjectList;
    DynamicArrayND<LightSource*, 16> m_daVisibleLights;
    int m_iVisSetIndex;
    uint16_t m_usLastOverlap;
    uint16_t m_usFirstOverlap;
    LayerVisibilitySet m_VisibilitySet;
    CompressedNormal* m_pNormals;
    DataUnitID m_LightingID;
    int m_iNumTouchingVerts;
    uint8_t* m_pTouchingVerts;
    int m_iNumTouchingLayers;
    Layer** m_ppTouchingLayers;
    DynamicArrayND<Layer*, 4> m_daConnectingLayers;
    uint32_t m_uSplatFrame;
    LayerSplatArray* m_pSplats = nullptr;
    LayerSplatLink m_linkActiveSplats;
    uint32_t m_uWalkID;
    AlignedBoundingBox m_abbCull;
    int m_bSplatsBuilt;
    DataUnitID m_SplatBaseTextureID;
    RECT m_rcSplatBaseTexels;
    int m_iSplatBaseTextureSize;
    MaterialTable m_Materials;
    DynamicArrayND<LayerSplatHint, 0> m_daSplatHints;
    GlobalLighting m_GlobalLighting;
    AlignedBoundingBox m_abbExact;
    // Vertex colours made at run time by CalculateLighting (the lighting cache is not here yet).
    PackedColor* m_pVertexColours;
    // The linked objects by where their boxes are; made with the first link. Last, so that the
    // fields the ray tests read keep their places.
    std::unique_ptr<LayerObjectGrid> m_pObjectGrid;
};
