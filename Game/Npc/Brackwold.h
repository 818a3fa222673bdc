// Brackwold: a creature whose two arms must be destroyed before a hit can kill it. Hits on an arm
// wear its health down until it comes off, and the creature fights with the side it has left; hits
// on the body send the designer's messages and do no harm until both arms are gone.
#pragma once

#include "Game/Npc/DurnleyNpc.h"

class Brackwold : public DurnleyNpc {
public:
    using Def = BrackwoldDef;

    explicit Brackwold(Object* object) : DurnleyNpc(object) {}
    ~Brackwold() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    float ProcessDamage(DamageInfo& info) override;
    int GetBehaviorParam(int behaviorId) const override;

    float GetLeftArmHealth() const { return m_rLeftArmHealth; }
    float GetRightArmHealth() const { return m_rRightArmHealth; }
    int GetBodyHitsLeft() const { return m_iBodyHitsLeft; }
    // The arms' health and the body hits to the switch, from the template.
    void ReadArms();

private:
    float m_rLeftArmHealth = 0.0f;
    float m_rRightArmHealth = 0.0f;
    int m_iBodyHitsLeft = 0;
};
