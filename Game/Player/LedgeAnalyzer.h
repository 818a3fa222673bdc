// LedgeAnalyzer: finds the edges of a ledge object's top faces that the airborne hero can hang
// from, and holds the hanging hero on them. An object's edges are derived once from the collision
// boxes of its model and cached (ten objects at most, in model space); each check asks whether the
// hands crossed an edge's height during the last step, and the Grab Ledge state asks where to put
// the hanging hero and onto which neighbouring edge a sideways move carries it.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class DataResource;
class Frame;
class Object;
struct POLYGON;

// One edge, 40 bytes, written unchanged into saves.
struct GrabbableEdge {
    int32_t m_iVertex0 = 0;
    int32_t m_iVertex1 = 0;
    int32_t m_iPrevEdge = -1;
    int32_t m_iNextEdge = -1;
    VECTOR3D m_vPoint0;
    VECTOR3D m_vPoint1;

    void Set(int first, int second, const VECTOR3D& start, const VECTOR3D& end) {
        m_iVertex0 = first;
        m_iVertex1 = second;
        m_vPoint0 = start;
        m_vPoint1 = end;
    }
};
static_assert(sizeof(GrabbableEdge) == 40, "an edge is saved as 40 bytes");

struct ActiveLedge {
    int m_iEdge = -1;
    ObjectLink m_olObject;

    void Reset() {
        m_iEdge = -1;
        m_olObject.ReleaseObject();
    }
    int Save(DataResource* r);
    int Load(DataResource* r);
};

struct GrabbableEdgeList {
    ObjectLink m_olObject;
    DynamicArray<GrabbableEdge, 5> m_daEdges;

    void ComputeEdgeConnectivity();
};

class GrabbableEdgeCache {
public:
    static constexpr int kMaxLists = 10;

    ~GrabbableEdgeCache() { Clear(); }
    GrabbableEdgeList* GetEdgeList(Object* object);
    GrabbableEdge* GetEdge(Object* object, int index);
    void AddNewEdge(Object* object, const GrabbableEdge& edge);
    // A new empty list for the object at the end (the oldest goes when there would be eleven).
    GrabbableEdgeList* AddList(Object* object, bool evict);
    int Save(DataResource* r, Object* object);
    int Load(DataResource* r, Object* object);
    int NumLists() const { return m_daLists.Count(); }
    GrabbableEdgeList* GetList(int i) { return m_daLists[i]; }
    void Clear();

private:
    DynamicArray<GrabbableEdgeList*, 8> m_daLists;
};

class LedgeAnalyzer {
public:
    static constexpr float kDefaultWalkableSlope = 0.76604f;

    LedgeAnalyzer() = default;
    LedgeAnalyzer(const LedgeAnalyzer&) = delete;
    LedgeAnalyzer& operator=(const LedgeAnalyzer&) = delete;

    void Setup(float walkableSlope, float hangHeightOffset, float hangDistance);
    // Whether `mover`, which moved by `motion` over the last step, reaches an edge of `ledge`;
    // the active ledge then names it.
    bool CheckForGrabLedge(Object* ledge, Object* mover, const VECTOR3D& motion);
    // Puts the frame where the mover hangs from the active edge: `s` along it (0 start, 1 end),
    // or, below 0, from where the mover is, carried onto a connected edge past an end. False when
    // there is no active edge or the mover ran off an end with nothing connected.
    bool AdjustPositionToMatchLedge(Object* mover, Frame& frame, float s);
    bool IsCurrentLedgeHoistable();
    int Save(DataResource* r);
    int Load(DataResource* r);

    Object* GetActiveLedgeObject() { return m_ActiveLedge.m_olObject.GetObject(); }
    int GetActiveEdge() const { return m_ActiveLedge.m_iEdge; }
    GrabbableEdgeCache& GetEdgeCache() { return m_EdgeCache; }
    float GetHandHeight() const { return m_rHandHeight; }
    float GetHangDistance() const { return m_rHangDistance; }
    float GetHangHeightOffset() const { return m_rHangHeightOffset; }
    float GetWalkableSlope() const { return m_rWalkableSlope; }

    void AddGrabbableEdgesFromBoundingBox(Object* ledge, int node);
    int AddEdgesToCacheFromPolygon(Object* ledge, int node, VECTOR3D* vertices, POLYGON* polygon, int base);
    bool IsEdgeGrabbable(GrabbableEdge* edge, Object* ledge, Object* mover);

private:
    void RecordMover(Object* ledge, Object* mover);

    int m_iVertexBase = 0;
    float m_rWalkableSlope = kDefaultWalkableSlope;
    float m_rHangHeightOffset = 1230.0f;
    float m_rHandHeight = 0.0f;
    float m_rHangDistance = 280.0f;
    VECTOR3D m_vMoverOffset;
    VECTOR3D m_vMoverMotion;
    VECTOR3D m_vMoverFacing;
    ActiveLedge m_ActiveLedge;
    GrabbableEdgeCache m_EdgeCache;
};
