// LineOfSight: ray questions against the world. Where does a segment first meet the landscape, or
// the landscape and the collideable objects, and what does it cross in order of distance; may a
// viewer see a point; and the fading of the objects that stand between the camera and the hero.
// Every query starts from one layer and takes only the layers of that layer's visibility set.
// Main thread only; the queries share one scratch list and do not nest.
#pragma once

#include <cstdint>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"
#include "Game/GeneratedFiles/Definitions.h"

class Object;
class SimpleFrame;

// One candidate or one hit along a ray.
struct LayerGraph {
    static constexpr int kLayer = 0;
    static constexpr int kObject = 1;

    VECTOR3D m_vEntry;  // box entry; in a hit list, the impact
    VECTOR3D m_vExit;
    VECTOR3D m_vNormal;
    float m_fDistanceSquared;
    uintptr_t m_Target;  // layer index or Object pointer
    int32_t m_iKind;

    int Layer() const { return static_cast<int>(m_Target); }
    Object* GetObject() const { return reinterpret_cast<Object*>(m_Target); }
};

using LayerGraphList = DynamicArrayND<LayerGraph, 8>;

// One boundary of the grid-walk terrain test.
struct LayerIntersection {
    int32_t m_iLayer;
    float m_fPercent;
    VECTOR3D m_vPoint;
};
using LayerIntersectionList = DynamicArray<LayerIntersection, 2>;

class LineOfSight {
public:
    // Query flags.
    static constexpr unsigned int kRevertFilter = 0x1;
    static constexpr unsigned int kNoWater = 0x2;
    static constexpr unsigned int kNearestLayer = 0x4;
    static constexpr unsigned int kCullBoxes = 0x8;
    static constexpr unsigned int kSkipStartInside = 0x10;
    static constexpr unsigned int kUnused = 0x20;
    static constexpr unsigned int kFade = 0x40;
    static constexpr unsigned int kNormals = 0x80;
    static constexpr unsigned int kSight = 0x100;

    static constexpr unsigned int kInvisibleStaticObject = InvisibleStaticObjectDef::kClassId;

    static bool IntersectRayLandscape(int layer, const VECTOR3D& start, const VECTOR3D& delta,
                                      VECTOR3D* impact, int* hitLayer, unsigned int flags,
                                      LayerGraphList* hits, float tolerance);
    static bool IntersectRayLandscapeObj(int layer, const VECTOR3D& start, const VECTOR3D& delta,
                                         Object*& hitObject, VECTOR3D* impact, int* hitLayer,
                                         unsigned int flags, LayerGraphList* hits, float tolerance,
                                         const VECTOR3D& eyePoint, float fadeDistance);
    static void BuildRayLandscapeList(int layer, const VECTOR3D& start, const VECTOR3D& end,
                                      LayerGraphList& list, unsigned int flags, float grow);
    static LayerGraph* ResolveLayerGraphImpactPoints(const VECTOR3D& start, const VECTOR3D& delta, int first,
                                                     float bestDistanceSquared, VECTOR3D* impact,
                                                     LayerGraphList& candidates, unsigned int flags,
                                                     LayerGraphList* hits, float tolerance);
    static bool ShootRay(int layer, const VECTOR3D& start, const VECTOR3D& delta, SimpleFrame& frame,
                         Object*& hitObject, bool refine, int* polygonResult, int* hitLayer, int* spare,
                         unsigned int flags);
    static int FindLinePolyIntersection(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                        SimpleFrame& frame, float tolerance, bool* flag, VECTOR3D* vector);

    // ---- Visibility ----
    static bool IsPointVisible(int layer, const VECTOR3D& eye, const VECTOR3D& target,
                               const VECTOR3D& viewDirection, float cosineLimit, unsigned int flags,
                               float tolerance);
    static bool IsPointVisibleThroughTerrain(int layer, const VECTOR3D& eye, const VECTOR3D& delta,
                                             const VECTOR3D& step, unsigned int flags,
                                             LayerIntersectionList* list, bool noRetreat);
    static bool CheckNewPointForVisibility(int layer, const VECTOR3D& eye, const VECTOR3D& step,
                                           VECTOR3D point, float slope, float inverseDelta, float deltaY,
                                           bool xBoundary, bool nearestMode, LayerIntersectionList* list,
                                           bool noRetreat, bool* goOn);
    static bool DivisionLineCollide(int layer, const VECTOR3D& eye, const VECTOR3D& point, float slope,
                                    float inverseDelta, float deltaY, bool xBoundary, VECTOR3D* crossing);
    static bool DoesLineIntersectLandElem(int layer, int elementX, int elementZ, const VECTOR3D& start,
                                          const VECTOR3D& delta, VECTOR3D* normal, VECTOR3D* impact,
                                          unsigned int flags);

    // The objects faded out of the camera's way and brought back once they leave it.
    class AlphaObjectHandler {
    public:
        struct Entry {
            ObjectLink m_Object;
            float m_fStoredAlpha = 0.0f;
            float m_fTimer = 0.0f;
        };

        AlphaObjectHandler() = default;
        AlphaObjectHandler(const AlphaObjectHandler&) = delete;
        AlphaObjectHandler& operator=(const AlphaObjectHandler&) = delete;
        ~AlphaObjectHandler();

        void Update();
        void Destroy();
        void RemoveObject(int index);
        // Fades one occluder that stands `fraction` of the fade distance from the eye.
        void Fade(Object* object, float fraction);

        int Count() const { return m_iCount; }
        int Capacity() const { return m_iCapacity; }
        Entry& Get(int i) { return m_pEntries[i]; }

    private:
        Entry* m_pEntries = nullptr;
        int m_iCapacity = 0;
        int m_iCount = 0;
    };

    static AlphaObjectHandler AlphaObjs;
};

// Appends the box's part of the segment to the list (nearest-first sorting is the caller's).
LayerGraph* IntersectInsert(const AlignedBoundingBox& box, const VECTOR3D& start, const VECTOR3D& end,
                            LayerGraphList& list);
int CompareLayerGraph(const void* a, const void* b);

// The ordered hits of one query, nearest first, each with its impact in the entry field.
class LOSList {
public:
    LOSList(int layer, const VECTOR3D& start, const VECTOR3D& delta, VECTOR3D* impact, int* hitLayer,
            unsigned int flags, float tolerance);
    LOSList(const LOSList&) = delete;
    LOSList& operator=(const LOSList&) = delete;
    ~LOSList() = default;
    bool GetEntry(LayerGraph*& entry, int index);
    int Count() const { return m_daHits.Count(); }

private:
    LayerGraphList m_daHits;
};

class LOSListObj {
public:
    LOSListObj(int layer, const VECTOR3D& start, const VECTOR3D& delta, Object*& hitObject, VECTOR3D* impact,
               int* hitLayer, unsigned int flags, float tolerance);
    LOSListObj(const LOSListObj&) = delete;
    LOSListObj& operator=(const LOSListObj&) = delete;
    ~LOSListObj() = default;
    bool GetEntry(const LayerGraph*& entry, int index);
    int Count() const { return m_daHits.Count(); }

private:
    LayerGraphList m_daHits;
};

LayerIntersection* AddIntersection(LayerIntersectionList* list, int layer, const VECTOR3D& point);
int ClosestIntersectionIndex(LayerIntersectionList* list);
