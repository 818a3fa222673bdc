#include "Engine/Core/EngineClock.h"

#include "Include/Timer.h"

static MillisecondClockFn s_pfnClock = nullptr;

void SetMillisecondClock(MillisecondClockFn clock) { s_pfnClock = clock; }

unsigned int ReadMillisecondClock() { return s_pfnClock ? s_pfnClock() : GetMilliseconds_PS(); }
