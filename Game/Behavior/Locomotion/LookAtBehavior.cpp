#include "Game/Behavior/Locomotion/LookAtBehavior.h"

#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

void LookAtBehavior::Start(BehaviorInit* init) {
    const auto* r = static_cast<LookAtInit*>(init);
    m_fTurning = 0;
    m_fTurnBody = r ? r->flags : 0;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc || !r) return;
    GazeSystem& gaze = npc->GetGazeSystem();
    if (Object* target = const_cast<LookAtInit*>(r)->object.GetObject())
        gaze.LookAtObject(target, GetParams().Float(Def::HeightPercentage, kDefaultHeightPercentage));
    else
        gaze.LookAtPoint(r->point);
}

void LookAtBehavior::Update() {
    if (!m_fTurnBody || m_fTurning) return;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc || npc->GetGazeSystem().IsInRange()) return;
    m_fTurning = 1;
    FaceTowardsInit face;
    face.m_vTarget = npc->GetGazeSystem().GetGazePosition();
    AddChildBehavior(NpcBehaviorManager::kFaceTowards, kWholeBody, &face);
}

int LookAtBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child != NpcBehaviorManager::kFaceTowards || message != kFinished) return 0;
    RemoveChild(NpcBehaviorManager::kFaceTowards);
    m_fTurning = 0;
    return 1;
}

void LookAtBehavior::End() {
    if (Npc* npc = steering::OwnerNpc(m_pManager)) npc->GetGazeSystem().ReleaseGaze();
}

int LookAtBehavior::Save(DataResource* r) {
    r->Write(m_fTurnBody);
    r->Write(m_fTurning);
    return 0;
}

int LookAtBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_fTurnBody);
    r->Read(&m_fTurning);
    return 0;
}
