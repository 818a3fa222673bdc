// The engine's developer statistics: the block of basic figures on console 1, the memory report
// and the data-cache analysis of the developer menu, and the periodic log of data-cache traffic.
#pragma once

#include <cstdint>

#include "Engine/Debug/EngineCounters.h"
#include "Engine/DebugMenu/DebugListings.h"

// The frame loop's timing, in platform timer ticks (GetHiResTime_PS): EngineControl stamps the
// frame's start, marks the end of each phase, and ends the frame; the frame's record is added into
// tsSum and kept as a maximum in tsMax. Each wait is counted once, in the phase it falls in: the
// display's waits (between DisplayWaitBegin and DisplayWaitEnd, with whatever the GS made the CPU
// wait meanwhile) and the GS's waits outside them leave their phase, so that the phases and the two
// waits add up to the frame. The end stamp is the frame's main-CPU time (the phases' sum).
// With g_fLogFrameStats ("+framestats" on the command line) each frame also writes one line to the
// development host: "framestats <frame> cpu <ticks> msc <ticks> obupd <ticks> ren <ticks>
// txt <ticks> snd <ticks> wait <ticks> polys <count> gs <ticks> frame <ticks>" (wait: the display's,
// gs: the GS's, frame: the whole frame's).
enum EngineFramePhase {
    kFramePhaseMisc,
    kFramePhaseObjects,
    kFramePhaseRender,
    kFramePhaseText,
    kFramePhaseSound
};
void EngineFrameStatsBegin();
void EngineFrameStatsMark(EngineFramePhase phase);
void EngineFrameStatsEnd(int polygons);
// A wait for the display inside the frame (outside one, nothing is counted).
void EngineFrameStatsDisplayWaitBegin();
void EngineFrameStatsDisplayWaitEnd();
uint32_t EngineFrameStatsFrames();  // frames added into tsSum
// Where the GS waits come from: nanoseconds the CPU has waited for the GS so far (null: the host
// GS's own count, none in lockstep). For tests.
void EngineFrameStatsSetGsWaitSource(uint64_t (*source)());
extern float g_rLogCacheUsageTime;

void EngineInitStats();
void EngineLogStats();
void EngineDisplayBasicStats();
void EngineDisplayMemoryUsage();
// The cache analysis on console 0; flushOnly stops after the flush.
void EngineDoCacheTests(bool flushOnly);
void EngineStartLogCacheUsageStats();
void EngineLogCacheUsageStats();
void EngineDisplayClosingStatistics();

// Heap figures in the form the reports use: in use (less the start-up surplus), free, largest free.
struct EngineHeapFigures {
    uint32_t used;
    uint32_t free;
    uint32_t largestFree;
};
EngineHeapFigures EngineReadHeapFigures();
// 100 - largest * 100 / free, and 0 when nothing is free.
int EngineFragmentation(uint32_t largestFree, uint32_t freeBytes);
// (bytes + 512) >> 10 on unsigned 32-bit values.
inline int EngineKB(uint32_t bytes) { return static_cast<int>((bytes + 512u) >> 10); }
