#include "Include/Timer.h"

#include "ConsoleSdk/Kernel.h"

uint32_t uiLastCount_cpu_ticks = 0;
uint32_t uiError_cpu_ticks = 0;
uint32_t uiTime_us = 0;
uint32_t uiLastCount_ms = 0;
uint32_t uiTime_ms = 0;
uint32_t uiLastCount_s = 0;
uint32_t uiTime_s = 0;

namespace {

constexpr uint32_t kCountsPerMicrosecond = 295;

// Elapsed count between two readings; a reading below the last one has wrapped.
uint32_t Elapsed(uint32_t now, uint32_t last) { return now < last ? now - 1u - last : now - last; }

}  // namespace

uint32_t GetHiResTime_PS() {
    uint32_t counter = GetCop0Count();
    uint32_t ticks = Elapsed(counter, uiLastCount_cpu_ticks) + uiError_cpu_ticks;
    uiTime_us += ticks / kCountsPerMicrosecond;
    uiError_cpu_ticks = ticks % kCountsPerMicrosecond;
    uiLastCount_cpu_ticks = counter;
    return uiTime_us;
}

void UpdateTime() { GetHiResTime_PS(); }

uint32_t GetMilliseconds_PS() {
    uint32_t us = GetHiResTime_PS();
    uint32_t ms = Elapsed(us, uiLastCount_ms) / 1000u;
    uiTime_ms += ms;
    uiLastCount_ms += ms * 1000u;
    return uiTime_ms;
}

uint32_t GetSeconds_PS() {
    uint32_t us = GetHiResTime_PS();
    uint32_t s = Elapsed(us, uiLastCount_s) / 1000000u;
    uiTime_s += s;
    uiLastCount_s += s * 1000000u;
    return uiTime_s;
}

float GetTimerFrequency_PS() { return 1000000.0f; }

uint32_t GetCounter() { return GetCop0Count(); }

void StartTimer_PS() {
    uiTime_s = 0;
    uiTime_ms = 0;
    uiLastCount_cpu_ticks = GetCop0Count();
    uiLastCount_s = GetHiResTime_PS();
    uiLastCount_ms = GetHiResTime_PS();
    uiTime_us = GetHiResTime_PS();
    uiError_cpu_ticks = 0;
}
