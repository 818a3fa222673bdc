// MeleeWeapon: the item a character swings (swords, clubs). This far it is held and put away:
// equipping binds it to its wielder, stowing takes its object out of the world. The swing, its
// hits and their effects come with the weapon's own work.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class MeleeWeapon : public Item {
public:
    using Def = MeleeWeaponDef;

    explicit MeleeWeapon(Object* object) : Item(object) {}
    int ProcessDropped() override { return 0; }
    int ProcessEquipped(Object* wielder) override { return BindToHolder(wielder); }
    int ProcessStowed(Object*) override { return LeaveWorld(); }

    static bool Is(const Object* object);
    static MeleeWeapon* Get(const Object* object);
};
