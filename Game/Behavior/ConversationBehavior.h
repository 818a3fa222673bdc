// ConversationBehavior ("Conversation"): a placeholder behaviour with no template; an NPC running
// it stands still and does nothing.
#pragma once

#include "Game/Behavior/Behavior.h"

class ConversationBehavior : public Behavior {
public:
    using Behavior::Behavior;
    // Adds no child and reports nothing.
    void Start() override {}
    const char* GetString() const override { return "Conversation"; }
};
