#include "Game/Npc/GrevikWight.h"

namespace {

constexpr struct { float damageThreshold = 10.0f; } kDefault;

}  // namespace

int GrevikWight::StartHitReaction(DamageMsg* m) {
    const int dive = ParamInt(Def::GrevikHitReact, -1);
    // Without a dive template a heavy hit takes the usual reaction: the root must not be left
    // changed to nothing.
    if (dive != -1 && m && ParamFloat(Def::DamageThreshold, kDefault.damageThreshold) < m->m_Info.m_fDamage &&
        !IsDead()) {
        GetBehaviorManager().PushRootBehavior();
        GetBehaviorManager().ChangeRootBehaviorFromTemplate(dive, nullptr, nullptr);
        return 1;
    }
    return Npc::StartHitReaction(m);
}
