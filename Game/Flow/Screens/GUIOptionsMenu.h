// The options menu: audio settings, screen adjustment, save the settings to the memory card, and
// back, which fades the menu out. The main and the pause menu open it.
#pragma once

#include "Game/Flow/Screens/GUIStringSelectBox.h"

class GUIOptionsMenu : public GUIStringSelectBox {
public:
    enum : int { kEntryAudio = 0, kEntryScreen = 1, kEntrySaveSettings = 2, kEntryBack = 3 };
    static constexpr int kCmdBack = 1001;
    static constexpr float kFadeSeconds = 0.3f;

    GUIOptionsMenu(int templateId, bool withBackground);
    ~GUIOptionsMenu() override = default;

    bool Setup() override;
    bool ProcessInput(int command) override;
    int Update() override;
    int EndCallbackFunc(GUI* sender) override;
    bool UnhideWhenTopLevel(EGUIState* state) override;

    void HandleButtonPress(int entry);
    bool DoAudio();
    bool DoScreenAlignment();
    // 0 when the settings were written to the card.
    int DoSaveSettings();
    void DoBack();
    bool IsLeaving() const { return m_bLeaving != 0; }

private:
    int m_bLeaving = 0;
};
