// EngineDebugSettings: the developer menu's numbered run-time switches. Only the state table with
// its defaults, the dynamic entries, the open state and the profiler are here; the developer-menu task
// completes the class.
#pragma once

#include <vector>

#include "Engine/Debug/EngineObjectProfiler.h"

enum EngineDebugFlags : int {
    DEBUGFLAG_ENGINE_DEBUG_MESSAGES = 0,
    DEBUGFLAG_ENABLE_ENGINE_STATS = 3,
    DEBUGFLAG_ENABLE_OBJECT_UPDATE = 4,
    DEBUGFLAG_ENABLE_TEXTURING = 15,
    DEBUGFLAG_RENDER_WIREFRAME = 61,
    DEBUGFLAG_TURBO_MODE = 66,
    DEBUGFLAG_DISABLE_SOUND = 67,
    DEBUGFLAG_PROFILE_INFO = 85,
    DEBUGFLAG_PROFILE_DATA_LOADING = 86,
    DEBUGFLAG_OBJECT_LINKS = 89,
    DEBUGFLAG_OBJECT_LIST = 90,
    DEBUGFLAG_SINGLE_STEP = 118,
    DEBUGFLAG_FLY_PAUSE_MODE = 119,
    DEBUGFLAG_BUILT_IN_COUNT = 130,
};

enum EngineDebugPages : int {
    DEBUGPAGE_DEVELOPER_SWITCHES = 10,
};

class EngineDebugSettings {
public:
    EngineDebugSettings();
    virtual ~EngineDebugSettings() = default;

    virtual int GetState(int flag) const;
    void SetState(int flag, int state);
    // Adds a dynamic on/off entry; its index among the dynamic entries (its flag number - 130).
    int AddCheatCode(const char* label, int page);
    int NumCheatCodes() const { return static_cast<int>(m_States.size()) - DEBUGFLAG_BUILT_IN_COUNT; }

    // The menu on the screen; its options are drawn once a frame while it is open.
    bool IsMenuOpen() const { return m_bMenuOpen; }
    void SetMenuOpen(bool open) { m_bMenuOpen = open; }
    void DrawOptions() {}
    // Start-up unlocks the menu on the console's development build.
    void Unlock() { m_bLocked = false; }
    bool IsLocked() const { return m_bLocked; }

    EngineObjectProfiler* GetProfiler() { return &m_Profiler; }
    const EngineObjectProfiler* GetProfiler() const { return &m_Profiler; }

private:
    std::vector<int> m_States;
    bool m_bMenuOpen = false;
    bool m_bLocked = true;
    EngineObjectProfiler m_Profiler;
};

extern EngineDebugSettings g_DebugSettings;
