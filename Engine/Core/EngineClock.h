// The millisecond clock under the game timers, the timed events and the load watchdog. It is the
// platform clock (GetMilliseconds_PS); tests put a clock of their own in its place so that frame
// times and event intervals are exact.
#pragma once

using MillisecondClockFn = unsigned int (*)();

// Null restores the platform clock.
void SetMillisecondClock(MillisecondClockFn clock);
unsigned int ReadMillisecondClock();
