// The pause screen the Start button opens over the game: a panel with the first text of its
// template's string list as its title, the second as a wrapped text, and a button for each
// further text. Start, cancel or any of its buttons closes it; the game stays paused while it
// is shown. Until the string select box of the menus exists, it lays out its own controls.
#pragma once

#include "Game/GUI/GUIControls.h"

class GUIPauseGame : public GUI, public GUICallback {
public:
    using Def = StringSelectBoxDef;
    static constexpr int kCmdStart = 1003;

    explicit GUIPauseGame(int templateId);

    bool ProcessInput(int command) override;
    bool Setup() override;
    int EndCallbackFunc(GUI* sender) override;

    int GetNumButtons() const { return m_pButtons ? m_pButtons->GetNumChildren() : 0; }

private:
    GUIControl_Text* m_pTitle = nullptr;
    GUIControl_Textbox* m_pText = nullptr;
    // The buttons, in a plain element of their own so that the focus moves only among them.
    GUI* m_pButtons = nullptr;
};
