// CollideUtils (g_CollideUtils, reached through g_pCollideUtils): stateless geometric tests and small
// mesh builders shared by the collider, model walking and game code. Four-cornered polygons are
// split into (A, B, C) and (C, D, A) where an operation works on triangles. With an object the
// corners are in its model space and go to world space through its frame.
#pragma once

#include <cstdint>

#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Plane.h"
#include "Engine/Math/VECTOR3D.h"

class Object;
class StaticModel;
struct POLYGON;

// A bare mesh record made here and owned by the caller: vertices, polygons and their counts. A
// mesh made from a polygon list shares its source model's vertices (ownVertices false).
struct CollideMesh {
    int numVertices = 0;
    int numPolygons = 0;
    VECTOR3D* vertices = nullptr;
    POLYGON* polygons = nullptr;
    bool ownVertices = true;
};

// The outcome of one sphere against one polygon.
enum SpherePolyResult : int {
    eSpherePolyUndecided = -1,
    eSpherePolyOffPlane = 0,
    eSpherePolyPlaneOnly = 1,
    eSpherePolyCorner = 2,
    eSpherePolyFace = 3,
    eSpherePolyEdge = 4,
};

class CollideUtils {
public:
    CollideUtils() = default;
    CollideUtils(const CollideUtils&) = delete;
    CollideUtils& operator=(const CollideUtils&) = delete;

    // ---- The operations the game library calls, in slot order ----
    // A new mesh of the box's 8 corners and 6 four-cornered faces; the caller frees it with
    // FreeModel.
    virtual CollideMesh* CreateModelFromBoundingBox(const BoundingBox* box);
    // A new mesh sharing the source's vertices, holding the listed polygons of the source.
    virtual CollideMesh* CreateModelFromPolyList(const uint32_t* list, int count, StaticModel* source);
    virtual int LineIntersectionXZ(const VECTOR3D& p1, const VECTOR3D& p2, const VECTOR3D& q1,
                                   const VECTOR3D& q2, VECTOR3D* point, float* t);
    virtual int LinePolyIntersection(const VECTOR3D& start, const VECTOR3D& delta, const VECTOR3D& a,
                                     const VECTOR3D& b, const VECTOR3D& c, const VECTOR3D& d,
                                     VECTOR3D* normal, bool quad, VECTOR3D* hit);
    virtual float PointToLineSegmentDistance(const VECTOR3D& s, const VECTOR3D& e, const VECTOR3D& p,
                                             VECTOR3D* closest, float* t, VECTOR3D* offset);

    // ---- Engine side ----
    bool IsPointInProjectionOfPoly1(const VECTOR3D& point, VECTOR3D* a, VECTOR3D* b, VECTOR3D* c, VECTOR3D* d,
                                    const VECTOR3D& direction, Object* object, bool quad, bool eitherWinding);
    bool IsPointInProjectionOfPoly2(const VECTOR3D& point, const VECTOR3D* a, const VECTOR3D* b,
                                    const VECTOR3D* c, const VECTOR3D* d, const VECTOR3D& direction,
                                    Object* object, bool quad, float tolerance);
    void FillMeshPointersWithBoundingBox(const BoundingBox* box, VECTOR3D* vertices, POLYGON* polygons);
    CollideMesh* CreateTangentPolyModelFromBoundingSphere(const BoundingSphere* sphere,
                                                          const BoundingSphere* other);
    float NormalPenetrationDistance(const VECTOR3D& normal, const VECTOR3D& point, const VECTOR3D& planePoint,
                                    Object* object);
    int ClosestVertex(Object* object, const VECTOR3D& point, VECTOR3D* vertex);
    float DistanceBetweenLineSegments(const VECTOR3D& a0, const VECTOR3D& a1, const VECTOR3D& b0,
                                      const VECTOR3D& b1);
    bool LineSphereIntersection(const VECTOR3D& start, const VECTOR3D& delta, const VECTOR3D& centre,
                                float radius, int& count, VECTOR3D* points);
    bool SpherePolyIntersection(const BoundingSphere& sphere, const VECTOR3D* corners, bool quad,
                                Plane* plane, SpherePolyResult* result);
    int MinQuad(float x1, float y1, float x2, float y2, float x3, float y3, float* x, float* y);
    int ParabolaExtreme(float x1, float y1, float x2, float y2, float x3, float y3, float* x, float* y);

    // Frees a mesh made here: its own arrays, then the record.
    static void FreeModel(CollideMesh* mesh);
};

extern CollideUtils g_CollideUtils;
extern CollideUtils* g_pCollideUtils;
