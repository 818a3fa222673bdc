#include "Game/Items/HealthBonusItem.h"

#include "Game/Damage/DamageableQFLObject.h"

namespace {

// What the item does where its template lacks a parameter.
constexpr struct { float bonusAmount = 10.0f; } kDefault;

}  // namespace

int HealthBonusItem::Activate() {
    DamageableQFLObject* owner = DamageableQFLObject::Get(GetOwner());
    if (!owner) return -13;
    owner->SetHealth(owner->GetHealth() + ParamFloat(Def::BonusAmount, kDefault.bonusAmount));
    return Item::Activate();
}

bool HealthBonusItem::CanBePickedUp(Object* picker) const {
    if (!Item::CanBePickedUp(picker)) return false;
    return !IsInstantActivate() || !PlayerHasMaxHealth(picker);
}

bool HealthBonusItem::PlayerHasMaxHealth(const Object* object) const {
    const DamageableQFLObject* d = DamageableQFLObject::Get(object);
    return d && d->GetHealth() == d->GetHealthMax();
}
