// Landscape: the terrain of a level, an ordered list of layers on one grid of 2048-unit elements
// (at most 1024 by 1024), with the table of texture ids the elements use, the box around every
// layer, the point queries and layer searches every mover asks, and the links that keep each
// object on the object lists of the layers under it.
#pragma once

#include <cstdint>
#include <string>

#include "Engine/Land/LandSplat.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Texture/MaterialTable.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Shared/ChunkHeap.h"
#include "Shared/Dynarray.h"

class Object;
class LightSource;
class Texture;
class File;
template <class TFile>
class RsrcFileBase;
class RsrcFile;

constexpr unsigned int kLandMaxElems = 1024;
constexpr unsigned short kLandLayerResourceType = 1;

// Layer search flags of LayerBelow.
enum : unsigned int {
    kLayerHoles = 0x1,
    kLayerUpward = 0x2,
    kLayerOnlyFloorsBelow = 0x4,
    kLayerOnlyCeilingsAbove = 0x8,
    kLayerNarrow = 0x10,
    kLayerIgnoreCeilings = 0x20,
    kLayerNoFallbackAbove = 0x40,
    kLayerGround = 5,  // the usual search for the ground under a point
};

struct LandTextureSlot {
    uint32_t m_dwFlags = 0;
    float m_fScale = 1.0f;
    uint32_t m_dwWord;
    VECTOR3D m_vScale = VECTOR3D(1.0f, 1.0f, 1.0f);
    VECTOR3D m_vOffset;
};

// Why ReadLayers refused a resource: the code it returned and a message naming the layer.
struct LandReadError {
    int code = 0;
    char message[160] = {};
};

enum : int {
    kLandReadOk = 0,
    kLandReadNoGrid = -1,     // a layer's grid could not be made
    kLandReadTruncated = -3,  // a field runs past the end of the resource
    kLandReadBadSize = -4,    // a layer's size or place lies outside the landscape
    kLandReadBadIndex = -5,   // a visibility index names no layer
    kLandReadBadBlock = -6,   // a vertex-and-element block is too long, too short or not zlib
    kLandReadBadHint = -7,    // a splat hint's counts or sizes do not fit its layer
};

class Landscape : public ObjectLandLinks {
public:
    Landscape();
    virtual ~Landscape();
    Landscape(const Landscape&) = delete;
    Landscape& operator=(const Landscape&) = delete;

    // ---- virtual operations, in slot order ----
    virtual bool FindBrightestLightOnObject(Object* object, VECTOR3D& direction, float& intensity,
                                            LightSource** light);
    virtual int FindBrightestLightOnLayer(Layer* layer);
    virtual LandElement* Element(int layer, const VECTOR3D& p);
    virtual float VertHeight(int layer, const VECTOR3D& p) const;
    virtual unsigned int VertFlag(int layer, const VECTOR3D& p) const;
    virtual DataUnitID ElemTexture(int layer, const VECTOR3D& p);
    virtual int GetElemTriangle(int layer, const VECTOR3D& p);
    virtual VECTOR3D CommonVertexPosition(int layer, float x, float z);
    virtual float ActualHeightAndNormal(int layer, float x, float y, float z, VECTOR3D* normal,
                                        unsigned int flags, unsigned int searchFlags) override;
    virtual int NearestLayer(int layer, float x, float y, float z, unsigned int flags);
    virtual int LayerBelow(int layer, float x, float y, float z, unsigned int flags) const;
    void PreMove(Object* object) override;
    void PostMove(Object* object) override;
    virtual void ConstrainToGround(Object* object);
    virtual void SetSplatCacheSize(int bytes) { LandSplatChunk::sm_iMaxSplatMemoryUse = bytes; }

    // ---- size ----
    int SetSize(unsigned int width, unsigned int height);
    unsigned int Width() const { return m_uWidth; }
    unsigned int Height() const { return m_uHeight; }
    unsigned int GetWidth() const { return m_uWidth; }
    unsigned int GetHeight() const { return m_uHeight; }
    float WorldWidth() const { return static_cast<float>(m_uWidth) * kLandElemSize; }
    float WorldHeight() const { return static_cast<float>(m_uHeight) * kLandElemSize; }

    // ---- layers ----
    int NumLayers() const { return m_daLayers.Count(); }
    Layer* GetLayer(int index) const {
        return index >= 0 && index < m_daLayers.Count() ? m_daLayers[index] : nullptr;
    }
    int GetLayerIndexFromId(unsigned int id) const override;
    // The id of the layer at an index (for saved games), 0 when there is none.
    int GetLayerIdFromIndex(int index) const override {
        const Layer* layer = GetLayer(index);
        return layer ? layer->GetID() : 0;
    }
    Layer* GetLayerById(unsigned int id, int* index) const;
    void MarkLayerLinksChanged(int layer) override {
        if (Layer* l = GetLayer(layer)) l->SetLayerLinksChanged();
    }
    bool LayerSeesLayer(int layer, int other) const override {
        const Layer* own = GetLayer(layer);
        return own && own->IsLayerInVisibilitySet(other);
    }
    int AddLayer(unsigned int width, unsigned int height, const VECTOR3D& origin);
    void DeleteLayer(int i);
    void MoveLayerBefore(int from, int before);
    int LayerChunkCount() const { return m_LayerHeap.ChunkCount(); }

    // ---- reading (resource type 1) ----
    int ReadLayers(RsrcFile* file, unsigned int version);
    // The same over any container of the disc container's shape (tests, the fuzz target).
    template <class TFile>
    int ReadLayersFrom(RsrcFileBase<TFile>* file);
    const LandReadError& GetReadError() const { return m_ReadError; }

    // ---- box, walks, pre-move ----
    const AlignedBoundingBox& GetABB() const { return m_abbWorld; }
    void AddABB(const AlignedBoundingBox& box);
    int GetUniqueLayerWalkNumber() const { return m_iLayerWalkNumber; }
    int IncrementUniqueLayerWalkNumber() { return ++m_iLayerWalkNumber; }
    void SavePreMove();
    void RestorePreMove();

    // ---- the level's vertex colours, entries 1 to 64 (entry 0 is the landscape's own); bit 0x2
    // of an entry's flags marks a colour the level set ----
    struct VertexColor {
        float r = 1.0f, g = 1.0f, b = 1.0f;
        unsigned int flags = 0;
    };
    static constexpr int kNumVertexColors = 65;
    virtual void SetVertexColor(int entry, float r, float g, float b) {
        if (entry < 1 || entry >= kNumVertexColors) return;
        m_aVertexColors[entry] = {r, g, b, m_aVertexColors[entry].flags | 0x2u};
    }
    const VertexColor& GetVertexColor(int entry) const { return m_aVertexColors[entry]; }

    // ---- textures ----
    MaterialTable& GetLandMaterials() { return m_LandMaterials; }
    const MaterialTable& GetLandMaterials() const { return m_LandMaterials; }
    const LandTextureSlot& GetTextureSlot(int i) const { return m_aTextureSlots[i]; }
    void SetTextureSlot(int i, const LandTextureSlot& slot) { m_aTextureSlots[i] = slot; }

    // ---- queries ----
    static float InterpolateQuad(float u, float v, const float* h, const LandElement* e);
    static int GetTriangle(int ex, int ez, float x, float z, const LandElement* e);
    static int GetQuadrant(int ex, int ez, float x, float z, const LandElement* e);
    VECTOR3D VertexPosition(int layer, float x, float y, float z, int corner);
    static void GetActualElementVerts(const Layer* layer, int lx, int lz, VECTOR3D* out);
    VECTOR3D FindLowestPolyEdge(int layer, float x, float y, float z, VECTOR3D* corner);
    float ActualHeightAndNormal(int layer, const VECTOR3D& p, VECTOR3D* normal, unsigned int flags,
                                unsigned int searchFlags) {
        return ActualHeightAndNormal(layer, p.x, p.y, p.z, normal, flags, searchFlags);
    }
    float ActualHeight(int layer, float x, float y, float z, unsigned int flags, unsigned int searchFlags) {
        return ActualHeightAndNormal(layer, x, y, z, nullptr, flags, searchFlags);
    }
    float ActualHeight(int layer, const VECTOR3D& p, unsigned int flags, unsigned int searchFlags) {
        return ActualHeightAndNormal(layer, p.x, p.y, p.z, nullptr, flags, searchFlags);
    }
    bool InProximity(const Object* a, const Object* b, float distanceSquared) const;
    int LayerBelow(int layer, const VECTOR3D& p, unsigned int flags) const {
        return LayerBelow(layer, p.x, p.y, p.z, flags);
    }
    int LayerAbove(int layer, float x, float y, float z) const { return LayerBelow(layer, x, y, z, 0xB); }
    int LayerAbove(int layer, const VECTOR3D& p) const { return LayerBelow(layer, p.x, p.y, p.z, 0xB); }
    int NearestLayer(int layer, const VECTOR3D& p, unsigned int flags) {
        return NearestLayer(layer, p.x, p.y, p.z, flags);
    }

    // ---- object links ----
    void AssociateObjectToLayers(Object* object, int startLayer) override;
    void DisassociateObjectFromLayers(Object* object) override;
    int CreateMultipleLayerLinks(Object* object, bool add);
    void ReleaseAllObjects();

    // ---- lighting and shared vertices ----
    void UpdateVertexLighting(const AlignedBoundingBox& box, int layer);
    void CalculateTouchingVertices();

    // ---- reports and drawing ----
    int MemoryUsage();
    void BuildAllSplatHints() {}
    // Requests the data of everything visible from the layer (3 all loaded, 2 something pending);
    // the passes of the world drawing.
    virtual int PrefetchVisSet(Layer* layer);
    virtual int PrebuildVisSetSplats(Layer* layer);
    virtual void RenderBegin();
    virtual void RenderZBuffer();
    virtual void RenderEnd();
    void RenderZBufferOld();
    void SetupForRender();
    void RenderLayers(class GeometryList& list, RenderState& state);
    void RenderBetweenLayers(class GeometryList& list, RenderState& state);
    // The texture of a landscape material index through the current lookup; null when none is
    // set up, or the texture is missing or still loading.
    Texture* GetTexture(int index);
    // The frame's (or the prefetch's) texture lookup; null outside them.
    void* m_pMaterialLookup = nullptr;

    // Empties the landscape between levels (what the destructor run in place does) and keeps it
    // usable for the next level; the size, the texture slots and the world box survive. The
    // layers' link-node heap is freed apart (Layer::FreeLinkNodeHeap), after the layers.
    virtual void Reset();

private:
    template <class TContainer>
    friend class LayerResourceReader;

    Layer* TakeLayer();
    void ReturnLayer(Layer* layer);
    void FreeLayers();
    int TextureIndexOf(DataUnitID id);
    // Which triangle of layer L's element (lx, lz) lies under fractions (fx, fz): false when absent.
    bool TriangleAbsent(const Layer* l, int lx, int lz, float fx, float fz) const;
    // -1 not in layer, 0 surface at or below y, 1 above; h receives the surface height when known.
    int Classify(const Layer* c, float x, float y, float z, float* h, bool* hKnown) const;

    uint32_t m_uWidth;
    uint32_t m_uHeight;
    DynamicArrayND<Layer*, 32> m_daLayers;
    ChunkHeapClear<Layer, 64> m_LayerHeap;
    int m_iPreMoveQuadrant;
    int m_iPreMoveElemX;
    int m_iPreMoveElemZ;
    int m_aiPreMovePair[2];
    int m_aiPreMoveSaved[2];
    int m_iLayerWalkNumber;
    AlignedBoundingBox m_abbWorld;
    LandTextureSlot m_aTextureSlots[256];
    MaterialTable m_LandMaterials;
    LandReadError m_ReadError;
    VertexColor m_aVertexColors[kNumVertexColors];
};

// World-space bounds of an element rectangle: left/top toward zero, right/bottom rounded.
void GetWorldRect(const AlignedBoundingBox& box, RECT& r);
inline VECTOR3D RelativeVector(const VECTOR3D& a, const VECTOR3D& b) { return b - a; }

extern Landscape g_Land;
extern Landscape* g_pLand;

// The camera's layer look-up (Math's g_pCameraLayerLookup): the layer of g_pLand below a point.
// Engine start-up hands it to the camera.
int CameraLayerBelow(int layer, float x, float y, float z, unsigned int flags);
