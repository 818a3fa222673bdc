// The screen of a level exit: it pauses the game and fades the picture to black, and once the fade
// is done and its background is ready it asks the game flow for the level transition (game event
// 9). The game flow takes it off again when the next level has been entered.
#pragma once

#include "Game/GUI/GUI.h"

class GUILevelTransition : public GUI {
public:
    static constexpr unsigned int kEventTransition = 9;

    // The background template index, -1 for none.
    explicit GUILevelTransition(int backgroundTemplate);
    int Update() override;
    bool DrawBeforeChildren() override;

    bool IsEventQueued() const { return m_bEventQueued; }

private:
    bool m_bEventQueued = false;
};
