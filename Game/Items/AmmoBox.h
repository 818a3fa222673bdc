// AmmoBox: a box that hands the hero a number of what it holds (items through their own
// additions, anything else straight into the inventory); it is left lying while he holds the
// most of its content he may.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class AmmoBox : public Item {
public:
    using Def = AmmoBoxDef;

    explicit AmmoBox(Object* object) : Item(object) {}
    int AddToInventory(Object* picker) override;
    bool CanBePickedUp(Object* picker) const override;

    static bool Is(const Object* object);
    static AmmoBox* Get(const Object* object);
};
