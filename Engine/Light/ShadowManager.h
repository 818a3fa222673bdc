// Real-time shadows of objects on the landscape. Each casting object has a Shadow; its caster's
// silhouette seen from the light is drawn into a small render-target texture, a ShadowMap, and that
// image is projected onto the landscape elements under the caster as darkening polygons after the
// world pass's objects. The manager g_Shadows owns the shadows and a hash of maps that static
// casters of one model under one light direction share; maps come from the pool g_ShadowHeap.
#pragma once

#include <cstdint>

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/ObjectShadows.h"
#include "Shared/ChunkHeap.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

// The shadow distances (rFullShadowDist and the others) are the game state's (GameState.h).
#include "Engine/Core/GameState.h"

class LightSource;
class Object;
class Layer;
class Texture;
struct RenderState;
struct Vertex_DST2Ex;

// One image of a caster seen from its light.
struct ShadowMap {
    ShadowMap() = default;
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // One shadow less uses the map; the last one returns it to the pool with its texture.
    void RemoveShadow();

    Texture* texture = nullptr;
    // Light-space extents of the image, kept symmetric (min = -max).
    float minU = 0, maxU = 0, minV = 0, maxV = 0;
    // The light direction in the caster's object space the image was drawn for.
    VECTOR3D lightDirection;
    int refCount = 0;
    DataUnitID key = 0;
    ShadowMap* next = nullptr;
};

extern ChunkHeapClear<ShadowMap, 16> g_ShadowHeap;

// An element of a layer, in element coordinates relative to the layer.
struct LandElem {
    int32_t x, z;
};

// The elements of one layer a shadow covers.
struct LayerShadow {
    Layer* layer = nullptr;
    DynamicArrayND<LandElem, 4> elems;
};

// Shadows on other objects are not cast; the record only keeps its place.
struct ObjectShadow {
    Object* object = nullptr;
    DynamicArrayND<int32_t, 4> elems;
};

class Shadow {
public:
    enum : uint32_t {
        kProjectOnLand = 0x80,
        kProjectOnModel = 0x100,
        kProjectOnActor = 0x200,
        kRecomputeShadow = 0x400,
        kRecomputeShadowmap = 0x800,
        kUpdateLight = 0x1000,
        kUpdateShadow = 0x2000,
        kUpdateChildren = 0x4000,
    };

    Shadow() { Initialize(); }
    ~Shadow();
    Shadow(const Shadow&) = delete;
    Shadow& operator=(const Shadow&) = delete;

    void Initialize();
    // A new map of size x size of the shadow's own; 1 when no texture could be made.
    int CreateMap(unsigned int size);

    // ---- flags ----
    void ProjectShadowOnLand(bool on) { Set(kProjectOnLand, on); }
    bool ShouldProjectShadowOnLand() const { return Has(kProjectOnLand); }
    void ProjectShadowOnModel(bool on) { Set(kProjectOnModel, on); }
    bool ShouldProjectShadowOnModel() const { return Has(kProjectOnModel); }
    void ProjectShadowOnActor(bool on) { Set(kProjectOnActor, on); }
    bool ShouldProjectShadowOnActor() const { return Has(kProjectOnActor); }
    void RecomputeShadow(bool on) { Set(kRecomputeShadow, on); }
    bool ShouldRecomputeShadow() const { return Has(kRecomputeShadow); }
    void RecomputeShadowmap(bool on) { Set(kRecomputeShadowmap, on); }
    bool ShouldRecomputeShadowmap() const { return Has(kRecomputeShadowmap); }
    void UpdateLight(bool on) { Set(kUpdateLight, on); }
    bool ShouldUpdateLight() const { return Has(kUpdateLight); }
    void UpdateShadow(bool on) { Set(kUpdateShadow, on); }
    bool ShouldUpdateShadow() const { return Has(kUpdateShadow); }
    bool ShouldUpdateChildren() const { return Has(kUpdateChildren); }

    // ---- the image (ShadowMapCreate.cpp) ----
    int FindLightSource(Object* object);
    void UpdateChilds(Object* object);
    int CreateShadowMap(Object* object, RenderState& state);
    void AdjustExtentsForAttachments(Object* object, Object* caster);
    void RenderPolysOnShadowmap(Object* object, Object* caster, int, int& frameIndex);
    void RenderClodShadowmap(Object*, int) {}
    void CastShadowPolygons() {}
    // The map axes of the light direction (up from the caster's first column under a light
    // straight above or below).
    void ComputeMapAxes(const Object* caster, VECTOR3D& u, VECTOR3D& v) const;
    // Stores the map axes and their object-space form.
    void StoreMapAxes(const Object* caster);
    // The light direction in the caster's object space.
    VECTOR3D LocalLightDirection(const Object* caster) const;

    // ---- projection on one element (ShadowProjection.cpp) ----
    int CastShadowOnLayerElement(Object* caster, Layer* layer, int x, int z, bool reCast);
    void TransformToViewAndClip(Vertex_DST2Ex* vertex, const VECTOR3D& position);
    void RenderShadowPolygon(int count);
    // The layer-to-view frame, raised by `raise` units.
    void BuildViewFrame(const Layer* layer, float raise);
    // What the last projection found at corner 0..3 of its element: the fade weight, and whether
    // the corner was left out (beyond the fade range, or on the light's side of the caster).
    struct ProjectedCorner {
        uint32_t weight;
        bool outOfRange;
    };
    static ProjectedCorner GetProjectedCorner(int corner);

    // ---- land coverage (ShadowCoverage.cpp) ----
    void SweepLandcapeForShadowProjection(Object* caster);
    int LayerAndElementTest(int* layerIndex, int x, int z, Object* caster, unsigned int searchFlags);
    void AdaptPreProcessedShadow(Object* caster);
    int UpdateLine(Object* caster, Layer* layer, int z, int* left, int* right);
    void HandleOutofLayer(Layer* layer, const Object* caster, int x, int z);
    void CastPreProcessedShadows(Object* caster);
    int IsLayerShadowVisible(int index);
    static int CompareLandElements(const void* a, const void* b);
    int UpdateOnObjects(const Layer*, int, int) const {
        return ShouldProjectShadowOnModel() || ShouldProjectShadowOnActor();
    }
    static int ObjectCanBeRejected(Object*, Object* receiver, const VECTOR3D& point,
                                   const VECTOR3D& direction);
    // The land list's record of a layer, appended when absent.
    LayerShadow& LayerRecord(Layer* layer);
    void FreeLandList();

    float fade;
    ObjectLink object;
    VECTOR3D mapU, mapV;
    VECTOR3D localLightDirection;
    LightSource* light;
    VECTOR3D lightDirection;
    ShadowMap* map;
    uint32_t flags;
    DynamicArray<LayerShadow, 1> land;
    DynamicArray<ObjectShadow, 1> objects;
    // Children as links: a child destroyed meanwhile reads as gone and is skipped.
    DynamicArray<ObjectLink, 1> children;
    DynamicArrayND<SimpleFrame, 2> frames;
    VECTOR3D objectU, objectV;
    SimpleFrame view;

private:
    void Set(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    bool Has(uint32_t bit) const { return (flags & bit) != 0; }
};

class ShadowManager : public ObjectShadows {
public:
    static constexpr int kBuckets = 64;
    static constexpr unsigned int kMaxMapSize = 256;
    // Per component, in object space: directions closer than this share a map.
    static constexpr float kShareTolerance = 0.05f;

    ShadowManager();
    virtual ~ShadowManager();
    ShadowManager(const ShadowManager&) = delete;
    ShadowManager& operator=(const ShadowManager&) = delete;

    // ---- virtual operations, in slot order ----
    int AddShadow(Object* object, unsigned int size, unsigned int flags) override;
    virtual int DeleteShadow(Object* object);

    void DeleteShadowByIndex(int index);
    void DeleteShadowByLight(const LightSource* light);
    void UpdateChild(Object* object);
    void UpdateShadows();
    int RenderShadows();
    void UpdateShadowsWithLight(const LightSource* light);
    void FindShadowMap(Shadow* shadow, unsigned int size);
    void RemoveFromHash(ShadowMap* map);
    void RemoveFromShadowMap(const Shadow* shadow);
    // Empties the manager between levels and keeps it usable (its destructor, in place).
    void Reset();

    // Whether the current shadow setting admits the object.
    static bool IsEligible(const Object* object);

    int NumShadows() const { return m_daShadows.Count(); }
    Shadow* GetShadow(int i) const { return m_daShadows[i]; }
    Shadow* FindShadow(const Object* object) const;
    ShadowMap* Bucket(DataUnitID key) const { return m_apBuckets[BucketOf(key)]; }
    static int BucketOf(DataUnitID key) { return static_cast<int>((key * 53u) & 63u); }

private:
    // A map of the shadow's own, pushed at the head of its bucket; false when no texture.
    bool GiveOwnMap(Shadow* shadow, const Object* object, unsigned int size);
    // A new local light direction of a shadow: a shared map whose direction it leaves is given back
    // for one of the shadow's own; false when that cannot be made (the shadow is then deleted).
    bool StoreLocalDirection(Shadow* shadow, const Object* object, const VECTOR3D& local);
    void DestroyAt(int index);
    void FreeAll();

    DynamicArrayND<Shadow*, 32> m_daShadows;
    ShadowMap* m_apBuckets[kBuckets];
};

extern ShadowManager g_Shadows;

// The view-space shadow inputs RenderShadows prepares for each shadow's projection.
extern VECTOR3D vxWorldShadow, vyWorldShadow, vSphereCenter, vBoundingClosest;
