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
