// Quest: a level object that starts a quest on one message and completes it on another. A started
// quest is recorded in the map region of the level (the game's map regions, carried from level to
// level), and each start and completion is announced in the in-game message list.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataTypes.h"

class Quest : public QFLObject {
public:
    using Def = QuestDef;

    explicit Quest(Object* object);
    ~Quest() override = default;

    int StartQuest(Param_Message* message);
    int CompleteQuest(Param_Message* message);

    // The identifier of the quest's template, which its records keep.
    DataUnitID GetQuestId() const;

private:
    void Announce(bool completed) const;

    static const MessageMap s_msgmap[];
};
