// Skarth: a creature that fire heals and only an explosive stuns; it can be hurt only while the stun
// lasts. Each kind of hit, and the stun's end, sends the designer's message to its links.
#pragma once

#include "Game/Npc/DurnleyNpc.h"

class Skarth : public DurnleyNpc {
public:
    using Def = SkarthDef;

    explicit Skarth(Object* object) : DurnleyNpc(object) {}
    ~Skarth() override = default;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    float ProcessDamage(DamageInfo& info) override;

    bool IsStunned() const { return m_rStunTimer >= 0.0f; }
    float GetStunTimer() const { return m_rStunTimer; }

private:
    void Send(int parameter);

    float m_rStunTimer = -1.0f;
};
