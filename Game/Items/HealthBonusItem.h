// HealthBonusItem: a pick-up that gives the hero health, at once (left lying while his health is
// full) or when he uses it from the inventory.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class HealthBonusItem : public Item {
public:
    using Def = HealthBonusItemDef;

    explicit HealthBonusItem(Object* object) : Item(object) {}
    int Activate() override;
    bool CanBePickedUp(Object* picker) const override;
    bool PlayerHasMaxHealth(const Object* object) const;
};
