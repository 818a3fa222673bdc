// Model walking: a host standing on a polygon of another object's model keeps that polygon's height,
// follows the object's motion and turning, and moves to a walkable neighbour sharing an edge when
// its foot leaves the polygon.
#include <cfloat>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/CollideUtils.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kTolerance = 30.0f;

bool NonUniform(const Object* object) {
    if (!object) return false;
    const VECTOR3D& i = object->GetFrame().invLength;
    return !(i.x == i.y && i.y == i.z);
}

// World normal of the polygon (A, B, C) given in the object's model space.
VECTOR3D WorldNormal(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, const Object* object) {
    const Frame& f = object->GetFrame();
    VECTOR3D n;
    if (NonUniform(object)) {
        const VECTOR3D A = f.RotateVector(a), B = f.RotateVector(b), C = f.RotateVector(c);
        n = (C - A).Cross(B - A);
    } else {
        n = f.RotateVector((c - a).Cross(b - a));
    }
    n.Normalize();
    return n;
}

}  // namespace

ModelWalking::ModelWalking(Object* host, float walkableSlope, float slideableSlope)
    : m_fWalkablePolySlope(walkableSlope), m_fSlideablePolySlope(slideableSlope) {
    m_HostObject = host;
}

void ModelWalking::StartWalk(const ModelWalkingArgs* args) {
    bool fresh = true;
    if (Object* current = m_WalkedObject.GetObject()) {
        if (current == args->m_pObject)
            fresh = false;
        else
            EndWalk();
    }
    m_Args = *args;
    m_WalkedObject = args->m_pObject;
    if (fresh) {
        if (Object* w = m_WalkedObject.GetObject()) m_vLastPosition = w->GetPosition();
        m_fAngle = 0.0f;
        m_fDeltaAngle = 0.0f;
        m_vDeltaPosition = VECTOR3D();
    }
    Update();
    if (fresh) CalculateModelVelocities();
}

void ModelWalking::EndWalk() {
    m_WalkedObject.ReleaseObject();
    m_Args.m_iFootNode = -1;
}

void ModelWalking::SetCeilingWalking(bool on) {
    if (static_cast<int>(on) == m_bCeilingWalking) return;
    m_bCeilingWalking = on ? 1 : 0;
    m_vNormal = GetUpVector();
    EndWalk();
}

void ModelWalking::CalculateModelVelocities() {
    Object* w = m_WalkedObject.GetObject();
    if (!w) return;
    const Frame& f = w->GetFrame();
    m_vDeltaPosition = f.position - m_vLastPosition;
    m_vLastPosition = f.position;
    const float fx = f.m[0][2] * f.invLength.z;
    const float fz = f.m[2][2] * f.invLength.z;
    if (fx * fx + fz * fz < kSmallestNormal) {
        m_fDeltaAngle = 0.0f;
        return;
    }
    const float a = std::atan2(fz, fx);
    float d = m_fAngle - a;
    if (d > 3.1415925f)
        d -= 6.283185f;
    else if (d < -3.1415925f)
        d += 6.283185f;
    m_fDeltaAngle = d;
    m_fAngle = a;
}

float ModelWalking::Update() {
    Object* w = m_WalkedObject.GetObject();
    Object* host = m_HostObject.GetObject();
    const float hostY = host ? host->GetPosition().y : 0.0f;
    if (!w ||
        (!w->IsVisible() &&
         !g_Collide.GetFilter().GetGhost(
             g_Templatedb(w->GetTemplateIndex()) ? g_Templatedb(w->GetTemplateIndex())->GetClassId() : 0))) {
        m_WalkedObject.ReleaseObject();
        return hostY;
    }
    BoundingSphere foot;
    foot.center = host ? host->GetPosition() : VECTOR3D();
    GetFootSphere(&foot);
    const VECTOR3D* c = m_Args.m_avCorners;
    const VECTOR3D up = GetUpVector();
    const bool inside = g_CollideUtils.IsPointInProjectionOfPoly2(foot.center, &c[0], &c[1], &c[2],
                                                                  m_Args.m_bQuad ? &c[3] : nullptr, up, w,
                                                                  m_Args.m_bQuad != 0, kTolerance);
    m_fHeight = PolyHeight(c[0], c[1], c[2], w, host ? host->GetPosition() : VECTOR3D(), &m_vNormal);
    if (inside) return m_fHeight;
    if (IsPointInProjectionOfAdjacentPoly(w, foot.center)) return m_fHeight;
    EndWalk();
    return m_fHeight;
}

void ModelWalking::GetFootSphere(BoundingSphere* out) {
    Object* host = m_HostObject.GetObject();
    if (!host) return;
    const int f = m_Args.m_iFootNode;
    const Frame& fr = host->GetFrame();
    if (Actor* actor = host->GetActor()) {
        Character* c = actor->GetCharacter(eIsNotAsync);
        if (c) {
            if (c->IsValid() && f >= 0 && f < c->GetNumBoundingSpheres()) {
                if (!actor->IsCharacterSetUp()) actor->SetUpForCharacter(c);
                const CharacterBoundingSphere& r = c->GetBoundingSphere(f);
                out->center = fr.position + fr.RotateVector(r.centre);
                out->radius = r.radius;
            }
            c->Release(0);
        }
        return;
    }
    if (host->IsModelCached() && f >= 0) {
        const BoundingSphere s = host->GetBoundingSphere(f);
        out->center = fr.position + fr.RotateVector(s.center);
        out->radius = s.radius;
    } else {
        *out = host->GetWorldSpaceBSphere();
    }
}

float ModelWalking::PolyHeight(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, Object* object,
                               VECTOR3D point, VECTOR3D* normal) {
    VECTOR3D n, A;
    if (NonUniform(object)) {
        const Frame& f = object->GetFrame();
        A = f.RotateVector(a);
        const VECTOR3D B = f.RotateVector(b), C = f.RotateVector(c);
        n = (C - A).Cross(B - A);
    } else {
        n = (c - a).Cross(b - a);
        if (object) {
            n = object->GetFrame().RotateVector(n);
            A = object->GetFrame().RotateVector(a);
        } else {
            A = a;
        }
    }
    n = n * (1.0f / std::sqrt(n.Mag2()));
    if (object) A = A + object->GetPosition();
    const float height = A.y - (n.x * (point.x - A.x) + n.z * (point.z - A.z)) / n.y;
    if (normal) *normal = n;
    return height;
}

float ModelWalking::PolygonExtent(VECTOR3D* a, VECTOR3D* b, VECTOR3D* c, VECTOR3D* d) {
    float m;
    if (d) {
        m = std::fmax((*c - *a).Mag2(), (*d - *b).Mag2());
    } else {
        m = std::fmax((*b - *a).Mag2(), std::fmax((*c - *a).Mag2(), (*c - *b).Mag2()));
    }
    return std::sqrt(m);
}

float ModelWalking::VerticalPolygonExtent(float cosine, VECTOR3D* a, VECTOR3D* b, VECTOR3D* c, VECTOR3D* d) {
    if (cosine == 1.0f) return FLT_MAX;
    float lo = std::fmin(a->y, std::fmin(b->y, c->y)), hi = std::fmax(a->y, std::fmax(b->y, c->y));
    if (d) {
        lo = std::fmin(lo, d->y);
        hi = std::fmax(hi, d->y);
    }
    return (hi - lo) / std::sqrt(1.0f - cosine * cosine);
}

bool ModelWalking::CanPolyBeWalkedOn(float cosine, VECTOR3D* a, VECTOR3D* b, VECTOR3D* c, VECTOR3D* d,
                                     const Object* object, bool slidingAllowed, float walkable,
                                     float slideable, bool worldOriented) {
    if (cosine > walkable) return true;
    if (!slidingAllowed) return false;
    if (cosine <= slideable) return false;
    if (!worldOriented && object) {
        const Frame& f = object->GetFrame();
        VECTOR3D A = f.RotateVector(*a), B = f.RotateVector(*b), C = f.RotateVector(*c);
        VECTOR3D D = d ? f.RotateVector(*d) : VECTOR3D();
        return VerticalPolygonExtent(cosine, &A, &B, &C, d ? &D : nullptr) > 400.0f;
    }
    return VerticalPolygonExtent(cosine, a, b, c, d) > 400.0f;
}

bool ModelWalking::IsPointInProjectionOfAdjacentPoly(Object* w, const VECTOR3D& point) {
    if (m_Args.m_iPolygon < 0) return false;
    Model* m = w->GetModel(eIsNotAsync);
    if (!m) return false;
    if (!m->IsValid() || m_Args.m_iPolygon >= m->GetNumPolygons()) {
        m->Release(0);
        return false;
    }
    const POLYGON* polys = m->GetPolygons();
    VECTOR3D* verts = m->GetVertices();
    const int nv = m->GetNumVertices();
    const POLYGON& cur = polys[m_Args.m_iPolygon];
    const VECTOR3D up = GetUpVector();
    for (int k = 0; k < m->GetNumPolygons(); ++k) {
        if (k == m_Args.m_iPolygon) continue;
        const POLYGON& p = polys[k];
        int shared = 0;
        for (int i = 0; i < cur.NumVertices(); ++i)
            for (int j = 0; j < p.NumVertices(); ++j)
                if (cur.m_awVertex[i] == p.m_awVertex[j]) {
                    ++shared;
                    break;
                }
        if (shared < 2) continue;
        bool bad = false;
        for (int j = 0; j < p.NumVertices(); ++j)
            if (p.m_awVertex[j] >= nv) bad = true;
        if (bad) continue;
        const bool quad = p.IsFourVertex();
        VECTOR3D A = verts[p.m_awVertex[0]], B = verts[p.m_awVertex[1]], C = verts[p.m_awVertex[2]];
        VECTOR3D D = quad ? verts[p.m_awVertex[3]] : VECTOR3D();
        const float c = WorldNormal(A, B, C, w).Dot(up);
        if (CanPolyBeWalkedOn(c, &A, &B, &C, quad ? &D : nullptr, w, m_Args.m_bSlidingAllowed != 0,
                              m_fWalkablePolySlope, m_fSlideablePolySlope, false) &&
            g_CollideUtils.IsPointInProjectionOfPoly2(point, &A, &B, &C, quad ? &D : nullptr, up, w, quad,
                                                      kTolerance)) {
            ModelWalkingArgs next;
            next.m_pObject = w;
            next.m_bQuad = quad ? 1 : 0;
            next.m_bSlidingAllowed = m_Args.m_bSlidingAllowed;
            next.m_iPolygon = k;
            next.m_iFootNode = m_Args.m_iFootNode;
            next.m_avCorners[0] = A;
            next.m_avCorners[1] = B;
            next.m_avCorners[2] = C;
            next.m_avCorners[3] = D;
            EndWalk();
            StartWalk(&next);
            m->Release(0);
            return true;
        }
    }
    m->Release(0);
    return false;
}
