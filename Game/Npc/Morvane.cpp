#include "Game/Npc/Morvane.h"

#include "Engine/World/ObjectManager.h"

namespace {

// The KillEnemies behaviour's id in the behaviour table.
constexpr int kKillEnemiesBehaviorId = 8;

}  // namespace

int Morvane::Run() {
    const DamageableQFLObject* hero =
        g_pObjectManager ? DamageableQFLObject::Get(g_pObjectManager->GetPlayerObject()) : nullptr;
    const bool inUse = hero && hero->IsVelkrinEquipped();
    if (inUse != m_fVelkrinInUse) {
        GetBehaviorManager().ResetBehavior(kKillEnemiesBehaviorId);
        const int channel = ParamInt(Def::SkullChannel, -1);
        GetAttachmentManager().DestroyObject(channel);
        const int skull = ParamInt(Def::Skull, -1);
        if (inUse && skull != -1) GetAttachmentManager().AddObject(channel, skull);
    }
    m_fVelkrinInUse = inUse;
    return Npc::Run();
}

int Morvane::GetBehaviorParam(int behaviorId) const {
    if (behaviorId == kKillEnemiesBehaviorId && m_fVelkrinInUse) return Def::AlternateKillEnemies;
    return Npc::GetBehaviorParam(behaviorId);
}
