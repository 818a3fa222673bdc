// InventoryAddRemove: a level object that gives the hero the items of its list, or takes one of
// each away (putting the weapon in his hand away when it is one of them), each time it is
// activated.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Level/ActionObject.h"

class InventoryAddRemove : public ActionObject {
public:
    using Def = InventoryAddRemoveDef;
    static_assert(Def::Target == ActionObject::Def::Target &&
                  Def::MsgActivate == ActionObject::Def::MsgActivate &&
                  Def::MsgDestroy == ActionObject::Def::MsgDestroy);
    enum EAction { kAdd = 0, kRemove = 1 };

    explicit InventoryAddRemove(Object* object) : ActionObject(object) {}
    void PerformAction(Object* target) override;
};
