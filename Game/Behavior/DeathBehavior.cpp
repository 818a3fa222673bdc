#include "Game/Behavior/DeathBehavior.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Core/GameState.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Items/Item.h"
#include "Game/Nav/GroundConstraintManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr struct { float initialYVelocity = 0.5f; } kDefault;

constexpr float kLevelUnit = 2048.0f;
constexpr float kThrowSpread = 4096.0f;
constexpr unsigned int kPlayOnceFlags = 3;
constexpr int kDeathPriority = 9;
// A body falling longer than this has nothing below it to land on: it falls no further.
constexpr float kMaxFallTime = 5.0f;
// The second word of a message sent by an animation event.
constexpr unsigned int kFromAnimEvent = 1;

float Random01() { return static_cast<float>(DecisionRand()) * (1.0f / 2147483648.0f); }

}  // namespace

void DeathBehavior::Start(BehaviorInit* init) {
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (npc) npc->SetHealth(0.0f);
    const auto* record = static_cast<const DeathInit*>(init);
    if (record && record->anim != 0) {
        m_idAnim = record->anim;
    } else {
        int n = 0;
        const ParamClass params = GetParams();
        const int* list = params.List(Def::DeathAnim, &n);
        std::vector<DataUnitID> ids;
        for (int i = 0; list && i < n; ++i) ids.push_back(DataUnitID(static_cast<unsigned int>(list[i])));
        m_idAnim = ids.empty()
                       ? DataUnitID(0)
                       : g_pAnimdb->ChooseDataUnit(ids.data(), n, n > 1 ? DecisionRand() % n : -1, -1);
    }
    PlayAnimInit play;
    play.m_idAnim = m_idAnim;
    play.m_rStartTime = 0.0f;
    play.m_eFlags = kPlayOnceFlags;
    play.m_ePriority = kDeathPriority;
    AddChildBehavior(NpcBehaviorManager::kPlayAnim, kWholeBody, &play);
    if (npc) {
        // Killed in the air, the body falls to the ground before the NPC shuts down.
        // (Its last ground step found the ground beyond reach.)
        const bool inAir =
            npc->GetMovementSystem().IsFalling() ||
            (npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kBeyondSnapDistance);
        npc->GetMovementSystem().Stop();
        npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, false);
        m_rFallTime = 0.0f;
        if (inAir) AddChildBehavior(NpcBehaviorManager::kSimpleFall, kWholeBody, nullptr);
        m_vStartPosition = npc->GetEngineObject()->GetWorldSpaceBSphere().center;
        npc->PushRunAlways();
        npc->PushDetectAlways();
    }
    m_fItemsSpawned = 0;
}

void DeathBehavior::Update() {
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (HaveChild(NpcBehaviorManager::kSimpleFall)) {
        m_rFallTime += g_GameState.GetTimeStep();
        if (m_rFallTime > kMaxFallTime) EndFall();
    }
    if (NumChildren() > 0) {
        if (m_fItemsSpawned) return;
        Animation* anim = g_pAnimdb->GetAnimFromId(m_idAnim);
        if (!anim) return;
        // An animation that carries the item event throws them at that moment instead.
        if (anim->GetState() == eDataUnitValid && !anim->HasAnimationMessage(kMsgDeathItems) && npc) {
            SpawnDeathItems(npc->GetEngineObject()->GetWorldAnimatedSphere().center, m_vStartPosition);
            m_fItemsSpawned = 1;
        }
        anim->Release(0);
        return;
    }
    if (m_fResumed && !m_fItemsSpawned && npc) {
        SpawnDeathItems(m_vStartPosition, m_vStartPosition);
        m_fItemsSpawned = 1;
    }
    DestroyBehaviors();
    if (npc) npc->PermanentShutDown();
}

int DeathBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (message != kFinished) return 0;
    if (child == NpcBehaviorManager::kSimpleFall) {
        EndFall();
        return 1;
    }
    // The death animation is over: its last frame is held.
    if (child == NpcBehaviorManager::kPlayAnim)
        if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) {
            npc->GetAnimationManager().SetAnimSpeed(0.0f, 0);
            npc->GetAnimationManager().SetAnimTimeToEnd();
        }
    return 1;
}

int DeathBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message) return 0;
    const unsigned int value = message->message->GetMsgValue() & 0xffffu;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(message->message);
    if (value == kMsgDeathItems) {
        Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
        if (message->message->GetWord() != kFromAnimEvent || !npc || message->size < 16) return 0;
        // Once per death, however many item events the animation carries.
        if (m_fItemsSpawned) return 1;
        int node = -1;
        std::memcpy(&node, bytes + 12, sizeof node);
        SimpleFrame frame;
        const Actor* actor = npc->GetActor();
        const VECTOR3D at = actor && actor->GetWorldFrameFromNode(node, frame)
                                ? frame.position
                                : npc->GetEngineObject()->GetWorldAnimatedSphere().center;
        SpawnDeathItems(at, m_vStartPosition);
        m_fItemsSpawned = 1;
        return 1;
    }
    if (value == static_cast<unsigned int>(Npc::kMsgNotice) && message->size >= 16) {
        int subCode = -1;
        std::memcpy(&subCode, bytes + 12, sizeof subCode);
        // A dying NPC does not start its fall root.
        return subCode == Npc::kNoticeLeftGround ? 1 : 0;
    }
    return 0;
}

void DeathBehavior::EndFall() {
    RemoveChild(NpcBehaviorManager::kSimpleFall);
    // The fall's end gives the ground constraint back; a dead body keeps it off.
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager))
        npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, false);
}

void DeathBehavior::End() {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) {
        npc->PopRunAlways();
        npc->PopDetectAlways();
    }
}

void DeathBehavior::SpawnDeathItems(const VECTOR3D& position, const VECTOR3D& dropSpot) {
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return;
    Object* owner = npc->GetEngineObject();
    int n = 0;
    const int* items = npc->ParamList(NPCDef::DeathItems, &n);
    const float up = npc->ParamFloat(NPCDef::InitialYVelocity, kDefault.initialYVelocity) * kLevelUnit;
    for (int i = 0; items && i < n; ++i) {
        const float x = Random01() * 2.0f * kThrowSpread - kThrowSpread;
        const float z = Random01() * 2.0f * kThrowSpread - kThrowSpread;
        Item::SpawnItem(owner, items[i], VECTOR3D(x, up, z), position, owner->GetPosition().y, dropSpot);
    }
}

int DeathBehavior::Save(DataResource* r) {
    r->Write(m_vStartPosition.x);
    r->Write(m_vStartPosition.y);
    r->Write(m_vStartPosition.z);
    r->Write(m_fItemsSpawned);
    r->Write(static_cast<unsigned int>(m_idAnim));
    return 1;
}

int DeathBehavior::Load(Object*, DataResource* r) {
    unsigned int anim = 0;
    r->Read(&m_vStartPosition.x);
    r->Read(&m_vStartPosition.y);
    r->Read(&m_vStartPosition.z);
    r->Read(&m_fItemsSpawned);
    r->Read(&anim);
    m_idAnim = DataUnitID(anim);
    // The run and detect requests it holds come back with the NPC's own record, for End to give back.
    m_fResumed = 1;
    return 1;
}
