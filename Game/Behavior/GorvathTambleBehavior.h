// GorvathTambleBehavior: a flying creature's part in a scripted scene. It flies on the spot with its
// head on the hero and shoots volleys at him from one channel, and a hit plays a short reaction
// that holds the volleys until it is over.
#pragma once

#include "Game/Behavior/TambleBehavior.h"

class GorvathTambleBehavior : public TambleBehavior {
public:
    using Def = GorvathTambleBehaviorDef;

    using TambleBehavior::TambleBehavior;
    void Start() override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    float GetVolleyTimer() const { return m_rVolleyTimer; }
    float GetShotTimer() const { return m_rShotTimer; }
    int GetShots() const { return m_iShots; }
    bool IsHitReacting() const { return m_fHitReacting != 0; }

private:
    void Fly();

    float m_rVolleyTimer = 0.0f;
    float m_rShotTimer = 0.0f;
    int m_iShots = 0;
    int m_fHitReacting = 0;
};
