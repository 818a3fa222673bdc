#include "Engine/Anim/ClothObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/World/Object.h"
#include "Shared/Dynarray.h"
#include "Engine/Core/RandomStream.h"

namespace {

// Shared by every cloth: steps never run concurrently.
DynamicArrayND<float, 128> daSpringElongation;
DynamicArrayND<VECTOR3D, 128> daSpringForces;
DynamicArrayND<VECTOR3D, 128> daPrevPos;
DynamicArrayND<VECTOR3D, 128> daSphereSpeed;
DynamicArrayND<int32_t, 128> daVertFixed;
float rTimeStep = 0.0f;
float rInvTimeStep = 0.0f;

float Random() { return static_cast<float>(PresentationRand()) / static_cast<float>(RAND_MAX); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void Size(DynamicArrayND<VECTOR3D, 128>& a, int n) {
    a.SetSize(0);
    if (n > 0) a.Grow(n);
}

// Gives back a model reference at the end of a scope.
struct HeldModel {
    Model* m;
    ~HeldModel() {
        if (m) m->Release(0);
    }
};

}  // namespace

ClothObject::~ClothObject() {
    m_pModel = nullptr;
    m_pParent = nullptr;
    delete[] m_pPoints;
    delete[] m_pSpheres;
    delete[] m_pParentSpheres;
    delete m_pWind;
}

float ClothObject::GetTimeStep() { return rTimeStep; }
float ClothObject::GetInvTimeStep() { return rInvTimeStep; }

void ClothObject::CleanupMemoryHeaps() {
    ServiceTrace::Record("ClothObject::CleanupMemoryHeaps");
    daSpringElongation.Clear();
    daSpringForces.Clear();
    daPrevPos.Clear();
    daSphereSpeed.Clear();
}

void ClothObject::SetClothModel(ClothModel* model) {
    delete[] m_pPoints;
    delete[] m_pSpheres;
    m_pModel = model;
    m_iNumPoints = model ? model->m_iNumParticles : 0;
    m_iNumSpheres = model ? model->NumSpheres() : 0;
    m_pPoints = m_iNumPoints > 0 ? new ClothPoint[static_cast<size_t>(m_iNumPoints)]() : nullptr;
    m_pSpheres = m_iNumSpheres > 0 ? new VECTOR3D[static_cast<size_t>(m_iNumSpheres)]() : nullptr;
}

void ClothObject::SetSelfWind(VECTOR3D direction, float strength) {
    if (!m_pWind) m_pWind = new Wind;
    m_pWind->direction = direction;
    m_pWind->strength = strength;
}

void ClothObject::SetClothObjParent(Object* parent) {
    if (!parent) return;
    Model* m = parent->GetModel(eIsAsync);
    HeldModel held{m};
    if (!m || !m->IsValid()) return;
    m_pParent = parent;
    const ClothModel* c = m->GetCloth();
    const int n = c ? c->NumSpheres() : 0;
    if (n > 0 && n != m_iNumParentSpheres) {
        delete[] m_pParentSpheres;
        m_pParentSpheres = new VECTOR3D[static_cast<size_t>(n)]();
        m_iNumParentSpheres = n;
    }
}

ClothModel* ClothObject::ParentCloth() const {
    if (!m_pParent) return nullptr;
    Model* m = m_pParent->GetModel(eIsAsync);
    HeldModel held{m};
    return m && m->IsValid() ? m->GetCloth() : nullptr;
}

VECTOR3D ClothObject::Local(const Object* obj, const VECTOR3D& v) {
    const Frame& f = obj->GetFrame();
    return VECTOR3D(v.Dot(f.GetAxis(0)) * f.invLength.x, v.Dot(f.GetAxis(1)) * f.invLength.y,
                    v.Dot(f.GetAxis(2)) * f.invLength.z);
}

VECTOR3D ClothObject::SphereCentre(Object* obj, int k) { return obj->GetBoundingSphere(k).center; }
float ClothObject::SphereRadius(Object* obj, int k) { return obj->GetBoundingSphere(k).radius; }

VECTOR3D* ClothObject::Vertices(Object* obj, int* count) {
    if (Actor* a = obj->GetActor()) {
        VECTOR3D* skin = a->GetActorSkin(false);
        *count = a->GetSkin() ? a->GetSkin()->GetSkinSize() : 0;
        return skin;
    }
    Model* m = obj->GetModel(eIsAsync);
    HeldModel held{m};
    *count = m && m->IsValid() ? m->GetNumVertices() : 0;
    return *count ? m->GetVertices() : nullptr;
}

void ClothObject::UpdateToFrame(Object* obj) {
    const VECTOR3D o = Local(obj, m_Frame.position - obj->GetPosition());
    const VECTOR3D M0 = Local(obj, m_Frame.NAxis(0)), M1 = Local(obj, m_Frame.NAxis(1)),
                   M2 = Local(obj, m_Frame.NAxis(2));
    auto R = [&](const VECTOR3D& p) { return M0 * p.x + M1 * p.y + M2 * p.z; };
    for (int i = 0; i < m_iNumPoints; ++i) {
        m_pPoints[i].position = R(m_pPoints[i].position) + o;
        m_pPoints[i].velocity = R(m_pPoints[i].velocity);
    }
    for (int i = 0; i < m_iNumSpheres && i < daSphereSpeed.Count(); ++i) {
        const VECTOR3D centre = SphereCentre(obj, m_pModel->m_pIndices[i]);
        daSphereSpeed[i] = (centre - (R(m_pSpheres[i]) + o)) * rInvTimeStep;
        m_pSpheres[i] = centre;
    }
    if (m_iNumParentSpheres > 0 && m_pParentSpheres) {
        for (int j = 0; j < m_iNumParentSpheres; ++j) m_pParentSpheres[j] = R(m_pParentSpheres[j]) + o;
        UpdateParentToFrame(obj);
    }
}

void ClothObject::UpdateParentToFrame(Object* obj) {
    ClothModel* pc = ParentCloth();
    if (!pc) {
        m_wFlags |= kResetRequested;
        return;
    }
    const Frame& pf = m_pParent->GetFrame();
    const VECTOR3D op = Local(obj, m_pParent->GetPosition() - obj->GetPosition());
    const VECTOR3D P0 = Local(obj, pf.GetAxis(0)), P1 = Local(obj, pf.GetAxis(1)),
                   P2 = Local(obj, pf.GetAxis(2));
    const int n = m_iNumParentSpheres < pc->NumSpheres() ? m_iNumParentSpheres : pc->NumSpheres();
    for (int j = 0; j < n; ++j) {
        const VECTOR3D c = SphereCentre(m_pParent, pc->m_pIndices[j]);
        const VECTOR3D q = P0 * c.x + P1 * c.y + P2 * c.z + op;
        const int s = m_iNumSpheres + j;
        if (s < daSphereSpeed.Count()) daSphereSpeed[s] = (q - m_pParentSpheres[j]) * rInvTimeStep;
        m_pParentSpheres[j] = q;
    }
}

void ClothObject::UpdateForLevelEditor(Object* obj) {
    for (int i = 0; i < m_iNumSpheres && i < daSphereSpeed.Count(); ++i) {
        const VECTOR3D p = obj->GetBoundingSpherePos(m_pModel->m_pIndices[i]);
        daSphereSpeed[i] = (p - m_pSpheres[i]) * rInvTimeStep;
        m_pSpheres[i] = p;
    }
}

void ClothObject::AnimateCloth(Object* obj) {
    if ((m_wFlags & kLocked) || !m_pModel || !obj) return;
    Model* model = obj->GetModel(eIsAsync);
    HeldModel held{model};
    if (!obj->GetActor() && (!model || !model->IsValid())) {
        m_wFlags |= kResetRequested;
        return;
    }
    const ClothModel& cm = *m_pModel;
    const int V = m_iNumPoints, C = cm.m_iNumConstraints, S = m_iNumSpheres;
    const ClothModel* parentCloth = ParentCloth();
    const int Sp = parentCloth && m_pParentSpheres ? m_iNumParentSpheres : 0;
    daSpringElongation.SetSize(0);
    if (C > 0) daSpringElongation.Grow(C);
    Size(daSpringForces, C);
    Size(daPrevPos, V);
    Size(daSphereSpeed, S + Sp);
    const SimEnv env = SimEnv::Get();
    // A step of 0 (the first frame, a resumed pause) would make the inverse infinite.
    if (!(env.step > 0.0f)) return;
    rTimeStep = env.step;
    rInvTimeStep = 1.0f / env.step;
    if (rTimeStep > kMaxStep) {
        rTimeStep = kMaxStep;
        rInvTimeStep = 33.333336f;
    }
    VECTOR3D W = m_pWind ? m_pWind->direction * m_pWind->strength : env.windDirection * env.windIntensity;
    const float I = m_pWind ? m_pWind->strength : env.windIntensity;
    const float windWeight = Clamp(cm.Drag() * 0.1f, 0.0f, 1.0f);
    float gust = 0.0f;
    if (I > 0.0f) {
        W.x += 0.3f * I * (2.0f * Random() - 1.0f);
        W.y += 0.3f * I * (2.0f * Random() - 1.0f);
        W.z += 0.3f * I * (2.0f * Random() - 1.0f);
        W = Local(obj, W);
        gust = 0.3f * I * Clamp((50.0f - cm.Damping()) * 0.02f, 0.0f, 0.5f);
    }
    const VECTOR3D g = Local(obj, VECTOR3D(0.0f, 1.0f, 0.0f)) * -env.gravity;
    VECTOR3D Vf = (m_wFlags & kIgnoreTranslation)
                      ? VECTOR3D(0.0f, 0.0f, 0.0f)
                      : Local(obj, obj->GetPosition() - m_Frame.position) * rInvTimeStep;
    VECTOR3D Ve = Vf + g * rTimeStep;
    int numVerts = 0;
    VECTOR3D* verts = Vertices(obj, &numVerts);
    if (!verts) return;
    auto vertex = [&](int i) { return i >= 0 && i < numVerts ? verts[i] : VECTOR3D(0.0f, 0.0f, 0.0f); };
    if (!(m_wFlags & kInitialised) || (m_wFlags & kResetRequested)) {
        const VECTOR3D* rest = verts;
        int restCount = numVerts;
        Model* source = nullptr;
        if (!obj->GetActor()) {
            source = obj->GetModelSource(eIsAsync);
            if (!source || !source->IsValid()) {
                if (source) source->Release(0);
                return;
            }
            rest = source->GetVertices();
            restCount = source->GetNumVertices();
        }
        m_Frame = obj->GetFrame();
        for (int i = 0; i < V; ++i) {
            const int mv = cm.m_pParticles[i].MeshVertex();
            m_pPoints[i].position = mv >= 0 && mv < restCount ? rest[mv] : VECTOR3D(0.0f, 0.0f, 0.0f);
            m_pPoints[i].velocity = VECTOR3D(0.0f, 0.0f, 0.0f);
            daPrevPos[i] = m_pPoints[i].position;
        }
        if (source) source->Release(0);
        for (int i = 0; i < S; ++i) m_pSpheres[i] = obj->GetBoundingSpherePos(cm.m_pIndices[i]);
        if (Sp > 0) {
            for (int j = 0; j < Sp; ++j) m_pParentSpheres[j] = VECTOR3D(0.0f, 0.0f, 0.0f);
            UpdateParentToFrame(obj);
            for (int j = 0; j < Sp; ++j) daSphereSpeed[S + j] = VECTOR3D(0.0f, 0.0f, 0.0f);
        }
        m_wFlags = static_cast<uint16_t>((m_wFlags | kInitialised) & ~kResetRequested);
        Vf = Ve = VECTOR3D(0.0f, 0.0f, 0.0f);
    } else {
        if (!(m_wFlags & kIgnoreTranslation))
            UpdateToFrame(obj);
        else
            m_wFlags &= ~kIgnoreTranslation;
        m_Frame = obj->GetFrame();
        for (int i = 0; i < V; ++i) daPrevPos[i] = m_pPoints[i].position;
        for (int c = 0; c < C; ++c) {
            const ClothConstraint& k = cm.m_pConstraints[c];
            const VECTOR3D A = (k.m_wEndFlags & ClothConstraint::kFirstIsParticle)
                                   ? m_pPoints[k.m_iFirst].position
                                   : vertex(k.m_iFirst);
            const VECTOR3D B = (k.m_wEndFlags & ClothConstraint::kSecondIsParticle)
                                   ? m_pPoints[k.m_iSecond].position
                                   : vertex(k.m_iSecond);
            const VECTOR3D D = A - B;
            float d2 = D.Dot(D);
            if (!(d2 > 0.0001f)) d2 = 0.0001f;
            daSpringElongation[c] = 1.0f - k.m_fRestLength * k.m_fRestLength / d2;
            daSpringForces[c] = D;
        }
    }
    for (int i = 0; i < V; ++i) {
        const ClothParticle& r = cm.m_pParticles[i];
        ClothPoint& p = m_pPoints[i];
        VECTOR3D F(0.0f, 0.0f, 0.0f);
        for (int grp = 0; grp < 3; ++grp)
            for (int slot = 0; slot < ClothParticle::kGroupSlots[grp]; ++slot) {
                const int c = r.m_aiWords[ClothParticle::kGroupStart[grp] + slot];
                if (c < 0 || c >= C) continue;
                const ClothConstraint& k = cm.m_pConstraints[c];
                const bool endA = (k.m_wEndFlags & ClothConstraint::kFirstIsParticle) && k.m_iFirst == i;
                const float s = endA ? -1.0f : 1.0f;
                F += daSpringForces[c] * (s * cm.Stiffness(grp) * daSpringElongation[c]);
            }
        F -= Ve * cm.Drag() + (p.velocity - Ve) * cm.Damping();
        if (gust > 0.0f) {
            F += W * windWeight;
            F.x += gust * (2.0f * Random() - 1.0f);
            F.y += gust * (2.0f * Random() - 1.0f);
            F.z += gust * (2.0f * Random() - 1.0f);
        }
        const VECTOR3D a = F * cm.InverseMass() + g;
        p.velocity += a * rTimeStep;
        p.position += p.velocity * rTimeStep;
    }
    DynamicInverseConstrain(obj, 0, cm.LimitedConstraints());
    CollideCloth(obj);
    for (int i = 0; i < V; ++i) {
        const int mv = cm.m_pParticles[i].MeshVertex();
        if (mv >= 0 && mv < numVerts) verts[mv] = m_pPoints[i].position;
    }
}

void ClothObject::DynamicInverseConstrain(Object* obj, int first, int end) {
    const ClothModel& cm = *m_pModel;
    if (cm.StretchFactor() < 0.0f) return;
    daVertFixed.SetSize(0);
    if (m_iNumPoints > 0) daVertFixed.Grow(m_iNumPoints);
    int numVerts = 0;
    const VECTOR3D* verts = Vertices(obj, &numVerts);
    if (end > cm.m_iNumConstraints) end = cm.m_iNumConstraints;
    for (int c = first < 0 ? 0 : first; c < end; ++c) {
        const ClothConstraint& k = cm.m_pConstraints[c];
        const bool aPoint = (k.m_wEndFlags & ClothConstraint::kFirstIsParticle) != 0;
        const bool bPoint = (k.m_wEndFlags & ClothConstraint::kSecondIsParticle) != 0;
        const bool aMoves = aPoint && !daVertFixed[k.m_iFirst];
        const bool bMoves = bPoint && !daVertFixed[k.m_iSecond];
        if (!aMoves && !bMoves) continue;
        auto end_ = [&](bool point, int index) {
            if (point) return m_pPoints[index].position;
            return verts && index >= 0 && index < numVerts ? verts[index] : VECTOR3D(0.0f, 0.0f, 0.0f);
        };
        const VECTOR3D d = end_(aPoint, k.m_iFirst) - end_(bPoint, k.m_iSecond);
        const float l2 = d.Dot(d);
        if (!(l2 >= k.m_fMin2 + 0.1f || l2 <= k.m_fMax2 - 0.1f)) continue;
        // Two ends that meet have no direction to correct along.
        if (!(l2 > 0.0f)) continue;
        const float l = std::sqrt(l2);
        const VECTOR3D dir = d / l;
        const float target = k.m_fMin2 <= l2 ? k.m_fMin : k.m_fMax;
        float delta = l - target;
        if (aMoves && bMoves) delta *= 0.5f;
        const VECTOR3D corr = dir * delta;
        auto move = [&](int index, const VECTOR3D& by) {
            ClothPoint& p = m_pPoints[index];
            const float s0 = p.velocity.Dot(p.velocity);
            p.position += by;
            daVertFixed[index] = 1;
            VECTOR3D u = (p.position - daPrevPos[index]) * rInvTimeStep;
            const float u2 = u.Dot(u);
            if (s0 < u2) u = u * std::sqrt(s0 / u2);
            p.velocity = u;
        };
        if (aMoves) move(k.m_iFirst, -corr);
        if (bMoves) move(k.m_iSecond, corr);
    }
}

void ClothObject::CollideCloth(Object* obj) {
    const ClothModel& cm = *m_pModel;
    const ClothModel* pc = ParentCloth();
    const int S = m_iNumSpheres;
    const int Sp = pc && m_pParentSpheres
                       ? (m_iNumParentSpheres < pc->NumSpheres() ? m_iNumParentSpheres : pc->NumSpheres())
                       : 0;
    if (S + Sp == 0) return;
    float* radii = new float[static_cast<size_t>(S + Sp)];
    for (int i = 0; i < S; ++i) radii[i] = SphereRadius(obj, cm.m_pIndices[i]);
    for (int j = 0; j < Sp; ++j) radii[S + j] = SphereRadius(m_pParent, pc->m_pIndices[j]);
    auto speed = [&](int s) {
        return s < daSphereSpeed.Count() ? daSphereSpeed[s] : VECTOR3D(0.0f, 0.0f, 0.0f);
    };
    for (int n = 0; n < m_iNumPoints; ++n) {
        ClothPoint& pt = m_pPoints[n];
        const VECTOR3D p = pt.position, v = pt.velocity;
        int best = -1;
        float bestT = 0.0f;
        for (int s = 0; s < S + Sp; ++s) {
            const VECTOR3D c = s < S ? m_pSpheres[s] : m_pParentSpheres[s - S];
            const float r = radii[s];
            const VECTOR3D pc2 = p - c;
            const float k = pc2.Dot(pc2) - r * r;
            if (!(k < 0.0f)) continue;
            const VECTOR3D w = v - speed(s);
            const float a = w.Dot(w);
            if (a == 0.0f) continue;
            const float b = w.Dot(pc2);
            const float t = (-b - std::sqrt(b * b - a * k)) / a;
            if (best < 0 || t < bestT) {
                best = s;
                bestT = t;
            }
        }
        if (best < 0) continue;
        float t = bestT;
        if (t < -1.01f * rTimeStep) t = -1.01f * rTimeStep;
        const ClothModel& owner = best < S ? cm : *pc;
        const VECTOR3D c = best < S ? m_pSpheres[best] : m_pParentSpheres[best - S];
        const VECTOR3D s = speed(best);
        const float r = radii[best];
        VECTOR3D q = p + v * t;
        const VECTOR3D cEntry = c + s * t;
        const VECTOR3D N = r > 0.0f ? (q - cEntry) / r : VECTOR3D(0.0f, 1.0f, 0.0f);
        q += N;
        const VECTOR3D w = v - s;
        VECTOR3D wt = w - N * N.Dot(w);
        if (wt.Dot(wt) <= owner.StickThreshold())
            wt = VECTOR3D(0.0f, 0.0f, 0.0f);
        else
            wt = wt * owner.SlideFactor();
        const VECTOR3D v2 = wt + s;
        VECTOR3D p2 = q - v2 * t;
        for (int o = 0; o < S; ++o) {
            if (o == best) continue;
            const VECTOR3D d = p2 - m_pSpheres[o];
            if (d.Dot(d) - radii[o] * radii[o] < 0.0f) {
                p2 = q - s * t;
                break;
            }
        }
        pt.position = p2;
        pt.velocity = v2;
    }
    delete[] radii;
}
