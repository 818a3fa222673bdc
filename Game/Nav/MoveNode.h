// MoveNodeObject: a placed node of the level's movement graph. The first node's first run builds
// the whole graph from every node object and its links (square nodes joined by edge corridors),
// then destroys the node objects; from then on the graph is plain data read through the static
// queries below (regions, closest edges, path search) until the level ends.
#pragma once

#include <cstdint>

#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Object;

// Vertical reach of a node and of an edge region.
constexpr float g_rNodeHeight = 4096.0f;

enum EMoveNodeType : int32_t { eMoveNodeFloor = 0, eMoveNodeCeiling = 1 };

// Edge types: by the node types at its two ends.
enum EMoveNodeEdgeType : int32_t {
    eEdgeFloorToFloor = 0,
    eEdgeCeilingToCeiling = 1,
    eEdgeFloorToCeiling = 2,
    eEdgeCeilingToFloor = 3,
};

// An infinite line through two points; its direction is second - first.
class Line3D {
public:
    Line3D() = default;
    Line3D(const VECTOR3D& first, const VECTOR3D& second) : m_vFirst(first), m_vSecond(second) {}
    const VECTOR3D& GetPoint() const { return m_vFirst; }
    const VECTOR3D& GetSecondPoint() const { return m_vSecond; }
    VECTOR3D GetDir() const { return m_vSecond - m_vFirst; }
    float GetDist(const VECTOR3D& p) const;
    // Distance between the two lines; the nearest points are written unless the lines are
    // parallel.
    float GetDistAndNearestPoints(const Line3D& other, VECTOR3D& onThis, VECTOR3D& onOther) const;

private:
    VECTOR3D m_vFirst;
    VECTOR3D m_vSecond;
};

struct MoveNode {
    VECTOR3D m_vPosition;
    float m_fSize;  // side of the square
    float m_fYaw;
    uint32_t m_dwStamp;  // the last depth-first search that reached the node
    int32_t m_iFirstEdge;
    int32_t m_iType;  // EMoveNodeType

    static uint32_t s_dwNextStamp;

    // In the square shrunk by the margin; height is ignored.
    bool Contains(const VECTOR3D& p, float margin) const;
    void DebugDraw(float height, PackedColor colour) const;
};

struct MoveNodeEdge {
    static constexpr int kMaxHullPoints = 8;

    int32_t m_iFrom = 0;
    int32_t m_iTo = 0;
    uint32_t m_dwHull = 0;  // count in bits 24-31, point k's number in bits 3k..3k+2
    int32_t m_iType = 0;    // EMoveNodeEdgeType
    int32_t m_iTransitionEdge1 = -1;
    int32_t m_iTransitionEdge2 = -1;
    VECTOR3D m_vTransitionPoint;
    float m_fWidth = 0.0f;

    static int Compare(const MoveNodeEdge& a, const MoveNodeEdge& b) {
        return a.m_iFrom != b.m_iFrom ? a.m_iFrom - b.m_iFrom : a.m_iTo - b.m_iTo;
    }
    bool operator==(const MoveNodeEdge& o) const { return m_iFrom == o.m_iFrom && m_iTo == o.m_iTo; }
    bool IsSameAs(const MoveNodeEdge& o) const {
        return *this == o || (m_iFrom == o.m_iTo && m_iTo == o.m_iFrom);
    }
    bool IsTransition() const { return m_iType == eEdgeFloorToCeiling || m_iType == eEdgeCeilingToFloor; }
    int InitializeType(int typeFrom, int typeTo);
    BoundingSphere GetBoundingSphere() const;
    float Distance(const VECTOR3D& p) const;
    void DebugDraw(float height, PackedColor colour, bool fill, PackedColor fillColour) const;

    // Regions.
    void InitializeHull();
    int HullCount() const { return static_cast<int>(m_dwHull >> 24); }
    void GeneratePoints(VECTOR3D points[8]) const;
    void GetConvexHull(VECTOR3D* points, int& count) const;
    bool ApproxContains(const VECTOR3D& p, float unused) const;
    bool IsOutOfVerticalRange(const VECTOR3D& p) const;
    bool Contains(const VECTOR3D& p, float margin, bool skipPrefilters) const;
    // Reorders the first count points (room for one more) so that they start with their hull in
    // the x-z plane; count becomes the number of hull points.
    static void FindConvexHull(VECTOR3D* points, int& count);
    static bool IsIn2DProjectionOfConvexPoly(const VECTOR3D& p, float margin, const VECTOR3D* poly, int n);

    // Transitions.
    void InitializeTransitionEdges();
    static void FindHullIntersection(const VECTOR3D* a, int na, const VECTOR3D* b, int nb, VECTOR3D* out,
                                     int& count);
    static void FindEdgeIntersectionPoints(const VECTOR3D* a, int na, const VECTOR3D* b, int nb,
                                           VECTOR3D* out, int& count);
    static void FindEnclosedPoints(const VECTOR3D* a, int na, const VECTOR3D* b, int nb, VECTOR3D* out,
                                   int& count);
    static float FindHullAreaAndCenter(const VECTOR3D* points, int n, VECTOR3D& centre);
};

// The plane geometry of the transition points.
int Intersect2DSegments(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, const VECTOR3D& d,
                        VECTOR3D& p, VECTOR3D& q);
bool InSegment(const VECTOR3D& p, const VECTOR3D& a, const VECTOR3D& b);
float ComputeMaxInscribedCircle(const VECTOR3D* poly, int n, VECTOR3D& centre);
bool GetTriangle(const Line3D& l1, const Line3D& l2, const Line3D& l3, VECTOR3D& t1, VECTOR3D& t2,
                 VECTOR3D& t3);
float GetMaxInscribedCircleForTriangle(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c,
                                       VECTOR3D& centre);
VECTOR3D FindCenterPointBetweenParallelLines(const Line3D& a, const Line3D& b, const VECTOR3D* poly, int n,
                                             float radius);

using PathList = DynamicArrayND<int32_t, 0>;

class MoveNodeObject : public QFLObject {
public:
    using Def = MoveNodeObjectDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit MoveNodeObject(Object* object) : QFLObject(object) {}
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override { return 0; }
    int ReceiveCollision(Param_Collide*) override { return 0; }
    int ReceiveMessage(Param_Message*) override { return 0; }
    int RestoreMethod() const override { return kRestoreAsLevel; }
    int GetID() const { return m_iID; }

    // ---- The graph ----
    static void StartLevel();
    static void ClearNodeGraph();
    static void Update();
    static void DebugDrawNodeGraph();
    static int GetNumNodes() { return daNodes.Count(); }
    static int GetNumEdges() { return daEdges.Count(); }
    static MoveNodeEdge* GetEdge(int i) { return &daEdges[i]; }
    static MoveNode* GetNode(int i) { return &daNodes[i]; }
    static const VECTOR3D& GetPosition(int i) { return daNodes[i].m_vPosition; }
    static float GetNodeHeight() { return g_rNodeHeight; }
    static bool IsTransitionEdge(int i) { return i != -1 && daEdges[i].IsTransition(); }
    static VECTOR3D GetEdgeTransitionPoint(int i) {
        return i == -1 ? VECTOR3D() : daEdges[i].m_vTransitionPoint;
    }
    static float GetEdgeLength(int i);
    static int GetFirstEdge(int node) { return daNodes[node].m_iFirstEdge; }
    static int GetNextEdge(int i, int node) {
        return i + 1 < daEdges.Count() && daEdges[i + 1].m_iFrom == node ? i + 1 : -1;
    }
    static int SearchForFirstEdge(int node);
    static int FindReverseEdge(int i);
    static Object* GetNodeObject(int i);
    static int GetNumNodeObjects() { return daNodeObjects.Count(); }
    // The developer toggles, -1 until first registered.
    static int s_idShowNodeGraphCheat;
    static int s_idUseDepthFirstCheat;

    static void ResetProfiling() {}
    static void GetProfiling() {}

    // The build's steps without node objects: a node, then a link between two nodes (the order of
    // the two does not matter), then the rest of the build. The level's build feeds them from the
    // node objects; tests and tools feed them directly.
    static int AddNode(const VECTOR3D& position, float size, float yaw, int type);
    static void AddLinkedEdge(int a, int b);
    static void CompleteGraph();
    static void InitializeTransitionEdges();

    // ---- Regions ----
    static bool IsInEdgeRegion(int edge, const VECTOR3D& p, float margin, bool skipPrefilters);
    static bool IsInEdgeRegionOfNode(int node, const VECTOR3D& p, float margin, int& edge);
    static bool HasReachedEdgeRegion(int edge, const VECTOR3D& p, float margin, bool skipPrefilters);
    static int FindClosestEdge(const VECTOR3D& p, float margin);
    static int FindClosestNearbyEdge(const VECTOR3D& p, float margin, int current);
    static int FindClosestEdgeGivenNode(const VECTOR3D& p, float margin, int node);
    static int FindNearbyCeilingEdgeGivenFloorEdge(const VECTOR3D& p, int edge);
    static int FindNearbyCeilingEdgeGivenFloorNode(const VECTOR3D& p, int node);
    static int FindNearbyCeilingEdgeGivenCeilingNode(const VECTOR3D& p, int node);
    static bool AreInSameEdgeRegion(int edge, const VECTOR3D& p1, const VECTOR3D& p2, float margin);
    static bool AreInSameEdgeRegionGivenNode(int node, const VECTOR3D& p1, const VECTOR3D& p2, float margin);
    static int GetReverseEdgeIfFarFromStart(int edge, const VECTOR3D& p);
    static void DebugDrawEnclosingRegions(const VECTOR3D& p, PackedColor colour);

    // ---- Path search ----
    static bool FindNodePath(const VECTOR3D& start, const VECTOR3D& goal, int startEdge, int goalEdge,
                             PathList& path, float radius, bool quick, bool canUseFloors, bool canUseCeilings,
                             bool preferFloors, bool preferCeilings);
    static bool AStar(const VECTOR3D& start, const VECTOR3D& goal, int startEdge, int goalEdge,
                      PathList& path, uint32_t stamp, int widthLimit, int depthLimit, bool canUseFloors,
                      bool canUseCeilings, bool preferFloors, bool preferCeilings);
    static bool DepthFirstSimple(int edge, int goalEdge, PathList& path, uint32_t stamp, int widthLimit,
                                 int depth, bool canUseFloors, bool canUseCeilings, bool preferFloors,
                                 bool preferCeilings);
    static bool CheckPathLength(const VECTOR3D& start, Object* target, const PathList& path, float limit);
    static float GetPathLength(const VECTOR3D& start, Object* target, const PathList& path);

private:
    static void AddToList(MoveNodeObject* node);
    static void CreateNodeList();
    static void CreateEdgeList();
    static void RemoveDuplicateEdges();
    static void AutoDuplicateEdges();
    static void SortEdges();
    static void SetFirstEdges();
    static void DestroyObjects();

    static DynamicArray<ObjectLink, 0> daNodeObjects;
    static DynamicArrayND<MoveNode, 0> daNodes;
    static DynamicArrayND<MoveNodeEdge, 0> daEdges;
    static int s_fFirstNodeInitialized;

    int32_t m_iID = 0;
};
