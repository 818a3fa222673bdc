// Spell: an item the hero selects from the inventory to cast; its parameters are read by the
// hero's casting.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class Spell : public Item {
public:
    using Def = SpellDef;
    explicit Spell(Object* object) : Item(object) {}
};
