// Bounding volumes of an object: from its model once the model is loaded and set up, from the
// actor's animated volumes for characters, and until then from the template's volumes kept in
// m_Sphere and m_Box. The same two fields cache the world-space volumes between moves.
#include <cstring>
#include <typeinfo>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/Object.h"
#include "Engine/World/ParticleSystemInterface.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"

namespace {

// Automatic cull distance per unit of world radius: 50 times the square root of 2.
constexpr float kAutoCullPerRadius = 70.71068f;

float MinInverseLength(const Frame& f) {
    float s = f.invLength.x;
    if (f.invLength.y < s) s = f.invLength.y;
    if (f.invLength.z < s) s = f.invLength.z;
    return s;
}

BoundingBox PointBox(const VECTOR3D& p) {
    BoundingBox b;
    b.SetToPoint(p);
    return b;
}

void ExtendMinMax(const BoundingBox& b, VECTOR3D& mn, VECTOR3D& mx, bool first) {
    const VECTOR3D a = b.corner;
    const VECTOR3D c = b.corner + VECTOR3D(b.edge[0].x, b.edge[1].y, b.edge[2].z);
    for (int i = 0; i < 3; ++i) {
        const float lo = a[i] < c[i] ? a[i] : c[i];
        const float hi = a[i] < c[i] ? c[i] : a[i];
        if (first || lo < mn[i]) mn[i] = lo;
        if (first || hi > mx[i]) mx[i] = hi;
    }
}

}  // namespace

// ---- Transforms ---------------------------------------------------------------------------------------

void Object::TransformSphereToWorld(BoundingSphere& out, const BoundingSphere& in) const {
    const BoundingSphere s = in;
    out.center = m_Frame.TransformPoint(s.center);
    out.radius = s.radius / MinInverseLength(m_Frame);
}

void Object::TransformSphereToObject(BoundingSphere& out, const BoundingSphere& in) const {
    const BoundingSphere s = in;
    const VECTOR3D d = s.center - m_Frame.position;
    for (int i = 0; i < 3; ++i) {
        const float si = m_Frame.invLength[i];
        out.center[i] = m_Frame.GetAxis(i).Dot(d) * si * si;
    }
    out.radius = s.radius * MinInverseLength(m_Frame);
}

// ---- Setting the cached volumes -----------------------------------------------------------------

void Object::SetBoundingSphere(const BoundingSphere* sphere) {
    m_Sphere = *sphere;
    m_dwFlags2 &= ~(kSphereValid | kSphereWorld);
}

void Object::SetBoundingBox(const BoundingBox* box) {
    m_Box = *box;
    m_dwFlags2 &= ~(kBoxValid | kBoxWorld);
    ObjectBoundsLog::Note(this);
}

// ---- Object space ------------------------------------------------------------------------------

const BoundingSphere& Object::GetBoundingSphere() {
    static BoundingSphere s_Zero;
    if (m_pInstances) {
        if (m_dwFlags2 & kSphereWorld) {
            TransformSphereToObject(m_Sphere, m_Sphere);
            m_dwFlags2 &= ~kSphereWorld;
        }
        return m_Sphere;
    }
    if (m_ModelID == 0) {
        s_Zero = BoundingSphere();
        return s_Zero;
    }
    if (IsModelSetUp()) {
        if (Model* m = GetModel(eIsAsync)) {
            const bool valid = m->IsValid();
            const BoundingSphere& s = m->GetBoundingSphere();
            m->Release(0);
            if (valid) return s;
        }
    }
    if (m_dwFlags2 & kSphereWorld) {
        TransformSphereToObject(m_Sphere, m_Sphere);
        m_dwFlags2 &= ~(kSphereValid | kSphereWorld);
    }
    return m_Sphere;
}

const BoundingBox& Object::GetBoundingBox() {
    if (m_pInstances) {
        if (m_dwFlags2 & kBoxWorld) {
            m_Box.SetInverseTransform(m_Frame, m_Box);
            m_dwFlags2 &= ~kBoxWorld;
            ObjectBoundsLog::Note(this);
        }
        return m_Box;
    }
    if (m_pActor && m_pActor->IsCharacterSetUp()) return m_pActor->GetBoundingBox();
    return GetStaticBoundingBox();
}

const BoundingBox& Object::GetStaticBoundingBox() {
    static BoundingBox s_Point;
    if (m_ModelID == 0) {
        s_Point = PointBox(VECTOR3D(0.0f, 0.0f, 0.0f));
        return s_Point;
    }
    if (IsModelSetUp()) {
        if (Model* m = GetModel(eIsAsync)) {
            const bool valid = m->IsValid();
            const BoundingBox& b = m->GetBoundingBox();
            m->Release(0);
            if (valid) return b;
        }
    }
    if (m_dwFlags2 & kBoxWorld) {
        m_Box.SetInverseTransform(m_Frame, m_Box);
        m_dwFlags2 &= ~(kBoxValid | kBoxWorld);
        ObjectBoundsLog::Note(this);
    }
    return m_Box;
}

const BoundingSphere& Object::GetBoundingSphere(int node) {
    static BoundingSphere s_Node;
    s_Node = BoundingSphere();
    if (m_pActor) {
        Character* c = m_pActor->GetCharacter(eIsNotAsync);
        if (c && c->IsValid() && node >= 0 && node < c->GetNumBoundingSpheres()) {
            if (!m_pActor->IsCharacterSetUp()) m_pActor->SetUpForCharacter(c);
            s_Node.center = *m_pActor->GetBoundingSpherePos(node);
            s_Node.radius = c->GetBoundingSphere(node).radius;
        }
        if (c) c->Release(0);
        return s_Node;
    }
    if (m_ModelID == 0 || !IsModelSetUp()) return s_Node;
    Model* m = GetModel(eIsAsync);
    if (!m) return s_Node;
    if (m->IsValid()) {
        s_Node = m->GetBoundingSphere();
        if (m->Type() == eGeometryStatic) {
            const auto* sm = static_cast<const StaticModel*>(m);
            if (sm->GetNodeType() == eBTreeSpheres && sm->GetSpheres() && node >= 0 &&
                node < sm->GetNumNodes())
                s_Node = sm->GetSpheres()[node];
        }
    }
    m->Release(0);
    return s_Node;
}

const BoundingBox& Object::GetBoundingBox(int node) {
    static BoundingBox s_Node;
    s_Node = PointBox(GetPosition());
    if (m_ModelID == 0 || !IsModelSetUp()) return s_Node;
    Model* m = GetModel(eIsAsync);
    if (!m) return s_Node;
    if (m->IsValid()) {
        s_Node = m->GetBoundingBox();
        if (m->Type() == eGeometryStatic) {
            const auto* sm = static_cast<const StaticModel*>(m);
            if (sm->GetNodeType() == eBTreeBoxes && sm->GetBoxNodes() && node >= 0 &&
                node < sm->GetNumNodes())
                s_Node = sm->GetBoxNodes()[node].box;
        }
    }
    m->Release(0);
    return s_Node;
}

// ---- World space ---------------------------------------------------------------------------------

int Object::UpdateWorldSpaceBoundingSphere() {
    if (m_dwFlags2 & kSphereValid) {
        if (!(m_dwFlags2 & kSphereWorld)) {
            TransformSphereToWorld(m_Sphere, m_Sphere);
            m_dwFlags2 |= kSphereWorld;
        }
        return 1;
    }
    if (m_ModelID != 0) {
        if (!IsModelSetUp()) return 0;
        Model* m = GetModel(eIsAsync);
        if (!m) return 0;
        if (!m->IsValid()) {
            m->Release(0);
            return 0;
        }
        if (m_pActor) m_pActor->UpdateWorldSphere();
        TransformSphereToWorld(m_Sphere, m->GetBoundingSphere());
        m->Release(0);
    } else {
        m_Sphere = BoundingSphere(GetPosition(), 0.0f);
    }
    m_dwFlags2 |= kSphereValid | kSphereWorld;
    if (DoesAutoDistanceCull()) {
        m_fCullDistance = m_Sphere.radius * kAutoCullPerRadius;
        if (m_pInstances) m_fCullDistance *= m_Frame.invLength.y;
    }
    return 1;
}

int Object::UpdateWorldSpaceBoundingBox() {
    if (m_dwFlags2 & kBoxValid) {
        if (!(m_dwFlags2 & kBoxWorld)) {
            m_Box.Transform(m_Frame);
            m_WorldABB = m_Box;
            m_dwFlags2 |= kBoxWorld;
        }
        return 1;
    }
    if (m_ModelID != 0) {
        if (!IsModelSetUp()) return 0;
        Model* m = GetModel(eIsAsync);
        if (!m) return 0;
        if (!m->IsValid()) {
            m->Release(0);
            return 0;
        }
        // A plain object's box is its model's, which is held already: GetBoundingBox would look
        // the same model up again for the same answer.
        const bool own =
            typeid(*this) == typeid(Object) && !m_pInstances && !(m_pActor && m_pActor->IsCharacterSetUp());
        const BoundingBox local = own ? m->GetBoundingBox() : GetBoundingBox();
        m_Box.SetTransform(m_Frame, local);
        m->Release(0);
    } else {
        m_Box = PointBox(GetPosition());
    }
    m_WorldABB = m_Box;
    m_dwFlags2 |= kBoxValid | kBoxWorld;
    return 1;
}

const BoundingSphere& Object::GetWorldSpaceBSphere() {
    static BoundingSphere s_World;
    if (UpdateWorldSpaceBoundingSphere() == 1 || (m_dwFlags2 & kSphereWorld)) return m_Sphere;
    TransformSphereToWorld(s_World, m_Sphere);
    return s_World;
}

const BoundingBox& Object::GetWorldSpaceBoundingBox() {
    static BoundingBox s_World;
    if (UpdateWorldSpaceBoundingBox() == 1) return m_Box;
    ComputeWorldSpaceOBB(s_World);
    return s_World;
}

const BoundingSphere& Object::GetWorldAnimatedSphereFast() {
    if ((m_dwFlags2 & (kSphereValid | kSphereWorld)) != (kSphereValid | kSphereWorld))
        UpdateWorldSpaceBoundingSphere();
    if (m_pActor) return m_pActor->GetAnimatedWorldSphere();
    return m_Sphere;
}

bool Object::DoesWorldSpaceBSphereIntersect(const BoundingSphere& other) {
    const BoundingSphere& mine = GetWorldSpaceBSphere();
    const VECTOR3D d = other.center - mine.center;
    const float R = mine.radius + other.radius;
    if (d.x > R || -d.x > R || d.z > R || -d.z > R) return false;
    return d.x * d.x + d.y * d.y + d.z * d.z <= R * R;
}

void Object::ComputeWorldSpaceOBB(BoundingBox& out) {
    const BoundingBox local = GetBoundingBox();
    out.SetTransform(m_Frame, local);
}

const AlignedBoundingBox& Object::GetABB() {
    if (m_pActor) {
        m_ABB = m_pActor->GetBoundingBox();
        m_ABB.Transform(m_Frame);
    } else if (m_ModelID != 0) {
        const BoundingBox& world = GetWorldSpaceBoundingBox();
        // The object's own world box comes with its aligned box made already.
        if (&world == &m_Box && (m_dwFlags2 & (kBoxValid | kBoxWorld)) == (kBoxValid | kBoxWorld))
            return m_WorldABB;
        m_ABB = world;
    } else if (m_pParticleSystem) {
        m_ABB = m_pParticleSystem->GetBox();
    } else {
        m_ABB = AlignedBoundingBox(GetPosition(), GetPosition());
    }
    return m_ABB;
}

BoundingBox Object::ComputeBoundingBoxWithChildren(ChildrenListNode* children, bool* allSetUp,
                                                   DynamicArray<int, 4>* excluded) {
    VECTOR3D mn, mx;
    ExtendMinMax(GetBoundingBox(), mn, mx, true);
    if (allSetUp) *allSetUp = true;
    if (children) {
        LinkManager& links = children->GetChildren();
        for (int i = 0; i < links.GetCount(); ++i) {
            Object* child = links.GetObject(i);
            if (!child) continue;
            if (excluded && excluded->Count() > 0 && g_Templatedb(child->GetTemplateIndex())) {
                bool skip = false;
                for (int k = 0; k < excluded->Count(); ++k)
                    if (static_cast<unsigned int>((*excluded)[k]) == child->GetObjectType()) skip = true;
                if (skip) continue;
            }
            if (!child->IsModelSetUp() && allSetUp) *allSetUp = false;
            ExtendMinMax(child->GetBoundingBox(), mn, mx, false);
        }
    }
    mn = mn - VECTOR3D(0.01f, 0.01f, 0.01f);
    mx = mx + VECTOR3D(0.01f, 0.01f, 0.01f);
    return BoundingBox(mn, VECTOR3D(mx.x - mn.x, 0.0f, 0.0f), VECTOR3D(0.0f, mx.y - mn.y, 0.0f),
                       VECTOR3D(0.0f, 0.0f, mx.z - mn.z));
}

// ---- Transformed bounding nodes ----------------------------------------------------------------

BoundingSphere* Object::AllocateTransformedBoundingNodes(int n) {
    if (n <= 0) n = 1;
    if (!m_pTransformedNodes) {
        // n words, then n spheres of four words each.
        auto* block = new unsigned int[static_cast<size_t>(n) * 5]();
        m_pTransformedNodes = block;
        m_iTransformedNodeWords = n;
        m_wTransformedNodeStamp = 0;
        m_bOwnsTransformedNodes = true;
    }
    if (m_wTransformedSlot == 0) g_pObjectManager->RegisterTransformedNodes(this);
    return reinterpret_cast<BoundingSphere*>(m_pTransformedNodes + m_iTransformedNodeWords);
}

void Object::FreeTransformedBoundingNodes() {
    if (!m_pTransformedNodes) return;
    if (m_bOwnsTransformedNodes) delete[] m_pTransformedNodes;
    m_bOwnsTransformedNodes = false;
    m_pTransformedNodes = nullptr;
    m_iTransformedNodeWords = 0;
    m_wTransformedNodeStamp = 0;
    if (m_wTransformedSlot != 0) g_pObjectManager->UnregisterTransformedNodes(this);
    m_wTransformedSlot = 0;
}

void Object::MarkParticleSystemInVisSet() {
    if (m_pParticleSystem) m_pParticleSystem->MarkInVisSet();
}

bool Object::HasParticlesToDraw() const { return m_pParticleSystem && m_pParticleSystem->HasParticles(); }
