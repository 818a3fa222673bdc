// StoryTrigger: a level object that opens the story screen it names on its message; when the
// player closes the screen, the trigger sends its ending message.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class StoryTrigger : public QFLObject {
public:
    using Def = StoryTriggerDef;

    explicit StoryTrigger(Object* object);
    ~StoryTrigger() override = default;

    int HandleMessageActivate(Param_Message* message);

private:
    static const MessageMap s_msgmap[];
};
