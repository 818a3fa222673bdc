#include "Engine/Debug/EngineCounters.h"

EngineStats g_EngineStats;
int g_fLogFrameStats = 0;

void EngineStats::Reset() {
    m_FrameRendering.Initialize();
    for (int32_t& c : m_iObjectUpdate) c = 0;
}
