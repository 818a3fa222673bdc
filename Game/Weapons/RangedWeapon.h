// RangedWeapon: the item a character shoots with (bows and the like). This far it is held and put
// away: equipping binds it to its holder, stowing takes its object out of the world. Its shots,
// ammunition and tracers come with the weapon's own work.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class RangedWeapon : public Item {
public:
    using Def = RangedWeaponDef;

    explicit RangedWeapon(Object* object) : Item(object) {}
    int ProcessEquipped(Object* holder) override { return BindToHolder(holder); }
    int ProcessStowed(Object*) override { return LeaveWorld(); }
};
