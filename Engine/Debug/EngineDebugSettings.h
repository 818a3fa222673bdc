// EngineDebugSettings: the developer menu's numbered run-time switches. Only the state table, the
// dynamic entries and the profiler are here; the developer-menu task completes the class.
#pragma once

#include <vector>

#include "Engine/Debug/EngineObjectProfiler.h"
#include "Engine/Input/InputDeviceManager.h"

enum EngineDebugFlags : int {
    DEBUGFLAG_ENGINE_DEBUG_MESSAGES = 0,
    DEBUGFLAG_ENABLE_ENGINE_STATS = 3,
    DEBUGFLAG_BUILT_IN_COUNT = 130,
};

enum EngineDebugPages : int {
    DEBUGPAGE_DEVELOPER_SWITCHES = 10,
};

class EngineDebugSettings : public InputDeviceUser {
public:
    EngineDebugSettings();
    ~EngineDebugSettings() override = default;

    virtual int GetState(int flag) const;
    void SetState(int flag, int state);
    // Adds a dynamic on/off entry; its index among the dynamic entries (its flag number - 130).
    int AddCheatCode(const char* label, int page);
    int NumCheatCodes() const { return static_cast<int>(m_States.size()) - DEBUGFLAG_BUILT_IN_COUNT; }

    EngineObjectProfiler* GetProfiler() { return &m_Profiler; }
    const EngineObjectProfiler* GetProfiler() const { return &m_Profiler; }

    // Opening and closing the menu: while it is open its commands are locked for it.
    void Enter();
    void Exit();
    int IsMenuActive() const { return m_bActive; }
    void LockMenu() { m_bLocked = 1; }
    void UnlockMenu() { m_bLocked = 0; }
    // One frame of the open menu's input.
    void HandleInput();
    // The toggle of an on/off entry.
    void ToggleState(int flag);

private:
    std::vector<int> m_States;
    EngineObjectProfiler m_Profiler;
    int m_bLocked = 0;
    int m_bActive = 0;
};

extern EngineDebugSettings g_DebugSettings;
