// EngineDebugSettings: the developer menu. An on-screen list of numbered run-time switches (the
// developer flags) on twelve pages, drawn on console 0 and steered with controller commands;
// everything else reads the flags through GetState. Entries are on/off switches, cycling states,
// numbers held by other objects, a hexadecimal address, or actions. Game code adds on/off entries
// at run time (flags 130 and up).
#pragma once

#include "Engine/Debug/DebugFlags.h"
#include "Engine/DebugMenu/EngineObjectProfiler.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Shared/Dynarray.h"

enum EngineDebugPages : int {
    DEBUGPAGE_SHOW_INFORMATION = 0,
    DEBUGPAGE_PROFILING = 1,
    DEBUGPAGE_MEMORY = 2,
    DEBUGPAGE_SUB_SYSTEMS = 3,
    DEBUGPAGE_RENDERING = 4,
    DEBUGPAGE_ADVANCED_RENDERING = 5,
    DEBUGPAGE_SCENE_GRAPH = 6,
    DEBUGPAGE_LIGHTING = 7,
    DEBUGPAGE_SOUND = 8,
    DEBUGPAGE_TELEPORT = 9,
    DEBUGPAGE_DEVELOPER_SWITCHES = 10,  // "QFL CHEATS": the dynamic entries
    DEBUGPAGE_CHEATS = 11,
    DEBUGPAGE_COUNT = 12,
};

extern const char* const g_szPageNames[DEBUGPAGE_COUNT];

class EngineDebugSettings : public InputDeviceUser, public DebugFlags {
public:
    struct Page {
        int m_iCurrentEntry = 0;
        DynamicArrayND<int, 8> m_Entries;  // flags in display order
    };

    EngineDebugSettings();
    ~EngineDebugSettings() override;
    // Every flag, page and label back as the program starts with them.
    void Reset();
    EngineDebugSettings(const EngineDebugSettings&) = delete;
    EngineDebugSettings& operator=(const EngineDebugSettings&) = delete;

    // Flags outside the table read as 0 and are not stored.
    int GetState(int flag) const override;
    void SetState(int flag, int state) override;
    void ToggleState(int flag) override;
    void IncrementCurrentState(int amount);
    void DecrementCurrentState(int amount);
    void ToggleCurrentState();
    // Valid until the next call.
    const char* GetStateString(int flag) const;

    void HandleInput() override;
    void DrawOptions();
    void Enter() override;
    void Exit();
    int IsMenuActive() const override { return m_bActive; }
    int LockMenu() {
        m_bLocked = 1;
        return 1;
    }
    void UnlockMenu() { m_bLocked = 0; }

    EngineObjectProfiler* GetProfiler() { return &m_Profiler; }
    const EngineObjectProfiler* GetProfiler() const { return &m_Profiler; }

    // Adds a dynamic on/off entry (the label is copied); its index among the dynamic entries.
    int AddCheatCode(const char* label, int page);
    int NumCheatCodes() const { return m_States.Count() - DEBUGFLAG_BUILT_IN_COUNT; }
    // The start-up switch for an entry by its label ("+devflag"): toggled on as the menu would,
    // now, or, for an entry game code has yet to add, as it is added. An entry already on stays on.
    void SwitchOnByLabel(const char* label) override;
    int NumFlags() const { return m_States.Count(); }

    unsigned ChangeAddress(unsigned address, bool up, int amount);
    char* GetAddressString(char* buffer, unsigned address, int flag) const;

    // For the developer tools and their tests.
    const char* GetLabel(int flag) const;
    int GetCurrentPage() const { return m_iCurrentPage; }
    const Page& GetPage(int page) const { return m_Pages[page]; }
    int GetCurrentFlag() const;
    int GetConsoleLines() const { return m_iConsoleLines; }
    int GetTeleport(int axis) const {
        return axis == 0 ? m_iTeleportX : axis == 1 ? m_iTeleportY : m_iTeleportZ;
    }
    int GetAddressDigit() const { return m_iAddressDigit; }
    int GetScreenShotCount() const { return m_iScreenShotCount; }
    // Flag 59 names the shot; the frame after it is drawn without the menu and the on-screen text
    // and then taken here, before it is shown.
    bool IsScreenShotPending() const { return m_szPendingShot[0] != 0; }
    void TakePendingScreenShot();

private:
    void ApplySetEffect(int flag, int state);
    // The new state of a toggle, after performing the flag's toggle effect.
    int Toggle(int flag, int old);
    bool ChangeNumber(int flag, int amount, bool up);
    void SendCheat(const char* text);
    void TurboMode(bool on);

    int m_bLocked;
    int m_bActive;
    int m_iCurrentPage;
    Page m_Pages[DEBUGPAGE_COUNT];
    int m_iConsoleLines;
    DynamicArrayND<const char*, 0> m_Names;
    DynamicArrayND<int, 0> m_States;
    EngineObjectProfiler m_Profiler;
    int m_iTeleportX;
    int m_iTeleportY;
    int m_iTeleportZ;
    int m_iAddressDigit;
    int m_iScreenShotCount;
    char m_szPendingShot[32];
    DynamicArrayND<char*, 0> m_OwnedLabels;
    DynamicArrayND<char*, 0> m_PendingLabels;  // to switch on when added
    mutable char m_szStateText[64];
};

extern EngineDebugSettings g_DebugSettings;
