#include "Engine/DebugMenu/EngineObjectProfiler.h"

#include "Engine/Core/GameState.h"

bool EngineObjectProfiler::ProfileObjEntry::Age() {
    m_fTimeLeft -= g_GameState.GetTimeStep();
    return m_fTimeLeft < 0.0f;
}

int EngineObjectProfiler::UpdateEntry(int objectId, float a, float b, float c, float d) {
    for (int i = m_Entries.Count() - 1; i >= 0; --i) {
        ProfileObjEntry& e = m_Entries[i];
        if (e.m_iObjectId != objectId) continue;
        const float values[4] = {a, b, c, d};
        for (int k = 0; k < 4; ++k) {
            if (values[k] > e.m_fValues[k]) {
                e.m_fValues[k] = values[k];
                e.m_fTimeLeft = constTimeout;
            }
        }
        return i;
    }
    if (a + b + c + d < m_fThreshold) return -1;
    return m_Entries.Add(ProfileObjEntry{objectId, {a, b, c, d}, constTimeout});
}

void EngineObjectProfiler::AgeEntries() {
    for (int i = m_Entries.Count() - 1; i >= 0; --i) {
        if (m_Entries[i].Age()) m_Entries.RemoveSwapLast(i);
    }
}

void EngineObjectProfiler::StepThreshold() {
    m_fThreshold += 1.0f;
    if (m_fThreshold > 10.0f) m_fThreshold = 1.0f;
}
