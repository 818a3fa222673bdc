#include "Game/Level/DamageAction.h"

#include "Engine/Core/GameState.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"

namespace {

constexpr struct {
    int method = DamageAction::kAllAtOnce;
    float damage = 10.0f;
    float hitReactStrength = 0.0f;
    int specialHitReaction = -1;
} kDefault;

}  // namespace

DamageAction::~DamageAction() = default;

void DamageAction::PerformAction(Object* target) {
    DamageableQFLObject* victim = target ? DamageableQFLObject::Get(target) : nullptr;
    if (!victim) return;
    float amount = ParamFloat(Def::Damage, kDefault.damage);
    if (ParamInt(Def::Method, kDefault.method) == kPerSecond) amount *= g_GameState.GetTimeStep();
    DamageInfo info;
    info.m_fDamage = amount;
    info.m_fHitReactStrength = ParamFloat(Def::HitReactStrength, kDefault.hitReactStrength);
    info.m_iSpecialHitReact = ParamInt(Def::SpecialHitReactionTemplate, kDefault.specialHitReaction);
    victim->ProcessDamage(info);
}
