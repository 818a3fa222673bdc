// The load and save screen: the saves on the current memory card, newest first, each row with its
// thumbnail, name and date (in save mode below a row for a new save). The player loads, overwrites,
// creates or deletes a save and switches cards; every destructive step asks first, and an
// unformatted card is offered a format. Resume mode loads the newest save at once. The game event
// queue runs the load (event 10) and the save (event 11) on the open screen.
#pragma once

#include "Engine/Core/SaveGameDevice.h"
#include "Game/GUI/GUIControls.h"

class GUI_Alertbox;
class LoadSaveFileManager;

enum EGUILoadSaveMode : int {
    eGUILoadSaveLoad = 0,
    eGUILoadSaveSave = 1,
    eGUILoadSaveResume = 2,
};

class GUILoadSave : public GUI, public GUICallback {
public:
    using Def = LoadSaveGUIDef;
    static constexpr int kCmdDelete = 1010;
    static constexpr int kCmdChangeDevice = 1011;
    static constexpr unsigned int kEventLoad = 10;
    static constexpr unsigned int kEventSave = 11;

    GUILoadSave(EGUILoadSaveMode mode, bool fromMainMenu);
    ~GUILoadSave() override;

    bool ProcessInput(int command) override;
    bool CanCancel() const override { return true; }
    bool Setup() override;
    int Update() override;
    int EndCallbackFunc(GUI* sender) override;

    // Game events 10 and 11.
    void DoLoad();
    void DoSave();
    int GetLoadSaveState() const { return m_iState; }
    // "name date" of the selected row.
    const char* GetSelectedText();
    void RefreshSaveGameList();
    void RefreshFreeSpace();
    static void GetDateStringFromSaveGame(char* buffer, int saveIndex);
    void DoLoadConfirm();
    void DoSaveConfirm();
    void DoDeleteConfirm();
    void DoFormatConfirm();
    void DoDelete();
    void DoResume();

    // Whether the settled device holds saves; may settle the device or, given a flag, open the
    // chooser with the callback as its owner (and set the flag).
    static bool DoSavedGamesExist(bool* choosing, GUICallback* callback);
    static bool AreAnyDevicesValid();
    static int GetNumValidSaveDevices();
    static bool IsSaveDeviceSet() { return m_fDeviceIsSet != 0; }
    static void SaveDeviceIsSet(bool set) { m_fDeviceIsSet = set ? 1 : 0; }
    static int GetSaveDeviceString(ESaveGameDevice device, char* buffer, int size);
    static void ShowChangeDeviceGUI(GUICallback* callback);
    static void ShowFormatDeviceGUI(GUICallback* callback);
    // The save-game manager the screens use (the engine's unless a test put another).
    static LoadSaveFileManager& Manager();

    EGUILoadSaveMode GetMode() const { return m_eMode; }
    GUIControl_Listbox* GetListbox() const { return m_pListbox; }
    GUIControl_Text* GetStatusText() const { return m_pStatusText; }
    int GetNewSaveRow() const { return m_iNewSaveRow; }
    int GetSaveIndex() const { return m_iSaveIndex; }

    static int m_fDeviceIsSet;
    // Seconds until the next card check while browsing; one timer for all screens.
    static float rTimeout;

private:
    // A text of the screen's template (a string id parameter); empty when it is not at hand.
    void ParamText(int index, char* buffer) const;
    void QueueEvent(unsigned int type, int saveIndex);
    // After the chooser or the format screen reported: the card is checked again.
    void CheckDeviceAfterReport();
    GUI_Alertbox* Ask(const char* text, int state);

    GUIControl_Listbox* m_pListbox = nullptr;
    GUIControl_Text* m_pStatusText = nullptr;
    EGUILoadSaveMode m_eMode;
    int m_iState = 2;
    int m_iSelected = -1;
    int m_iNewSaveRow = -1;
    int m_iSaveIndex = 0;
    int m_fFromMainMenu;
    // The chooser or the read-error box waits for the first update, when this screen is on the
    // stack below it.
    int m_bOpenChooser = 0;
    int m_bShowReadError = 0;
    // A load left the running game, or the main menu that opened it: when the load fails, its
    // error box's OK goes to the main menu.
    int m_bLeftGame = 0;
};

extern GUILoadSave* g_pGUILoadSave;
