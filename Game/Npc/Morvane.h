// Morvane: a creature that sees the hero through the ring's invisibility. While the hero wears the
// ring a skull shows in its hood and it fights with its alternate KillEnemies behaviour.
#pragma once

#include "Game/Npc/DurnleyNpc.h"

class Morvane : public DurnleyNpc {
public:
    using Def = MorvaneDef;

    explicit Morvane(Object* object) : DurnleyNpc(object) {}
    ~Morvane() override = default;
    int Run() override;
    int GetBehaviorParam(int behaviorId) const override;
    bool CanSeeInvisibleTargets() const override { return true; }

    bool IsVelkrinInUse() const { return m_fVelkrinInUse; }

private:
    bool m_fVelkrinInUse = false;
};
