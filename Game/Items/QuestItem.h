// QuestItem: an item the hero carries for the story; using it from the inventory does nothing.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class QuestItem : public Item {
public:
    using Def = QuestItemDef;
    explicit QuestItem(Object* object) : Item(object) {}
};
