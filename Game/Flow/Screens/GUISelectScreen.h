// The select screen the hero's select button opens: resume, the quests and the map. Its music
// plays while it is up.
#pragma once

#include "Game/Flow/Screens/GUIStringSelectBox.h"

class GUISelectScreen : public GUIStringSelectBox {
public:
    enum : int { kEntryResume = 0, kEntryQuests = 1, kEntryMap = 2 };
    static constexpr int kCmdResume = 1002;

    explicit GUISelectScreen(int templateId);
    ~GUISelectScreen() override;

    bool Setup() override;
    bool ProcessInput(int command) override;
    int Update() override;
    int EndCallbackFunc(GUI* sender) override;
    bool UnhideWhenTopLevel(EGUIState*) override { return true; }

    void HandleButtonPress(int entry);
    void DoResume() { m_bResume = 1; }
    bool DoQuests();
    bool DoMap();
    int GetMusic() const { return m_iMusic; }

private:
    int m_iMusic = 0;
    int m_bResume = 0;
};
