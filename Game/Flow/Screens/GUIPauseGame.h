// The pause menu that Start opens over the game: resume, save, continue (the newest save), load,
// options and quit. The save entries follow the memory card every half second; quitting asks
// first. Its music plays while it is up.
#pragma once

#include "Game/Flow/Screens/GUIStringSelectBox.h"

class GUIOptionsMenu;

class GUIPauseGame : public GUIStringSelectBox {
public:
    enum : int {
        kEntryResume = 0,
        kEntrySave = 1,
        kEntryContinue = 2,
        kEntryLoad = 3,
        kEntryOptions = 4,
        kEntryQuit = 5,
    };
    static constexpr int kCmdStart = 1003;
    static constexpr float kFadeSeconds = 0.3f;

    explicit GUIPauseGame(int templateId);
    ~GUIPauseGame() override;

    bool Setup() override;
    bool ProcessInput(int command) override;
    int Update() override;
    int EndCallbackFunc(GUI* sender) override;

    void HandleButtonPress(int entry);
    void DoResume();
    bool DoLoadSave(int mode);
    bool DoOptions();
    bool DoQuit();
    void SetLoadSaveStatus();
    void HandleQuitConfirmCallback(int button);

    bool IsOpeningOptions() const { return m_bOpeningOptions != 0; }
    int GetMusic() const { return m_iMusic; }
    static float s_rCheckTimer;

private:
    int m_bOpeningOptions = 0;
    GUIOptionsMenu* m_pOptions = nullptr;
    int m_iMusic = 0;
    int m_bResume = 0;
};
