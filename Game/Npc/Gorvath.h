// Gorvath: a flying creature with extra neck channels. In a scripted scene it runs its own scene
// behaviour, which keeps its head on the hero and shoots volleys at him.
#pragma once

#include "Game/Npc/DurnleyNpc.h"

class Gorvath : public DurnleyNpc {
public:
    using Def = GorvathDef;

    explicit Gorvath(Object* object) : DurnleyNpc(object) {}
    ~Gorvath() override = default;
    int Initialize(const ObjInitParams* params) override;
    int GetBehaviorParam(int behaviorId) const override;
    int ConvertBehaviorID(int id) const override;
};
