// DurnleyNpc: the NPC every creature class derives from. Besides the counts of NPCs investigating
// and targeting the player it keeps the HUD's stealth meter up to date: heard while any
// investigates and none targets, seen while any targets, not detected once none does either.
#pragma once

#include "Game/Npc/Npc.h"

class DurnleyNpc : public Npc {
public:
    explicit DurnleyNpc(Object* object) : Npc(object) {}
    // Takes its share out while still a DurnleyNpc, so that the meter follows.
    ~DurnleyNpc() override;

    void AddNpcInvestigatingThePlayer() override;
    void RemoveNpcInvestigatingThePlayer() override;
    void AddNpcTargetingThePlayer() override;
    void RemoveNpcTargetingThePlayer() override;
};
