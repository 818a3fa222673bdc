// HealthTrigger: an invisible trigger double-linked with a damageable object (a boss, a crate,
// the hero) that sends its message when the host's health crosses the threshold the chosen way.
#pragma once

#include "Game/Level/ThresholdTrigger.h"

class HealthTrigger : public ThresholdTrigger {
public:
    using Def = HealthThresholdTriggerDef;

    explicit HealthTrigger(Object* object) : ThresholdTrigger(object) {}
    ~HealthTrigger() override;

protected:
    bool IsHost(Object* object) const override;
    float ValueOf(Object* host) const override;
    unsigned int Notice() const override;
    const char* WrongHostText() const override;
};
