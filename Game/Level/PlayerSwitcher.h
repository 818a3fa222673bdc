// PlayerSwitcher: a level object that turns the hero into another one: the one player object takes
// the other Player template and its model, and each hero's health, mana, purity, inventory and
// spell are kept apart in the carried-over records, so that switching back gives a hero its own.
#pragma once

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Level/ActionObject.h"

class PlayerSwitcher : public ActionObject {
public:
    using Def = PlayerSwitcherDef;

    explicit PlayerSwitcher(Object* object) : ActionObject(object) {}
    ~PlayerSwitcher() override;
    // The target is not used: the switch is always the level's player object's.
    void PerformAction(Object* target) override;
};
