// Host side of the console kernel: booting, starting the console program and its threads, chips
// raising interrupts, and hooks for tests. Console code (Include, Engine, Game) never includes this.
//
// Only the console program's main thread, the threads it creates and a thread a test adopts
// explicitly are console threads. Chip and host-backend threads call MarkHostThread first; they
// never hold the CPU and may only signal, poll and raise interrupts.
#pragma once

#include <cstdint>

#include "ConsoleSdk/Kernel.h"

namespace sdk {

// Boots the kernel and the memory map once; every kernel call does it on first use.
void KernelBoot();

// Runs `main` as the console's main thread (priority 7, 256 KB stack) and waits for the program to
// end; returns main's result. The calling host thread takes no further part in the console.
int RunConsoleMain(int (*main)(int, char**), int argc, char** argv);

// Runs `fn` on a fresh console thread of the given priority and waits for it (tests use this).
int RunOnConsoleThread(int (*fn)(void*), void* argument, int priority = 7);

// Queues an interrupt handler from a chip (any host thread). It runs on the console CPU.
void RaiseInterrupt(void (*handler)(void*), void* argument);

// Marks the calling host thread as a chip or host-backend thread (not console code).
void MarkHostThread();

// Test hooks for the clock: a source of the cycle counter (null restores the real one).
using CycleCounterSource = uint32_t (*)();
void SetCycleCounterSource(CycleCounterSource source);

// Test hook: how many times a semaphore was waited on or signalled (to show a call stayed out).
uint64_t SemaphoreCallCount();

}  // namespace sdk
