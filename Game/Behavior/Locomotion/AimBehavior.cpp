#include "Game/Behavior/Locomotion/AimBehavior.h"

#include <algorithm>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/RotMat.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kMaxPitchSpeed = 0.5f;

}  // namespace

void AimBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<AimInit*>(init);
    m_daChannels = r->m_daChannels;
    m_iNumBones = r->m_iNumBones;
    m_rMinPitch = r->m_rMinPitch;
    m_rMaxPitch = r->m_rMaxPitch;
    m_rMinTargetPitch = r->m_rMinTargetPitch;
    m_rMaxTargetPitch = r->m_rMaxTargetPitch;
    m_rPitch = m_rBasePitch = r->m_rStartPitch;
    m_iAimNode = r->m_iAimNode;
    m_pAimMatrix = r->m_pAimMatrix;
    m_olTarget.SetObject(r->m_olTarget.GetObject());
    m_vTarget = r->m_vTarget;
    UpdateTargetPosition();
    m_rStartYaw = YawToTarget();
    if (m_rStartYaw > -kOnTarget && m_rStartYaw < kOnTarget) m_rStartYaw = 0.0f;
    FaceTowardsInit face;
    face.m_olTarget.SetObject(m_olTarget.GetObject());
    face.m_vTarget = m_vTarget;
    AddChildBehavior(NpcBehaviorManager::kFaceTowards, kWholeBody, &face);
    Npc* npc = steering::OwnerNpc(m_pManager);
    Actor* actor = npc ? npc->GetActor() : nullptr;
    if (!actor || !m_pAimMatrix) return;
    for (int i = 0; i < m_daChannels.Count(); ++i)
        if (m_daChannels[i] != -1)
            actor->SetObjectRelativeRotationMatrixSource(m_daChannels[i], m_pAimMatrix);
}

void AimBehavior::UpdateTargetPosition() {
    Object* target = m_olTarget.GetObject();
    if (!target) return;
    const DamageableQFLObject* d = DamageableQFLObject::Get(target);
    m_vTarget = d ? d->GetTargetPosition() : target->GetPosition();
}

float AimBehavior::YawToTarget() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return 0.0f;
    const VECTOR3D to = steering::Flat(m_vTarget - npc->GetEngineObject()->GetPosition());
    if (to.Mag2() < steering::kFltMin) return 0.0f;
    return npc->GetMovementSystem().GetMovementAxisVector().XZAngleTo(to.Normalized());
}

int AimBehavior::NodeOfChannel(const Actor* actor, int channel) {
    if (!actor || channel < 0) return -1;
    Character* c = actor->GetCharacter(0);
    if (!c) return -1;
    const int node = c->IsValid() && channel < c->GetNumChannels() ? c->GetNodeFromChannel(channel) : -1;
    c->Release(0);
    return node;
}

VECTOR3D AimBehavior::GetTargetAimVecNorm() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return VECTOR3D(0.0f, 0.0f, -1.0f);
    Object* self = npc->GetEngineObject();
    VECTOR3D from = self->GetPosition();
    SimpleFrame node;
    if (const Actor* actor = npc->GetActor()) {
        const int n = NodeOfChannel(actor, m_iAimNode);
        if (n != -1 && actor->GetWorldFrameFromNode(n, node)) from = node.position;
    }
    const VECTOR3D d = (m_vTarget - from).Normalized();
    // Into the NPC's own axes: the frame's columns, each over its length.
    const Frame& f = self->GetFrame();
    const VECTOR3D local(d.Dot(f.GetAxis(0)) * f.invLength.x, d.Dot(f.GetAxis(1)) * f.invLength.y,
                         d.Dot(f.GetAxis(2)) * f.invLength.z);
    return local.Normalized();
}

void AimBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    UpdateTargetPosition();
    const float yaw = YawToTarget();
    const float progress = m_rStartYaw != 0.0f ? (m_rStartYaw - yaw) / m_rStartYaw : 1.0f;
    const VECTOR3D d = GetTargetAimVecNorm();
    const VECTOR3D p = VECTOR3D(0.0f, d.y, -std::fabs(d.z)).Normalized();
    const float pitch = VECTOR3D(0.0f, 0.0f, -1.0f).YZAngleTo(p);
    if (pitch > m_rMaxTargetPitch || pitch < m_rMinTargetPitch) {
        SendToParent(kFailed, nullptr);
        return;
    }
    const float diff = pitch - m_rPitch;
    if (progress > 0.99f && diff > -kOnTarget && diff < kOnTarget) {
        AimRetVal aimed;
        aimed.m_vTarget = m_vTarget;
        SendToParent(kFinished, &aimed);
        return;
    }
    // The goal is measured from the start pitch, so that it settles on the target's pitch.
    const float goal = m_rBasePitch + progress * (pitch - m_rBasePitch);
    const float limit =
        npc->ParamFloat(NPCDef::MaxPitchSpeed, kMaxPitchSpeed) * g_GameState.GetTimeStep() * kTwoPi;
    float next = m_rPitch + std::clamp(goal - m_rPitch, -limit, limit);
    if (diff == 0.0f || (diff > 0.0f && next < m_rPitch) || (diff < 0.0f && next > m_rPitch)) return;
    next = std::clamp(next, m_rMinPitch, m_rMaxPitch);
    m_rPitch = next;
    if (m_pAimMatrix)
        m_pAimMatrix->CreateRotationMatrix(m_rPitch / static_cast<float>(std::max(m_iNumBones, 1)),
                                           VECTOR3D(-1.0f, 0.0f, 0.0f));
}

int AimBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child == NpcBehaviorManager::kFaceTowards && message == kFinished) m_rStartYaw = 0.0f;
    return 0;
}
