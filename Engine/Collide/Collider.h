// Collider and ModelWalking: the per-mover objects the collision service hands out.
//
// A Collider moves one mover: it is bound to an invisible collider object whose model's leaf
// bounding spheres are the mover's shape, gathers a polygon soup from the objects the sweep touched
// and from the landscape around it, sweeps the spheres through that soup in quantized steps,
// slides along what they hit, and picks the walkable floor under the foot sphere. Soup vertices
// and sphere offsets are relative to the collider object's position when the soup was gathered.
//
// ModelWalking keeps a host standing on a polygon of another object's model and follows that
// object's motion and turning, handing over to neighbouring polygons as the foot moves.
#pragma once

#include <cstdint>

#include "Engine/Collide/Collision.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/Plane.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class DataResource;
class Model;
class Object;
class StaticModel;
struct CollideMesh;
struct BTreeBoxNode;
struct POLYGON;

using BoundingBoxPolyList = BTreeBoxNode;

// ---- Model walking ----------------------------------------------------------------------------

struct ModelWalkingArgs {
    Object* m_pObject = nullptr;
    int m_bQuad = 0;
    int m_bSlidingAllowed = 0;
    int m_iPolygon = -1;
    int m_iFootNode = -1;
    VECTOR3D m_avCorners[4];
};

class ModelWalking final {
public:
    ModelWalking(Object* host, float walkableSlope, float slideableSlope);
    ModelWalking(const ModelWalking&) = delete;
    ModelWalking& operator=(const ModelWalking&) = delete;

    // ---- Virtual operations, in slot order ----
    virtual void StartWalk(const ModelWalkingArgs* args);
    virtual void EndWalk();
    virtual void CalculateModelVelocities();
    virtual float Update();
    virtual void SetCeilingWalking(bool on);

    bool IsActive() { return GetObject() != nullptr; }
    Object* GetObject() { return m_WalkedObject.GetObject(); }
    float GetHeight() const { return m_fHeight; }
    float GetWalkablePolySlope() const { return m_fWalkablePolySlope; }
    float GetSlideablePolySlope() const { return m_fSlideablePolySlope; }
    float GetDeltaAngle() const { return m_fDeltaAngle; }
    const VECTOR3D& GetNormal() const { return m_vNormal; }
    const VECTOR3D& GetDeltaPosition() const { return m_vDeltaPosition; }
    ModelWalkingArgs* GetModelWalkingArgs() { return &m_Args; }
    VECTOR3D GetUpVector() const { return m_bCeilingWalking ? -VECTOR3D::vUnitAxisY : VECTOR3D::vUnitAxisY; }
    void SetHostObject(Object* host) { m_HostObject = host; }
    float GetAngle() const { return m_fAngle; }
    const VECTOR3D& GetLastPosition() const { return m_vLastPosition; }

    int Save(DataResource* res) { return m_WalkedObject.Save(res); }
    int Load(DataResource* res) { return m_WalkedObject.Load(res); }

    void GetFootSphere(BoundingSphere* out);
    static float PolyHeight(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, Object* object,
                            VECTOR3D point, VECTOR3D* normal);
    static float PolygonExtent(VECTOR3D* a, VECTOR3D* b, VECTOR3D* c, VECTOR3D* d);
    static float VerticalPolygonExtent(float cosine, VECTOR3D* a, VECTOR3D* b, VECTOR3D* c, VECTOR3D* d);
    static bool CanPolyBeWalkedOn(float cosine, VECTOR3D* a, VECTOR3D* b, VECTOR3D* c, VECTOR3D* d,
                                  const Object* object, bool slidingAllowed, float walkable, float slideable,
                                  bool worldOriented);
    bool IsPointInProjectionOfAdjacentPoly(Object* walked, const VECTOR3D& point);

    float m_fHeight = 0.0f;
    float m_fAngle = 0.0f;
    float m_fWalkablePolySlope;
    float m_fSlideablePolySlope;
    float m_fDeltaAngle = 0.0f;
    VECTOR3D m_vDeltaPosition;
    VECTOR3D m_vNormal = VECTOR3D::vUnitAxisY;
    VECTOR3D m_vLastPosition;
    ObjectLink m_WalkedObject;
    ObjectLink m_HostObject;
    ModelWalkingArgs m_Args;
    int m_bCeilingWalking = 0;
};

// ---- Collider records ---------------------------------------------------------------------------

enum SlopeRejectType : int {
    eSlopeRejectNone = 0,
    eSlopeRejectWalkable = 1,
    eSlopeRejectSlideable = 2,
};

// A contact normal of the current pass; copies (m_bCopy) are adjusted against the previous floor.
struct SphereContactNormal {
    uint32_t m_bLandscape;
    VECTOR3D m_vNormal;
    int m_bCopy;
    int m_bWeighted;
};

struct SphereCollision {
    int m_iSoupIndex;
    float m_fDistance;
    int m_eKind;
};

struct LeafSphereEntry {
    LeafSphereEntry() = default;
    LeafSphereEntry(const LeafSphereEntry&) = default;
    LeafSphereEntry& operator=(const LeafSphereEntry&) = default;
    SphereCollision* GetCollision(int soupIndex);

    int m_bEnabled = 1;
    int m_iNode = 0;
    float m_fRadius = 0.0f;
    VECTOR3D m_vOffset;
    DynamicArrayND<SphereContactNormal, 12> m_daContactNormals;
    DynamicArrayND<int, 20> m_daSoupIndices;
    DynamicArrayND<SphereCollision, 9> m_daCollisions;
};

struct PolySoupEntry {
    static constexpr uint32_t kQuad = 1;
    static constexpr uint32_t kWalkableObject = 2;
    static constexpr uint32_t kPlaneComputed = 4;
    static constexpr uint32_t kLandscape = 8;

    // The plane through the third, second and first vertex, computed once.
    const Plane& GetPlane();

    uint32_t m_dwFlags;
    int m_iSourcePolygon;
    VECTOR3D m_avVertices[4];
    Plane m_Plane;
    Object* m_pSourceObject;
};

struct CollideResponseSphere {
    int m_iOwnNode;
    int m_iOtherNode;
    BoundingBoxPolyList* m_pPolyList;
};

struct CollideResponsePolygon {
    uint32_t m_bQuad;
    int m_iSourcePolygon;
    VECTOR3D m_vNormal;
    VECTOR3D m_avVertices[4];
};

struct CollideResponseModel {
    CollideResponseModel() = default;
    CollideResponseModel(const CollideResponseModel& other) { *this = other; }
    CollideResponseModel& operator=(const CollideResponseModel& other);
    ~CollideResponseModel();

    int m_iType = 0;
    int m_iNode = 0;
    VECTOR3D m_vPosition;
    // The object's orientation when the polygons were made: they are turned with it, so a model
    // of an object that has turned since (a turning platform) is made again.
    float m_afRotation[3][3] = {};
    DynamicArrayND<int, 4> m_daSphereRecords;
    DynamicArrayND<CollideResponsePolygon, 4> m_daPolygons;
    CollideMesh* m_pSourceMesh = nullptr;
    BoundingBoxPolyList* m_pBoxNode = nullptr;
    Object* m_pObject = nullptr;
};

struct LayerGridEntry {
    int m_bFirst;
    int m_bSecond;
    int m_iFirst;
    int m_iSecond;
};

struct LandGridLayer {
    int m_iLayer;
    DynamicArrayND<LayerGridEntry, 9> m_daCells;
};

// ---- Collider ------------------------------------------------------------------------------------

class Collider final {
public:
    // Flag word.
    static constexpr uint32_t kBlocked = 1;
    static constexpr uint32_t kSlidingAllowed = 4;
    static constexpr uint32_t kHorizontalResponse = 8;
    static constexpr uint32_t kOverFloor = 16;
    static constexpr uint32_t kFootHeightPending = 32;
    static constexpr uint32_t kCannotWalk = 64;
    static constexpr uint32_t kUseBetweenLayersAbove = 128;
    static constexpr uint32_t kDrawSpheres = 256;
    static constexpr uint32_t kModelPending = 512;
    static constexpr uint32_t kOnModel = 1024;

    static constexpr float kStepLength = 20.0f;
    // Motions beyond this many steps a frame are cut to it, so a resolution stays bounded.
    static constexpr int kMaxSteps = 4096;

    Collider();
    Collider(const Collider&) = delete;
    Collider& operator=(const Collider&) = delete;
    ~Collider();

    // ---- Virtual operations, in slot order ----
    virtual void PreCollisionDetection(const VECTOR3D& pos, int layer, ModelWalking* walker);
    virtual void PostCollisionDetection();
    virtual void ResolveCollisionsAgainAtNewPosition(Object* mover);
    virtual void SetColliderObject(Object* obj, bool unused);
    virtual void SetColliderObjectPosition(const VECTOR3D& pos);
    virtual void SetFloorNorm(const VECTOR3D& norm, bool remember);
    virtual bool AddToPolySoup(Object* other, SPHERELIST* pairs);
    virtual void ResolveCollisions(VECTOR3D& correction, Object* mover);
    virtual void Add2DConvexHullToSoup(const VECTOR3D* outline, int count, float centreY, float height);
    virtual void EnableAllSpheres();
    virtual bool IsSphereEnabled(int node);
    virtual float GetLargestSphereRadius() const;
    virtual void AddLandscapeToPolySoup(SlopeRejectType reject, int layer);
    virtual void SetCeilingWalking(bool on);

    // ---- Settings and accessors ----
    void SetFootNode(int node) { m_iFootNode = node; }
    int GetFootNode() const { return m_iFootNode; }
    void SetFootNodeHeight(float h) {
        m_fFootNodeHeight = h;
        m_dwFlags |= kFootHeightPending;
    }
    bool UseFootNodeHeight() const { return (m_dwFlags & kFootHeightPending) != 0; }
    void SetSlidingAllowed(bool on) { SetFlag(kSlidingAllowed, on); }
    void SetCannotWalk(bool on) { SetFlag(kCannotWalk, on); }
    void SetHorizontalResponse(bool on) { SetFlag(kHorizontalResponse, on); }
    void SetUseBetweenLayersAbove(bool on) { SetFlag(kUseBetweenLayersAbove, on); }
    void SetDrawSpheres(bool on) { SetFlag(kDrawSpheres, on); }
    bool IsOverFloor() const { return (m_dwFlags & kOverFloor) != 0; }
    bool IsModelPending() const { return (m_dwFlags & kModelPending) != 0; }
    uint32_t GetFlags() const { return m_dwFlags; }
    void SetWalkablePolySlope(float f) { m_fWalkablePolySlope = f; }
    float GetWalkablePolySlope() const { return m_fWalkablePolySlope; }
    void SetSlideablePolySlope(float f) { m_fSlideablePolySlope = f; }
    float GetSlideablePolySlope() const { return m_fSlideablePolySlope; }
    void UpdateLastPosition(const VECTOR3D& v) { m_vLastPosition = v; }
    const VECTOR3D& GetLastPosition() const { return m_vLastPosition; }
    VECTOR3D& GetVelocity() { return m_vVelocity; }
    void AddToVelocity(const VECTOR3D& v) { m_vVelocity += v; }
    VECTOR3D GetNetVelocity() const { return m_vVelocity + m_vLastCorrection; }
    const VECTOR3D& GetFloorNorm() const { return m_vFloorNorm; }
    const VECTOR3D& GetPrevFloorNorm() const { return m_vPrevFloorNorm; }
    const VECTOR3D& GetFloorChangePosition() const { return m_vFloorChangePosition; }
    VECTOR3D GetUpVector() const { return m_bCeilingWalking ? -VECTOR3D::vUnitAxisY : VECTOR3D::vUnitAxisY; }
    Object* GetFloorObject() { return m_pFloorObject; }
    ModelWalkingArgs* GetModelWalkingArguments() { return &m_ModelWalkingArgs; }
    bool IsColliderObjectSet() { return m_ColliderObject.GetObject() != nullptr; }
    Object* GetColliderObject() { return m_ColliderObject.GetObject(); }
    void ClearPolySoup() { m_daPolySoup.Empty(); }
    int GetPolySoupSize() const { return m_daPolySoup.Count(); }
    PolySoupEntry& GetPolySoupEntry(int i) { return m_daPolySoup[i]; }
    void ClearPolySoupIndices();
    void ClearLandGrid();
    int GetLeafNodeIndexFromNode(int node) const;
    LeafSphereEntry* GetFootSphereEntry();
    int GetNumLeafSpheres() const { return m_daLeafSpheres.Count(); }
    LeafSphereEntry& GetLeafSphere(int i) { return m_daLeafSpheres[i]; }
    void EnableSphere(int node);
    void DisableSphere(int node);
    int FractionToQuantizedStep(float f) const { return static_cast<int>(f * static_cast<float>(m_nSteps)); }
    float StepToFraction(int s) const { return static_cast<float>(s) / static_cast<float>(m_nSteps); }
    int GetNumSteps() const { return m_nSteps; }
    int GetIteration() const { return m_nIteration; }
    int GetMaxIterations() const { return m_nMaxIterations; }
    int GetModelCacheSize() const { return m_daModelCache.Count(); }
    const CollideResponseModel& GetCachedModel(int i) const { return m_daModelCache[i]; }
    int GetWalkablePolyCount() const { return m_daWalkablePolys.Count(); }
    int GetWalkablePoly(int i) const { return m_daWalkablePolys[i]; }
    const VECTOR3D& GetCorrection() const { return m_vCorrection; }
    float GetLowestSphereBottom() const { return m_fLowestSphereBottom; }
    float GetHighestSphereTop() const { return m_fHighestSphereTop; }
    float GetRootRadius() const { return m_fRootRadius; }
    SlopeRejectType GetSlopeRejectType() const { return m_eSlopeRejectType; }
    void SetSlopeRejectType(SlopeRejectType t) { m_eSlopeRejectType = t; }
    int GetLandGridCount() const { return m_daLandGrid.Count(); }

    int Save(DataResource* res);
    int Load(DataResource* res);

    // ---- Set-up ----
    void EnlargeBoundingSpheres(float extra, bool updateOffsets);
    void DrawSpheres(PackedColor colour);
    void AddDebugModelString(Object* obj);

    // ---- Soup from objects ----
    int AddWorldPolyToSoup(bool quad, VECTOR3D* verts, LeafSphereEntry* sphere, bool flip);
    void AddWorldBoxToSoup(const BoundingBox& box);
    void CreateModelFromBoundingNodeGeometry(int record, CollideResponseModel* model,
                                             CollideResponseSphere* sphere, BoundingBoxPolyList* boxNode,
                                             Object* other);
    bool TransformPolygon(int index, POLYGON* polys, VECTOR3D* verts, CollideResponseModel* model,
                          Object* other, CollideResponsePolygon* out);
    void DeletePolySoupEntry(int soupIndex);

    // ---- Soup from the landscape ----
    void AddLayerToPolySoup(int layer, int ex, int ez);
    void AddLandElementToPolySoup(LeafSphereEntry* sphere, int layer, int cell, int lx, int lz);
    void AddLandPolyToPolySoup(VECTOR3D* verts, LeafSphereEntry* sphere, bool flip, bool first,
                               LayerGridEntry* cell);
    void AddLandGridEntry(int layer, int cell, LayerGridEntry& entry);
    LayerGridEntry* GetLandGridEntry(int layer, int cell);
    void GenerateWallsFromLandWedges();
    bool DoPolysShareEdge(PolySoupEntry* a, PolySoupEntry* b, float tolerance, VECTOR3D* edge,
                          VECTOR3D* offset);
    void BuildFakeWallPoly(VECTOR3D* edge, const VECTOR3D& offset);

    // ---- Resolution ----
    bool FindFirstIntersection();
    int SearchForFirstCollision();
    bool MultiSpherePolyIntersect(int step);
    int SingleSpherePolyIntersect(int sphere, const VECTOR3D& offset, bool& edgeContact, bool secondPass);
    int ResolvePolyCollisions(int step);
    void AdjustNormalForFloorSlope(VECTOR3D& normal, bool landscape, bool footSphere, bool previousFloor);

    // ---- Walkable and slideable polygons ----
    bool IsWalkablePolyRejected(float normalY) const;
    bool DoesFootSphereRejectSlideablePoly(int soupIndex);
    void AddSoupIndexToWalkablePolyList(int soupIndex);
    bool FindBestWalkablePoly();
    void SetTheWalkablePoly(const PolySoupEntry* poly);

private:
    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    // The collider object's bounding nodes: count, per node first child (0 leaf), centre, radius.
    struct NodeView;
    bool GetNodes(Object* obj, NodeView& view, bool wait);
    void MoveColliderObject(const VECTOR3D& pos);
    void FreeLeafSpheres();
    void FreeModelCache();

    uint32_t m_dwFlags = 0;
    SlopeRejectType m_eSlopeRejectType = eSlopeRejectNone;
    int m_iFootNode = -1;
    int m_nSteps = 1;
    int m_nMaxIterations = -1;
    int m_nIteration = 0;
    int m_nLandGridWidth = 3;
    int m_nLandGridCells = 9;
    float m_fLowestSphereBottom = 0.0f;
    float m_fHighestSphereTop = 0.0f;
    float m_fLargestLeafRadius = 0.0f;
    float m_fFrameMotionLength = 0.0f;
    float m_fRemainingLength = 0.0f;
    float m_fStepLength = kStepLength;
    float m_fRootRadius = 0.0f;
    float m_fWalkablePolySlope = 0.76604f;
    float m_fSlideablePolySlope = 0.4f;
    float m_fFootNodeHeight = 0.0f;
    VECTOR3D m_vVelocity;
    VECTOR3D m_vRemainingMotion;
    VECTOR3D m_vStepMotion;
    VECTOR3D m_vCorrection;
    VECTOR3D m_vLastPosition;
    VECTOR3D m_vFloorNorm = VECTOR3D::vUnitAxisY;
    VECTOR3D m_vPrevFloorNorm = VECTOR3D::vUnitAxisY;
    VECTOR3D m_vFloorChangePosition;
    VECTOR3D m_vLastCorrection;
    ObjectLink m_ColliderObject;
    DynamicArray<LeafSphereEntry, 5> m_daLeafSpheres;
    DynamicArrayND<PolySoupEntry, 4> m_daPolySoup;
    DynamicArray<LandGridLayer, 8> m_daLandGrid;
    DynamicArrayND<int, 20> m_daWalkablePolys;
    DynamicArray<CollideResponseModel, 4> m_daModelCache;
    DynamicArrayND<char*, 4> m_daDebugModelNames;
    ModelWalkingArgs m_ModelWalkingArgs;
    Object* m_pFloorObject = nullptr;
    int m_bCeilingWalking = 0;
    Model* m_pModelRef = nullptr;
};
