// ManaTrigger: an invisible trigger double-linked with the hero that sends its message when the
// hero's mana crosses the threshold the chosen way.
#pragma once

#include "Game/Level/ThresholdTrigger.h"

class ManaTrigger : public ThresholdTrigger {
public:
    using Def = ManaThresholdTriggerDef;
    // The notice the hero sends to the objects it links to when its mana changes.
    static constexpr unsigned int kMsgManaChanged = 0x200D;

    explicit ManaTrigger(Object* object) : ThresholdTrigger(object) {}
    ~ManaTrigger() override;

protected:
    bool IsHost(Object* object) const override;
    float ValueOf(Object* host) const override;
    unsigned int Notice() const override;
    const char* WrongHostText() const override;
};
