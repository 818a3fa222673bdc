// The engine's counters that the areas below the developer tools add into and the developer
// statistics (Engine/DebugMenu/EngineStats.h) report: polygons drawn, objects run and pairs
// tested, and the switch that logs each frame's timing.
#pragma once

#include <cstdint>

struct RenderingStats {
    int32_t m_iCounters[4];
    void Initialize() { m_iCounters[0] = m_iCounters[1] = m_iCounters[2] = m_iCounters[3] = 0; }
};

struct EngineStats {
    RenderingStats m_FrameRendering;  // polygons: counters 0 and 3
    RenderingStats m_TestRendering;   // read by the rendering performance test
    int32_t m_iObjectUpdate[4];       // [2] visible objects run, [3] pairs tested for collision
    void Reset();
};

extern EngineStats g_EngineStats;

// "+framestats" on the command line: each frame writes its timing to the development host.
extern int g_fLogFrameStats;
