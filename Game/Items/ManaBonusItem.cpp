#include "Game/Items/ManaBonusItem.h"

#include "Game/Items/ItemPicker.h"

namespace {

// What the item does where its template lacks a parameter.
constexpr struct { float bonusAmount = 10.0f; } kDefault;

}  // namespace

int ManaBonusItem::Activate() {
    ItemPicker* owner = ItemPicker::Get(GetOwner());
    if (!owner) return -13;
    owner->ChangePickerMana(ParamFloat(Def::BonusAmount, kDefault.bonusAmount));
    return Item::Activate();
}

// An instant bonus obeys the general rules too, so that it is not taken through a closed lid or
// in a scene.
bool ManaBonusItem::CanBePickedUp(Object* picker) const {
    if (!Item::CanBePickedUp(picker)) return false;
    return !IsInstantActivate() || !PlayerHasMaxMana(picker);
}

bool ManaBonusItem::PlayerHasMaxMana(const Object* object) const {
    const ItemPicker* p = ItemPicker::Get(object);
    return p && p->GetPickerMana() == p->GetPickerMaxMana();
}
