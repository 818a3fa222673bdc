#include "Game/Behavior/Locomotion/CeilingFloorTransitionBehavior.h"

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"

namespace {

using Id = NpcBehaviorManager::EBehaviorId;
constexpr float kFloorToCeilingSpeed = 5.0f;
// A flight up that finds no ceiling gives up once it has flown this long.
constexpr float kMaxFlightTime = 5.0f;

}  // namespace

void CeilingFloorTransitionBehavior::PlayAnim(int param, unsigned int flags) {
    PlayAnimInit play;
    play.m_idAnim = DataUnitID(static_cast<unsigned int>(GetParams().Int(param, 0)));
    play.m_eFlags = flags;
    ChangeChildBehavior(Id::kPlayAnim, kWholeBody, &play);
}

void CeilingFloorTransitionBehavior::Start(BehaviorInit* init) {
    m_fToCeiling = static_cast<const CeilingFloorTransitionInit*>(init)->m_fToCeiling;
    m_fLaunched = m_fLanded = 0;
    m_rFlightTime = 0.0f;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    npc->PushRunDetectAlways();
    m_fPushed = 1;
    // Straight up with no speed, or with no ceiling to reach, the flight would never end.
    if (m_fToCeiling && GetParams().Float(Def::FloorToCeilingSpeed, kFloorToCeilingSpeed) <= 0.0f) {
        SendToParent(kFailed, nullptr);
        return;
    }
    const int launchParam = m_fToCeiling ? Def::FloorToCeilingLaunch : Def::CeilingToFloorLaunch;
    if (!m_fToCeiling) npc->SetTransitioningToFloor(true);
    if (GetParams().Int(launchParam, 0) == 0) {
        Object* self = npc->GetEngineObject();
        const VECTOR3D lift = self->GetWorldSpaceBoundingBox().edge[1] * (m_fToCeiling ? 1.0f : -1.0f);
        g_pLand->PreMove(self);
        self->GetFrameDirty().Translation() += lift;
        g_pLand->PostMove(self);
        InternalMessage(Id::kPlayAnim, kFinished, nullptr);
        return;
    }
    npc->GetMovementSystem().Stop();
    npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, false);
    PlayAnimInit play;
    play.m_idAnim = DataUnitID(static_cast<unsigned int>(GetParams().Int(launchParam, 0)));
    play.m_rStartTime = -1.0f;
    play.m_eFlags = eCTA_RootTranslation;
    AddChildBehavior(Id::kPlayAnim, kWholeBody, &play);
}

void CeilingFloorTransitionBehavior::Update() {
    if (!m_fLaunched || m_fLanded || !m_fToCeiling) return;
    m_rFlightTime += g_GameState.GetTimeStep();
    if (m_rFlightTime > kMaxFlightTime) SendToParent(kFailed, nullptr);
}

int CeilingFloorTransitionBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (child == Id::kPlayAnim && message == kFinished) {
        if (!m_fLaunched) {
            if (npc) {
                npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
                npc->SetCeilingWalking(m_fToCeiling != 0);
                if (m_fToCeiling) {
                    const float speed = GetParams().Float(Def::FloorToCeilingSpeed, kFloorToCeilingSpeed);
                    npc->GetMovementSystem().SetVelocity(VECTOR3D(0.0f, speed * steering::kLevelUnit, 0.0f));
                    npc->GetMovementSystem().SetGravityOff(true);
                }
            }
            m_fLaunched = 1;
            PlayAnim(m_fToCeiling ? Def::FloorToCeilingFly : Def::CeilingToFloorFly, 0);
            AddChildBehavior(Id::kSimpleFall, kWholeBody, nullptr);
        } else if (m_fLanded) {
            SendToParent(kFinished, nullptr);
        }
        return 1;
    }
    if (child == Id::kSimpleFall && message == kFinished) {
        if (npc) npc->GetMovementSystem().SetGravityOff(false);
        m_fLanded = 1;
        PlayAnim(m_fToCeiling ? Def::FloorToCeilingLand : Def::CeilingToFloorLand, 0);
        return 1;
    }
    return 0;
}

void CeilingFloorTransitionBehavior::End() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    if (m_fPushed) npc->PopRunDetectAlways();
    m_fPushed = 0;
    npc->GetMovementSystem().SetGravityOff(false);
    npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
    npc->SetTransitioningToFloor(false);
}
