#include "Game/Behavior/GrevikHitReactBehavior.h"

#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Id = NpcBehaviorManager;

constexpr int kPlayAnimFlags = 2;
constexpr int kPlayAnimPriority = 9;

}  // namespace

Npc* GrevikHitReactBehavior::Owner() const { return m_pManager ? steering::OwnerNpc(m_pManager) : nullptr; }

void GrevikHitReactBehavior::Play(int animParam) {
    PlayAnimInit init;
    init.m_idAnim = DataUnitID(static_cast<unsigned int>(GetParams().Int(animParam, 0)));
    init.m_iChannel = 0;
    init.m_rTransTime = -1.0f;
    init.m_rStartTime = 0.0f;
    init.m_rSpeed = 1.0f;
    init.m_eFlags = kPlayAnimFlags;
    init.m_ePriority = kPlayAnimPriority;
    AddChildBehavior(Id::kPlayAnim, kWholeBody, &init);
}

void GrevikHitReactBehavior::Spawn(int effectParam, float raise) {
    const int effect = GetParams().Int(effectParam, -1);
    Npc* npc = Owner();
    if (effect == -1 || !npc || !g_pObjectManager) return;
    Object* self = npc->GetEngineObject();
    SimpleFrame frame = self->GetFrame();
    frame.position.y += raise;
    ObjInitParams init;
    init.iParamType = 0;
    init.parent.SetObject(self);
    init.spawner.SetObject(self);
    g_pObjectManager->SpawnObject(self, &frame, &init, effect);
}

void GrevikHitReactBehavior::Start() {
    Npc* npc = Owner();
    if (!npc) return;
    npc->PushRunDetectAlways();
    Object* self = npc->GetEngineObject();
    m_iMode = kDiving;
    m_rTimer = -1.0f;
    m_rStartY = self->GetPosition().y;
    Play(Def::DiveAnim);
    npc->GetMovementSystem().Stop();
    npc->GetCollisionSystem().SetNotCollideable(true);
    GroundConstraintManager& ground = npc->GetGroundConstraintManager();
    ground.SetFlag(GroundConstraintManager::kConstrain, false);
    ground.SetFlag(GroundConstraintManager::kDontLift, true);
    self->CastShadow(false);
    Spawn(Def::DiveEffect, 0.0f);
}

int GrevikHitReactBehavior::InternalMessage(int, int message, const BehaviorRetVal*) {
    if (message != kFinished) return 0;
    if (m_iMode == kDiving)
        m_rTimer = GetParams().Float(Def::EmergeTime, 0.0f);
    else
        SendToParent(kFinished, nullptr);
    return 1;
}

void GrevikHitReactBehavior::Emerge() {
    Npc* npc = Owner();
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    m_iMode = kEmerging;
    const float depth = m_rStartY - self->GetPosition().y;
    VECTOR3D point = self->GetPosition();
    LinkManager& links = self->GetLinks();
    if (links.GetCount() > 0) {
        const int pick = DecisionRand() % links.GetCount();
        // A link whose object is gone leaves the table as it is read; then the wight comes up where
        // it went down.
        if (Object* at = links.GetObject(pick)) point = at->GetPosition();
    }
    point.y -= depth;
    npc->GetMovementSystem().Teleport(point);
    npc->GetMovementSystem().Reinitialize();
    npc->GetCollisionSystem().UpdateLastPosition(point);
    ClearChildren();
    Play(Def::EmergeAnim);
    Spawn(Def::EmergeEffect, depth);
}

void GrevikHitReactBehavior::Update() {
    Npc* npc = Owner();
    if (!npc) return;
    npc->GetEngineObject()->SetNotCollideable(true);
    if (m_rTimer < 0.0f) return;
    m_rTimer -= g_GameState.GetTimeStep();
    if (m_rTimer < 0.0f) Emerge();
}

void GrevikHitReactBehavior::End() {
    Npc* npc = Owner();
    if (!npc) return;
    npc->GetCollisionSystem().SetNotCollideable(false);
    Object* self = npc->GetEngineObject();
    self->SetNotCollideable(false);
    GroundConstraintManager& ground = npc->GetGroundConstraintManager();
    ground.SetFlag(GroundConstraintManager::kDontLift, false);
    ground.SetFlag(GroundConstraintManager::kConstrain, true);
    self->CastShadow(true);
    npc->PopRunDetectAlways();
}

int GrevikHitReactBehavior::Save(DataResource* r) {
    r->Write(m_iMode);
    r->Write(m_rTimer);
    r->Write(m_rStartY);
    return 0;
}

int GrevikHitReactBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_iMode);
    r->Read(&m_rTimer);
    r->Read(&m_rStartY);
    return 0;
}
