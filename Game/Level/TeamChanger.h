// TeamChanger: an invisible level object that, on its message, puts every NPC and the hero it is
// linked to on its team for good (their current and original teams). It runs nothing per frame.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class TeamChanger : public QFLObject {
public:
    using Def = TeamChangerDef;

    explicit TeamChanger(Object* object);
    ~TeamChanger() override = default;

    int ChangeTeam(Param_Message* message);

private:
    static const MessageMap s_msgmap[];
};
