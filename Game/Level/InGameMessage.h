// InGameMessage: a level object that, on its message, shows a line of text in the in-game message
// list, in the quest notice template it names.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class InGameMessage : public QFLObject {
public:
    using Def = InGameMessageDef;

    explicit InGameMessage(Object* object);
    ~InGameMessage() override = default;

    int HandleMessageActivate(Param_Message* message);

private:
    static const MessageMap s_msgmap[];
};
