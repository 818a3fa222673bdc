// LevelTransition: a level exit. Its message fades the screen to black; then the level being left
// is kept in memory, the hero's own values are carried over, and the destination level is entered
// (as it was left, when the player has been there) with the hero at its spawn point for this level.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class GUILevelTransition;

class LevelTransition : public QFLObject {
public:
    using Def = LevelTransitionDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit LevelTransition(Object* object);
    ~LevelTransition() override;
    int RestoreMethod() const override { return 1; }

    int Activate(Param_Message* message);
    // Game event 9: the transition of this exit.
    void DoTransition();
    // Game event 9's hook: the transition last asked for; nothing when its level is gone.
    static void DoLastTransition();

    GUILevelTransition* GetScreen() const { return m_pScreen; }

    // "+tracetransitions": a line on standard output as each transition leaves and arrives.
    static bool s_bTrace;

private:
    static const MessageMap s_msgmap[];
    GUILevelTransition* m_pScreen = nullptr;
};

// The level transition whose transition was last asked for; null once its level is gone.
extern LevelTransition* g_pLevelTransitionObj;
