// EngineDebugSettings: the developer menu's numbered run-time switches. Only the state table, the
// dynamic entries and the profiler are here; the developer-menu task completes the class.
#pragma once

#include <vector>

#include "Engine/Debug/EngineObjectProfiler.h"

enum EngineDebugFlags : int {
    DEBUGFLAG_ENGINE_DEBUG_MESSAGES = 0,
    DEBUGFLAG_ENABLE_ENGINE_STATS = 3,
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

    EngineObjectProfiler* GetProfiler() { return &m_Profiler; }
    const EngineObjectProfiler* GetProfiler() const { return &m_Profiler; }

private:
    std::vector<int> m_States;
    EngineObjectProfiler m_Profiler;
};

extern EngineDebugSettings g_DebugSettings;
