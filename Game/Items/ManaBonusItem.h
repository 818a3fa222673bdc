// ManaBonusItem: a pick-up that gives the hero mana, at once (left lying while his mana is full)
// or when he uses it from the inventory.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class ManaBonusItem : public Item {
public:
    using Def = ManaBonusItemDef;

    explicit ManaBonusItem(Object* object) : Item(object) {}
    int Activate() override;
    bool CanBePickedUp(Object* picker) const override;
    bool PlayerHasMaxMana(const Object* object) const;
};
