// Collision geometry: point-in-polygon projections, segment, sphere and polygon tests, and the small
// meshes the collider makes of boxes, node polygon lists and tangent squares.
#include "Engine/Collide/CollideUtils.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/Math/Frame.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"

CollideUtils g_CollideUtils;
CollideUtils* g_pCollideUtils = &g_CollideUtils;

namespace {

constexpr float kSmallestNormal = 1.17549435e-38f;

CollideMesh* NewMesh(int vertices, int polygons) {
    auto* m = new CollideMesh();
    m->numVertices = vertices;
    m->numPolygons = polygons;
    m->vertices = vertices > 0 ? new VECTOR3D[static_cast<size_t>(vertices)]() : nullptr;
    m->polygons = polygons > 0 ? new POLYGON[static_cast<size_t>(polygons)]() : nullptr;
    return m;
}

VECTOR3D ToWorld(Object* object, const VECTOR3D& v) {
    if (!object) return v;
    return object->GetFrame().TransformPoint(v);
}

int Sign(float f) { return f > 0.0f ? 1 : (f < 0.0f ? -1 : 0); }

}  // namespace

void CollideUtils::FreeModel(CollideMesh* mesh) {
    if (!mesh) return;
    if (mesh->ownVertices) delete[] mesh->vertices;
    delete[] mesh->polygons;
    delete mesh;
}

// ---- Meshes --------------------------------------------------------------------------------------

void CollideUtils::FillMeshPointersWithBoundingBox(const BoundingBox* box, VECTOR3D* v, POLYGON* p) {
    const VECTOR3D& K = box->corner;
    const VECTOR3D& e0 = box->edge[0];
    const VECTOR3D& e1 = box->edge[1];
    const VECTOR3D& e2 = box->edge[2];
    v[0] = K;
    v[1] = K + e0;
    v[2] = K + e2;
    v[3] = K + e0 + e2;
    v[4] = K + e1;
    v[5] = K + e0 + e1;
    v[6] = K + e1 + e2;
    v[7] = K + e0 + e1 + e2;
    static const uint16_t kFaces[6][4] = {{2, 3, 1, 0}, {4, 6, 2, 0}, {3, 7, 5, 1},
                                          {6, 7, 3, 2}, {1, 5, 4, 0}, {5, 7, 6, 4}};
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 4; ++k) p[i].m_awVertex[k] = kFaces[i][k];
        p[i].m_wMaterial = 0;
        p[i].m_wFlags = POLYGON::kFourVertex;
    }
}

CollideMesh* CollideUtils::CreateModelFromBoundingBox(const BoundingBox* box) {
    CollideMesh* m = NewMesh(8, 6);
    FillMeshPointersWithBoundingBox(box, m->vertices, m->polygons);
    return m;
}

CollideMesh* CollideUtils::CreateModelFromPolyList(const uint32_t* list, int count, StaticModel* source) {
    auto* m = new CollideMesh();
    m->numVertices = source->GetNumVertices();
    m->vertices = source->GetVertices();
    m->ownVertices = false;
    m->numPolygons = count > 0 ? count : 0;
    m->polygons = m->numPolygons > 0 ? new POLYGON[static_cast<size_t>(m->numPolygons)]() : nullptr;
    for (int i = 0; i < m->numPolygons; ++i) {
        const uint32_t k = list[i];
        // An index beyond the source's polygons stays a zeroed polygon, which the collider
        // rejects as degenerate.
        if (k < static_cast<uint32_t>(source->GetNumPolygons())) m->polygons[i] = source->GetPolygons()[k];
    }
    return m;
}

CollideMesh* CollideUtils::CreateTangentPolyModelFromBoundingSphere(const BoundingSphere* sphere,
                                                                    const BoundingSphere* other) {
    VECTOR3D n = other->center - sphere->center;
    n.Normalize();
    const VECTOR3D P = sphere->center + n * sphere->radius;
    Frame f;
    f.FaceDirection(n, true, 2, 1, true, false, false);
    const VECTOR3D a = f.GetAxis(0) * (2.0f * sphere->radius);
    const VECTOR3D b = f.GetAxis(1) * (2.0f * sphere->radius);
    CollideMesh* m = NewMesh(4, 2);
    m->vertices[0] = P - (a + b) * 0.5f;
    m->vertices[1] = m->vertices[0] + a;
    m->vertices[2] = m->vertices[0] + b;
    m->vertices[3] = m->vertices[0] + a + b;
    m->polygons[0].m_awVertex[0] = 1;
    m->polygons[0].m_awVertex[1] = 3;
    m->polygons[0].m_awVertex[2] = 2;
    m->polygons[1].m_awVertex[0] = 0;
    m->polygons[1].m_awVertex[1] = 1;
    m->polygons[1].m_awVertex[2] = 2;
    return m;
}

// ---- Lines ---------------------------------------------------------------------------------------

int CollideUtils::LineIntersectionXZ(const VECTOR3D& p1, const VECTOR3D& p2, const VECTOR3D& q1,
                                     const VECTOR3D& q2, VECTOR3D* point, float* tOut) {
    const float dpx = p2.x - p1.x, dpz = p2.z - p1.z;
    const float dqx = q2.x - q1.x, dqz = q2.z - q1.z;
    const float denom = dpx * dqz - dpz * dqx;
    if (denom == 0.0f) return 0;
    const float t = ((p1.z - q1.z) * dqx - (p1.x - q1.x) * dqz) / denom;
    const float u = ((p1.z - q1.z) * dpx - (p1.x - q1.x) * dpz) / denom;
    if (tOut) *tOut = t;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) return 0;
    if (point) *point = VECTOR3D(p1.x + dpx * t, 0.0f, p1.z + dpz * t);
    return 1;
}

int CollideUtils::LinePolyIntersection(const VECTOR3D& start, const VECTOR3D& delta, const VECTOR3D& a,
                                       const VECTOR3D& b, const VECTOR3D& c, const VECTOR3D& d,
                                       VECTOR3D* normal, bool quad, VECTOR3D* hit) {
    if (delta.Mag2() < kSmallestNormal) return 0;
    VECTOR3D n;
    if (normal) {
        n = *normal;
    } else {
        n = (b - a).Cross(c - a);
        n.Normalize();
    }
    const float denom = n.Dot(delta);
    if (denom != 0.0f) {
        const float t = (n.Dot(a) - n.Dot(start)) / denom;
        if (t >= 0.0f && t <= 1.0f) {
            const VECTOR3D H = start + delta * t;
            if (hit) *hit = H;
            VECTOR3D A = a, B = b, C = c;
            VECTOR3D dir = delta;
            dir.Normalize();
            bool inside = IsPointInProjectionOfPoly1(H, &A, &B, &C, nullptr, dir, nullptr, false, false);
            if (!inside)
                inside = IsPointInProjectionOfPoly1(H, &A, &B, &C, nullptr, -dir, nullptr, false, false);
            if (inside) return 1;
        }
    }
    if (quad) return LinePolyIntersection(start, delta, c, d, a, a, &n, false, hit);
    return 0;
}

float CollideUtils::PointToLineSegmentDistance(const VECTOR3D& s, const VECTOR3D& e, const VECTOR3D& p,
                                               VECTOR3D* closestOut, float* tOut, VECTOR3D* offsetOut) {
    VECTOR3D closest;
    float t = 0.0f;
    if (s.x == e.x && s.y == e.y && s.z == e.z) {
        closest = s;
    } else {
        const VECTOR3D se = s - e;
        t = (s - p).Dot(se) / se.Mag2();
        if (!(t > 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        closest = s + (e - s) * t;
    }
    const VECTOR3D off = closest - p;
    if (closestOut) *closestOut = closest;
    if (tOut) *tOut = t;
    if (offsetOut) *offsetOut = off;
    return off.Mag();
}

// ---- Projections ---------------------------------------------------------------------------------

bool CollideUtils::IsPointInProjectionOfPoly1(const VECTOR3D& point, VECTOR3D* a, VECTOR3D* b, VECTOR3D* c,
                                              VECTOR3D* d, const VECTOR3D& direction, Object* object,
                                              bool quad, bool eitherWinding) {
    VECTOR3D v[4] = {ToWorld(object, *a), ToWorld(object, *b), ToWorld(object, *c),
                     quad && d ? ToWorld(object, *d) : VECTOR3D()};
    const int n = quad && d ? 4 : 3;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const VECTOR3D& cur = v[i];
        const VECTOR3D& next = v[(i + 1) % n];
        const int s = Sign((next - cur).Cross(point - cur).Dot(direction));
        if (!eitherWinding && s > 0) return false;
        sum += s;
    }
    if (!eitherWinding) return true;
    return sum == n || sum == -n;
}

bool CollideUtils::IsPointInProjectionOfPoly2(const VECTOR3D& pointIn, const VECTOR3D* a, const VECTOR3D* b,
                                              const VECTOR3D* c, const VECTOR3D* d, const VECTOR3D& direction,
                                              Object* object, bool quad, float tolerance) {
    if (quad && d) {
        if (IsPointInProjectionOfPoly2(pointIn, c, d, a, nullptr, direction, object, false, tolerance))
            return true;
    }
    VECTOR3D point = pointIn;
    VECTOR3D A = *a, B = *b, C = *c;
    if (object) {
        const Frame& f = object->GetFrame();
        point = point - f.position;
        A = f.RotateVector(A);
        B = f.RotateVector(B);
        C = f.RotateVector(C);
    }
    const VECTOR3D G = (A + B + C) * 0.333333f;
    const VECTOR3D g = G - point;
    const VECTOR3D w = g - direction * direction.Dot(g);
    const float wl = w.Mag();
    if (wl <= tolerance) return true;
    point = point + w * (tolerance / wl);
    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    int iu, iv;
    if (ax > ay && ax > az) {
        iu = 1;
        iv = 2;
    } else if (ay > ax && ay > az) {
        iu = 2;
        iv = 0;
    } else {
        iu = 0;
        iv = 1;
    }
    const VECTOR3D p3 = point - A, b3 = B - A, c3 = C - A;
    const float pu = p3[iu], pv = p3[iv], bu = b3[iu], bv = b3[iv], cu = c3[iu], cv = c3[iv];
    float s, t;
    if (std::fabs(bu) < 1.0f) {
        t = pu / cu;
        if (!(t >= 0.0f && t <= 1.0f)) return false;
        s = (pv - t * cv) / bv;
    } else {
        t = (pv * bu - pu * bv) / (cv * bu - cu * bv);
        if (!(t >= 0.0f && t <= 1.0f)) return false;
        s = (pu - t * cu) / bu;
    }
    return s >= 0.0f && t >= 0.0f && s + t <= 1.0f;
}

// ---- Spheres -------------------------------------------------------------------------------------

bool CollideUtils::LineSphereIntersection(const VECTOR3D& start, const VECTOR3D& delta,
                                          const VECTOR3D& centre, float radius, int& count,
                                          VECTOR3D* points) {
    const VECTOR3D w = start - centre;
    const float a = delta.Mag2();
    const float b = w.Dot(delta);
    const float c = w.Mag2() - radius * radius;
    const float disc = b * b - a * c;
    float ts[2] = {0.0f, 0.0f};
    count = 0;
    if (disc < 0.0f) {
        count = 0;
    } else if (disc == 0.0f) {
        const float t = -b / a;
        if (t >= 0.0f && t <= 1.0f) {
            count = 1;
            ts[0] = t;
        }
    } else {
        const float root = std::sqrt(disc);
        const float t1 = (-b - root) / a, t2 = (-b + root) / a;
        if (t1 > 1.0f) {
            count = 0;
        } else if (t1 >= 0.0f) {
            ts[0] = t1;
            ts[1] = t2;
            count = t2 > 1.0f ? 1 : 2;
        } else if (t2 >= 0.0f) {
            ts[0] = t1;
            count = 1;
        }
    }
    if (points)
        for (int i = 0; i < count; ++i) points[i] = start + delta * ts[i];
    return count > 0;
}

bool CollideUtils::SpherePolyIntersection(const BoundingSphere& sphere, const VECTOR3D* v, bool quad,
                                          Plane* planeIn, SpherePolyResult* resultOut) {
    SpherePolyResult result = eSpherePolyUndecided;
    Plane own;
    const Plane* plane = planeIn;
    if (!plane) {
        own.SetFromThreePoints(v[0], v[1], v[2]);
        plane = &own;
    }
    const float dist = plane->normal.Dot(sphere.center) - plane->d;
    const float r = sphere.radius;
    if (dist > r || dist < -r) {
        if (resultOut) *resultOut = eSpherePolyOffPlane;
        return false;
    }
    VECTOR3D A = v[0], B = v[1], C = v[2], D = quad ? v[3] : VECTOR3D();
    if (IsPointInProjectionOfPoly1(sphere.center, &A, &B, &C, &D, plane->normal, nullptr, quad, true)) {
        if (resultOut) *resultOut = eSpherePolyFace;
        return true;
    }
    const int n = quad ? 4 : 3;
    const float r2 = r * r;
    bool hit = false;
    for (int i = 0; i < n; ++i)
        if ((v[i] - sphere.center).Mag2() <= r2) {
            result = eSpherePolyCorner;
            hit = true;
        }
    if (!hit) {
        for (int i = 0; i < n; ++i) {
            int count = 0;
            if (LineSphereIntersection(v[i], v[(i + 1) % n] - v[i], sphere.center, r, count, nullptr)) {
                result = eSpherePolyEdge;
                hit = true;
            }
        }
    }
    if (result == eSpherePolyUndecided) result = eSpherePolyPlaneOnly;
    if (resultOut) *resultOut = result;
    return hit;
}

// ---- Distances -----------------------------------------------------------------------------------

float CollideUtils::NormalPenetrationDistance(const VECTOR3D& normal, const VECTOR3D& point,
                                              const VECTOR3D& planePoint, Object* object) {
    const VECTOR3D p = ToWorld(object, point);
    return std::fabs(normal.Dot(p - planePoint));
}

int CollideUtils::ClosestVertex(Object* object, const VECTOR3D& point, VECTOR3D* vertex) {
    const Frame& f = object->GetFrame();
    const VECTOR3D local = f.TransformVectorToFrame(point - f.position);
    POLYGON* polys = nullptr;
    VECTOR3D* verts = nullptr;
    int np = 0, nv = 0;
    object->GetMeshPointers(&polys, &np, &verts, &nv, nullptr, false);
    int best = -1;
    float bestD = FLT_MAX;
    for (int i = 0; verts && i < nv; ++i) {
        const float d2 = (verts[i] - local).Mag2();
        if (d2 < bestD) {
            bestD = d2;
            best = i;
        }
    }
    if (best >= 0 && vertex) *vertex = f.TransformPoint(verts[best]);
    object->ReleaseMeshPointers();
    return best;
}

float CollideUtils::DistanceBetweenLineSegments(const VECTOR3D& a0, const VECTOR3D& a1, const VECTOR3D& b0,
                                                const VECTOR3D& b1) {
    VECTOR3D c0, c1;
    float t0 = 0.0f, t1 = 0.0f;
    PointToLineSegmentDistance(b0, b1, a0, &c0, &t0, nullptr);
    PointToLineSegmentDistance(b0, b1, a1, &c1, &t1, nullptr);
    if (t0 == t1) return PointToLineSegmentDistance(a0, a1, c0, nullptr, nullptr, nullptr);
    const float d0 = PointToLineSegmentDistance(a0, a1, c0, nullptr, nullptr, nullptr);
    const float dm = PointToLineSegmentDistance(a0, a1, (c0 + c1) * 0.5f, nullptr, nullptr, nullptr);
    const float d1 = PointToLineSegmentDistance(a0, a1, c1, nullptr, nullptr, nullptr);
    float x = 0.0f, y = 0.0f;
    MinQuad(0.0f, d0 * d0, 0.5f, dm * dm, 1.0f, d1 * d1, &x, &y);
    return std::sqrt(y);
}

int CollideUtils::ParabolaExtreme(float x1, float y1, float x2, float y2, float x3, float y3, float* x,
                                  float* y) {
    *x = 0.0f;
    *y = 0.0f;
    if (x1 == x2 || x1 == x3 || x2 == x3) return 1;
    if (y1 == y2 && y2 == y3) {
        *x = x1;
        *y = y1;
        return 3;
    }
    const float D = (x2 - x3) * y1 - (x1 - x3) * y2 + (x1 - x2) * y3;
    if (D == 0.0f) return 2;
    const float vx = (x1 * x1 * (y3 - y2) + x2 * x2 * (y1 - y3) + x3 * x3 * (y2 - y1)) * 0.5f / D;
    const float num = (vx - x2) * (vx - x3) * (x2 - x3) * y1 - (vx - x1) * (vx - x3) * (x1 - x3) * y2 +
                      (vx - x1) * (vx - x2) * (x1 - x2) * y3;
    *x = vx;
    *y = num / ((x1 - x2) * (x2 - x3) * (x1 - x3));
    return 0;
}

int CollideUtils::MinQuad(float x1, float y1, float x2, float y2, float x3, float y3, float* x, float* y) {
    *x = 0.0f;
    *y = 0.0f;
    if (x1 == x2 || x1 == x3 || x2 == x3) return 0;
    *x = x1;
    *y = y1;
    if (y2 < *y) {
        *x = x2;
        *y = y2;
    }
    if (y3 < *y) {
        *x = x3;
        *y = y3;
    }
    float px = 0.0f, py = 0.0f;
    if (ParabolaExtreme(x1, y1, x2, y2, x3, y3, &px, &py) == 2) return 1;
    const float lo = std::fmin(x1, std::fmin(x2, x3)), hi = std::fmax(x1, std::fmax(x2, x3));
    if (py < *y && px > lo && px < hi) {
        *x = px;
        *y = py;
    }
    return 1;
}
