#include "Game/Level/Attract.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/Player.h"

namespace {

constexpr struct {
    float duration = 20.0f;
    int canAttract = 1;
} kDefault;

// The NPC of an entry of the level's NPC list, when it is one with a game object.
Npc* NpcAt(int i) {
    Object* o = g_QFLGlobals.m_NPCList.Get(i);
    return o && Npc::Is(o) ? Npc::Get(o) : nullptr;
}

}  // namespace

int Attract::Initialize(const ObjInitParams* params) {
    if (!params) return -13;
    Start(ParamFloat(Def::Duration, kDefault.duration), const_cast<ObjectLink&>(params->parent).GetObject());
    return ChangeTeams();
}

Player* Attract::ThePlayer() {
    Object* self = g_pObjectManager->GetPlayerObject();
    Player* player = self && Player::Is(self) ? Player::Get(self) : nullptr;
    if (!player) m_pEngineObject->Error("No Player, WTF?!?!");
    return player;
}

void Attract::TellTeamChanged(Object* npc) {
    Npc::Notice notice;
    notice.SetMsgValue(Npc::kMsgNotice);
    notice.subCode = Npc::kNoticeTeamChanged;
    g_pMessage->Message(m_pEngineObject, npc, &notice, 16, 7);
}

int Attract::ChangeTeams() {
    Player* player = ThePlayer();
    if (!player) return -9;
    const int playerTeam = player->GetTeamTemplate();
    if (playerTeam == -1) {
        m_pEngineObject->Error("Player is not on a team, Attract effect cannot work!");
        return -9;
    }
    Object* target = GetOwner();
    if (!target) return -9;
    if (!target->GetParams().Int(NPCDef::CanAttractEffect, kDefault.canAttract)) return -9;
    Npc* npc = Npc::Is(target) ? Npc::Get(target) : nullptr;
    if (!npc) return -9;
    const int npcTeam = npc->GetTeamTemplate();
    if (npcTeam == -1) {
        m_pEngineObject->Error("Npc is not on a team, Attract effect cannot work!");
        return -9;
    }
    if (npcTeam == playerTeam) return -13;

    npc->SetTeamTemplate(playerTeam);
    const int newTeam = ParamInt(Def::NewPlayerTeam, -1);
    for (int i = 0; i < g_QFLGlobals.m_NPCList.Count(); ++i) {
        Npc* other = NpcAt(i);
        if (!other) continue;
        if (other->GetOriginalTeamTemplate() != playerTeam)
            TellTeamChanged(other->GetEngineObject());
        else
            other->SetTeamTemplate(newTeam);
    }
    ++g_QFLGlobals.m_ClassCounter.iAttract;
    player->SetTeamTemplate(newTeam);
    return 0;
}

int Attract::Run() {
    Object* target = GetOwner();
    if (!target) {
        Destroy();
        return 0;
    }
    if (const DamageableQFLObject* damageable = DamageableQFLObject::Get(target);
        damageable && damageable->IsDead()) {
        Destroy();
        return 0;
    }
    Update();
    if (!IsActive()) Destroy();
    return 0;
}

int Attract::RevertTeams() {
    Player* player = ThePlayer();
    if (!player) return -9;
    if (Object* target = GetOwner())
        if (Npc* npc = Npc::Is(target) ? Npc::Get(target) : nullptr) npc->RevertToOriginalTeam();
    const int count = g_QFLGlobals.m_ClassCounter.iAttract - 1;
    if (count < 0) return 0;
    g_QFLGlobals.m_ClassCounter.iAttract = count;
    // Another attract still holds the hero's side.
    if (count != 0) return 0;
    const int newTeam = ParamInt(Def::NewPlayerTeam, -1);
    player->RevertToOriginalTeam();
    for (int i = 0; i < g_QFLGlobals.m_NPCList.Count(); ++i) {
        Npc* other = NpcAt(i);
        if (!other) continue;
        if (other->GetTeamTemplate() != newTeam)
            TellTeamChanged(other->GetEngineObject());
        else
            other->RevertToOriginalTeam();
    }
    return 0;
}

void Attract::Destroy() {
    RevertTeams();
    m_pEngineObject->Destroy();
}

int Attract::Load(DataResource* r) { return BasicEffect::Load(r); }

int Attract::Save(DataResource* r) { return BasicEffect::Save(r); }
