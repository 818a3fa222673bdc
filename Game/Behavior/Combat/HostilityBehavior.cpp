#include "Game/Behavior/Combat/HostilityBehavior.h"

#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/Combat/KillEnemiesBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr float kFirstSearchDelay = 0.5f;
constexpr float kRestartMin = 0.25f;
constexpr float kRestartSpread = 0.5f;

float R01() { return static_cast<float>(DecisionRand()) * (1.0f / static_cast<float>(RAND_MAX)); }

}  // namespace

void HostilityBehavior::AddCalmChild(const VECTOR3D& investigatePoint) {
    if (HasPotentialChildBehavior(NpcBehaviorManager::kListen)) {
        ListenInit init;
        init.home = m_vHome;
        init.investigatePoint = investigatePoint;
        AddChildBehavior(NpcBehaviorManager::kListen, kWholeBody, &init);
    } else {
        AddChildBehavior(NpcBehaviorManager::kIdle, kWholeBody, nullptr);
    }
    m_dwState |= kCalmChild;
}

void HostilityBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<HostilityInit*>(init);
    m_olOrigin.SetObject(r->detectionOrigin.GetObject());
    Object* owner = m_pManager->GetOwner();
    m_vHome = owner ? owner->GetPosition() : VECTOR3D();
    AddCalmChild(r->investigatePoint);
    m_rRestart = kFirstSearchDelay;
}

void HostilityBehavior::Start() {
    HostilityInit init;
    init.detectionOrigin.SetObject(m_pManager->GetOwner());
    Start(&init);
}

void HostilityBehavior::Update() {
    if (m_rRestart < 0.0f) return;
    m_rRestart -= g_GameState.GetTimeStep();
    if (m_rRestart >= 0.0f) return;
    KillEnemiesInit init;
    init.detectionOrigin.SetObject(m_olOrigin.GetObject());
    AddChildBehavior(NpcBehaviorManager::kKillEnemies, kWholeBody, &init);
}

int HostilityBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child == NpcBehaviorManager::kKillEnemies) {
        if (message == kFinished) {
            m_dwState &= ~kFighting;
            RemoveChild(NpcBehaviorManager::kKillEnemies);
            if (!(m_dwState & kCalmChild)) AddCalmChild(VECTOR3D());
            if (!(m_dwState & kListenerAlerted)) SendToParent(kDisengaged, nullptr);
            m_dwState &= ~kSoundPlayed;
            m_rRestart = kRestartMin + kRestartSpread * R01();
        } else if (message == kEngaged) {
            m_dwState |= kFighting;
            if (!(m_dwState & kSoundPlayed)) {
                m_dwState |= kSoundPlayed;
                int count = 0;
                const int* sounds = GetParams().List(Def::SeeYouSounds, &count);
                const int pick = count > 0 ? DecisionRand() % count : -1;
                Npc* npc = Npc::Get(m_pManager->GetOwner());
                if (npc)
                    npc->PlayVocalSound(DataUnitID(pick >= 0 ? static_cast<unsigned int>(sounds[pick]) : 0u));
            }
            if (m_dwState & kCalmChild) {
                RemoveChild(HaveChild(NpcBehaviorManager::kListen) ? NpcBehaviorManager::kListen
                                                                   : NpcBehaviorManager::kIdle);
                m_dwState &= ~kCalmChild;
            }
            SendToParent(kEngaged, nullptr);
        }
        return 1;
    }
    if (child == NpcBehaviorManager::kListen) {
        if (message == kEngaged) {
            m_dwState |= kListenerAlerted;
            SendToParent(kEngaged, nullptr);
        } else if (message == kDisengaged) {
            m_dwState &= ~kListenerAlerted;
            if (!(m_dwState & kFighting)) SendToParent(kDisengaged, nullptr);
        }
    }
    return 0;
}

int HostilityBehavior::Save(DataResource* r) {
    r->Write(m_rRestart);
    r->Write(m_dwState);
    m_olOrigin.Save(r);
    m_vHome.Save(r);
    return 0;
}

int HostilityBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_rRestart);
    r->Read(&m_dwState);
    m_olOrigin.ReleaseObject();
    m_olOrigin.Load(r);
    m_vHome.Load(r);
    return 0;
}
