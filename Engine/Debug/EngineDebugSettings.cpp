#include "Engine/Debug/EngineDebugSettings.h"

#include <cstddef>

EngineDebugSettings g_DebugSettings;

EngineDebugSettings::EngineDebugSettings() : m_States(DEBUGFLAG_BUILT_IN_COUNT, 0) {}

int EngineDebugSettings::GetState(int flag) const {
    if (flag < 0 || flag >= static_cast<int>(m_States.size())) return 0;
    return m_States[static_cast<std::size_t>(flag)];
}

void EngineDebugSettings::SetState(int flag, int state) {
    if (flag < 0 || flag >= static_cast<int>(m_States.size())) return;
    m_States[static_cast<std::size_t>(flag)] = state;
}

int EngineDebugSettings::AddCheatCode(const char*, int) {
    m_States.push_back(0);
    return NumCheatCodes() - 1;
}

void EngineDebugSettings::Enter() {
    if (m_bLocked) return;
    m_bActive = 1;
    static const int kMenuCommands[] = {4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    if (g_pDeviceManager)
        for (int command : kMenuCommands) g_pDeviceManager->LockCommand(this, command, true);
}

void EngineDebugSettings::Exit() {
    if (m_bLocked) return;
    m_bActive = 0;
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(this, -1);
}

void EngineDebugSettings::HandleInput() {
    if (g_pDeviceManager && g_pDeviceManager->GetTapCount(this, 0, true)) Exit();
}

void EngineDebugSettings::ToggleState(int flag) { SetState(flag, GetState(flag) == 0 ? 1 : 0); }
