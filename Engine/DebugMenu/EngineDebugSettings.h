// EngineDebugSettings: the developer menu. An on-screen list of numbered run-time switches (the
// developer flags) on twelve pages, drawn on console 0 and steered with controller commands;
// everything else reads the flags through GetState. Entries are on/off switches, cycling states,
// numbers held by other objects, a hexadecimal address, or actions. Game code adds on/off entries
// at run time (flags 130 and up).
#pragma once

#include "Engine/DebugMenu/EngineObjectProfiler.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Shared/Dynarray.h"

enum EngineDebugFlags : int {
    DEBUGFLAG_ENGINE_DEBUG_MESSAGES = 0,
    DEBUGFLAG_MESSAGES_COLORS = 1,
    DEBUGFLAG_FONT_SIZE = 2,
    DEBUGFLAG_ENABLE_ENGINE_STATS = 3,
    DEBUGFLAG_ENABLE_OBJECT_UPDATE = 4,
    DEBUGFLAG_ENABLE_DISTANCE_CULL = 14,
    DEBUGFLAG_ENABLE_TEXTURING = 15,
    DEBUGFLAG_APPROXIMATE_POINT_LIGHTS = 21,
    DEBUGFLAG_HARDWARE_LIGHTING = 23,
    DEBUGFLAG_STATIC_MODEL_POLY_COUNT = 24,
    DEBUGFLAG_ACTOR_POLY_COUNT_ONLY = 25,
    DEBUGFLAG_DISPLAY_NUM_LIGHTS = 39,
    DEBUGFLAG_DISPLAY_BOUNDING_SPHERE = 41,
    DEBUGFLAG_DISPLAY_BOUNDING_BOX = 42,
    DEBUGFLAG_DISPLAY_LEAF_BOUNDING = 44,
    DEBUGFLAG_DISPLAY_CLOTH_SPHERES = 45,
    DEBUGFLAG_DISPLAY_VERTEX_NORMALS = 46,
    DEBUGFLAG_ENABLE_SHADOWS = 47,
    DEBUGFLAG_FOG_VALUE = 50,
    DEBUGFLAG_SYNC_DMA = 56,
    DEBUGFLAG_LOOPED_MODE_RENDERER = 57,
    DEBUGFLAG_TAKE_SCREEN_SHOT = 59,
    DEBUGFLAG_RENDER_WIREFRAME = 61,
    DEBUGFLAG_SHOW_RENDER_GROUPS = 63,
    DEBUGFLAG_TURBO_MODE = 66,
    DEBUGFLAG_DISABLE_SOUND = 67,
    DEBUGFLAG_LOG_STATS = 70,
    DEBUGFLAG_PROFILE_INFO = 85,
    DEBUGFLAG_PROFILE_DATA_LOADING = 86,
    DEBUGFLAG_OBJECT_LINKS = 89,
    DEBUGFLAG_OBJECT_LIST = 90,
    DEBUGFLAG_DISPLAY_MESSAGES = 91,
    DEBUGFLAG_VIEW_BUFFER_ADDRESS = 114,
    DEBUGFLAG_PRINT_LINES = 117,
    DEBUGFLAG_SINGLE_STEP = 118,
    DEBUGFLAG_FLY_PAUSE_MODE = 119,
    DEBUGFLAG_COLOR_VIS_GRAPH_ZONES = 123,
    DEBUGFLAG_BUILT_IN_COUNT = 130,
};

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

class EngineDebugSettings : public InputDeviceUser {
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
    virtual int GetState(int flag) const;
    void SetState(int flag, int state);
    void ToggleState(int flag);
    void IncrementCurrentState(int amount);
    void DecrementCurrentState(int amount);
    void ToggleCurrentState();
    // Valid until the next call.
    const char* GetStateString(int flag) const;

    void HandleInput();
    void DrawOptions();
    void Enter();
    void Exit();
    int IsMenuActive() const { return m_bActive; }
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
    void SwitchOnByLabel(const char* label);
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
