// The main menu: new game, options, continue (the newest save) and load. The two save entries
// follow the memory card every half second; the menu hides while a screen it opened is up and
// fades back in when that screen is gone. It cannot be cancelled.
#pragma once

#include "Game/Flow/Screens/GUIStringSelectBox.h"

class GUILoadSave;

class GUIMainMenu : public GUIStringSelectBox {
public:
    using Def = MainMenuDef;
    enum : int { kEntryNewGame = 0, kEntryOptions = 1, kEntryContinue = 2, kEntryLoad = 3 };

    explicit GUIMainMenu(int templateId);
    ~GUIMainMenu() override = default;

    bool CanCancel() const override { return false; }
    bool UnhideWhenTopLevel(EGUIState* state) override;
    bool Setup() override;
    int Update() override;
    int EndCallbackFunc(GUI* sender) override;

    void HandleButtonPress(int entry);
    bool DoNewGame();
    bool DoOptions();
    bool DoLoad(int mode);

    int GetState() const { return m_iState; }
    GUILoadSave* GetLoadScreen() const { return m_pLoadScreen; }
    // The card check's timer, shared by every main menu.
    static float s_rCheckTimer;

private:
    // The save entries as the card says now.
    void CheckSaves();

    DataUnitID m_NewGameLevel = 0;
    int m_iState = 1;
    GUILoadSave* m_pLoadScreen = nullptr;
};
