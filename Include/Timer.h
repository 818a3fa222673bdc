// The clock: microseconds, milliseconds and seconds since start-up, from the CPU cycle counter
// (295 counts a microsecond). Unguarded globals: meant for the main thread.
#pragma once

#include <cstdint>

extern uint32_t uiLastCount_cpu_ticks;
extern uint32_t uiError_cpu_ticks;
extern uint32_t uiTime_us;
extern uint32_t uiLastCount_ms;
extern uint32_t uiTime_ms;
extern uint32_t uiLastCount_s;
extern uint32_t uiTime_s;

uint32_t GetHiResTime_PS();  // microseconds since start (wraps after 2^32)
void UpdateTime();           // the same update, result unused
uint32_t GetMilliseconds_PS();
uint32_t GetSeconds_PS();
float GetTimerFrequency_PS();  // ticks of GetHiResTime_PS per second
uint32_t GetCounter();         // the raw cycle counter
void StartTimer_PS();          // resets the clock
