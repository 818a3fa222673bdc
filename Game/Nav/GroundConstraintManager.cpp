#include "Game/Nav/GroundConstraintManager.h"

#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

// How far the ground is taken to be when no layer lies below (or above).
constexpr float kNoGround = 2.048e6f;

VECTOR3D ProbeCentre(Object* owner) {
    return owner->GetActor() ? owner->GetWorldAnimatedSphere().center : owner->GetWorldSpaceBSphere().center;
}

}  // namespace

GroundConstraintManager::GroundConstraintManager(Object* owner, float walkableSlope, float slideSlope,
                                                 float snapDistance) {
    Build(owner, walkableSlope, slideSlope, snapDistance);
}

GroundConstraintManager::~GroundConstraintManager() {
    if (m_pWalker) g_pCollide->FreeModelWalk(m_pWalker);
    m_Owner.ReleaseObject();
}

void GroundConstraintManager::Build(Object* owner, float walkableSlope, float slideSlope,
                                    float snapDistance) {
    if (m_pWalker) g_pCollide->FreeModelWalk(m_pWalker);
    m_dwFlags = kConstrain;
    m_fSnapDistance = snapDistance;
    m_vFloorNormal = VECTOR3D::vUnitAxisY;
    m_Owner.SetObject(owner);
    m_fGroundHeight = owner ? owner->GetPosition().y : 0.0f;
    m_pWalker = g_pCollide->AllocateModelWalk(owner, walkableSlope, slideSlope);
}

float GroundConstraintManager::ProbeLand(Object* owner, VECTOR3D* normal) const {
    const bool ceiling = (m_dwFlags & kCeilingWalking) != 0;
    const VECTOR3D c = ProbeCentre(owner);
    const float y = owner->GetPosition().y;
    const int layer = g_pLand->LayerBelow(owner->GetLayerIndex(), c, ceiling ? kCeilingMask : kFloorMask);
    if (layer == -1) return ceiling ? y + kNoGround : y - kNoGround;
    return g_pLand->ActualHeightAndNormal(layer, c.x, y, c.z, normal, 0, 0);
}

void GroundConstraintManager::GroundConstraint(const ModelWalkingArgs& args) {
    Object* owner = m_Owner.GetObject();
    if (!owner) return;
    m_dwFlags &= ~kBeyondSnapDistance;
    const bool ceiling = (m_dwFlags & kCeilingWalking) != 0;
    const float y = owner->GetPosition().y;
    if (args.m_pObject) {
        m_pWalker->StartWalk(&args);
        const float h = ProbeLand(owner, &m_vFloorNormal);
        const float surface = m_pWalker->GetHeight();
        const bool landNearer = ceiling ? (h < surface && m_vFloorNormal.y < 0.0f && y < h)
                                        : (surface < h && m_vFloorNormal.y > 0.0f && h < y);
        if (landNearer) m_pWalker->EndWalk();
    }
    if (m_pWalker->IsActive()) {
        m_fGroundHeight = m_pWalker->Update();
        MoveWithModelWalkingObject();
    } else {
        m_fGroundHeight = ProbeLand(owner, &m_vFloorNormal);
    }
    const float delta = m_fGroundHeight - y;
    bool lift = false;
    if (m_dwFlags & kConstrain) {
        const bool outOfReach = ceiling ? m_fSnapDistance < delta : m_fSnapDistance < -delta;
        if (outOfReach)
            m_dwFlags |= kBeyondSnapDistance;
        else
            lift = true;
    } else if (!(m_dwFlags & kDontLift) && !ceiling && delta > 0.0f) {
        lift = true;
    }
    if (!lift) return;
    g_pLand->PreMove(owner);
    owner->GetFrameDirty().Translation().y += delta;
    g_pLand->PostMove(owner);
}

void GroundConstraintManager::MoveWithModelWalkingObject() {
    m_dwFlags &= ~kCarriedByModel;
    m_pWalker->CalculateModelVelocities();
    Object* walked = m_pWalker->GetObject();
    Object* owner = m_Owner.GetObject();
    if (!walked || !owner) return;
    const float turn = m_pWalker->GetDeltaAngle();
    const VECTOR3D& shift = m_pWalker->GetDeltaPosition();
    if (turn == 0.0f && shift.x == 0.0f && shift.z == 0.0f) return;
    m_dwFlags |= kCarriedByModel;
    g_pLand->PreMove(owner);
    Frame& f = owner->GetFrameDirty();
    f.Translation().x += shift.x;
    f.Translation().z += shift.z;
    if (turn != 0.0f) {
        const VECTOR3D pivot = walked->GetPosition();
        VECTOR3D r = f.Translation() - pivot;
        r.Rotate(turn, VECTOR3D::vUnitAxisY);
        f.Translation() = pivot + r;
        f.Rotate(turn, 1);
    }
    g_pLand->PostMove(owner);
}

bool GroundConstraintManager::IsNearGround() {
    Object* owner = m_Owner.GetObject();
    if (!owner) return false;
    const bool ceiling = (m_dwFlags & kCeilingWalking) != 0;
    const float y = owner->GetPosition().y;
    const float d = m_pWalker->IsActive() ? y - m_pWalker->GetHeight() : y - ProbeLand(owner, nullptr);
    return ceiling ? -m_fSnapDistance <= d : d <= m_fSnapDistance;
}

void GroundConstraintManager::SetCeilingWalking(bool on) {
    SetFlag(kCeilingWalking, on);
    m_vFloorNormal = on ? -VECTOR3D::vUnitAxisY : VECTOR3D::vUnitAxisY;
    m_pWalker->SetCeilingWalking(on);
}

void GroundConstraintManager::SetHostObject(Object* host) { m_pWalker->SetHostObject(host); }

VECTOR3D GroundConstraintManager::GetFloorNorm() const {
    return m_pWalker->IsActive() ? m_pWalker->GetNormal() : m_vFloorNormal;
}

void GroundConstraintManager::Save(DataResource* r) {
    r->Write(m_pWalker->GetWalkablePolySlope());
    r->Write(m_pWalker->GetSlideablePolySlope());
    r->Write(m_fSnapDistance);
    r->Write(static_cast<unsigned int>(m_dwFlags));
}

void GroundConstraintManager::Load(DataResource* r, Object* owner) {
    float walkable = 0.0f, slide = 0.0f, snap = 0.0f;
    unsigned int flags = kConstrain;
    r->Read(&walkable);
    r->Read(&slide);
    r->Read(&snap);
    r->Read(&flags);
    Build(owner, walkable, slide, snap);
    // The saved state comes back: a ceiling walker or a falling character keeps it. The walker
    // learns the ceiling again; the frame's own bits are the next frame's to set.
    m_dwFlags = flags & (kConstrain | kCeilingWalking | kDontLift);
    if (m_dwFlags & kCeilingWalking) SetCeilingWalking(true);
}
