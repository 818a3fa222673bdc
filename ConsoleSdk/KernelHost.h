// Host side of the console kernel: booting, starting the console program and its threads, chips
// raising interrupts, and hooks for tests. Console code (Include, Engine, Game) never includes this.
//
// Only the console program's main thread, the threads it creates and a thread a test adopts
// explicitly are console threads. Chip and host-backend threads call MarkHostThread first; they
// never hold the CPU and may only signal, poll and raise interrupts.
#pragma once

#include <cstdint>
#include <mutex>

#include "ConsoleSdk/Kernel.h"

namespace sdk {

// Boots the kernel and the memory map once; every kernel call does it on first use.
void KernelBoot();

// Runs `main` as the console's main thread (priority 7, 256 KB stack) and waits for the program to
// end; returns main's result. The calling host thread takes no further part in the console.
int RunConsoleMain(int (*main)(int, char**), int argc, char** argv);

// The same in two steps, for a host main thread that runs its own loop meanwhile: starts the
// console program (false when it was already started) and returns; WaitConsoleMain waits up to
// timeoutMs (-1: for ever) for it to end, and gives its result once it has.
bool StartConsoleMain(int (*main)(int, char**), int argc, char** argv);
bool WaitConsoleMain(int timeoutMs, int* result);

// Runs `fn` on a fresh console thread of the given priority and waits for it (tests use this).
int RunOnConsoleThread(int (*fn)(void*), void* argument, int priority = 7);

// Queues an interrupt handler from a chip (any host thread). It runs on the console CPU.
void RaiseInterrupt(void (*handler)(void*), void* argument);

// While one lives, what the calling host thread raises is held, and queued all at once when it
// ends: the CPU then sees a chip's answer whole, never half of it (the lockstep clock's fields).
// Nothing may wait for the CPU meanwhile.
class RaiseBatch {
public:
    RaiseBatch();
    ~RaiseBatch();
    RaiseBatch(const RaiseBatch&) = delete;
    RaiseBatch& operator=(const RaiseBatch&) = delete;

private:
    bool m_outer = false;
};

// Marks the calling host thread as a chip or host-backend thread (not console code).
void MarkHostThread();

// Makes the calling host thread a console thread of the given priority (tests and benchmarks, whose
// bodies call the kernel directly). It holds the CPU while it runs and gives it up only through the
// kernel, so it must never wait on anything else while another console thread needs the CPU.
void AdoptConsoleThread(int priority = 7);

// While one lives, what the calling thread allocates comes from the host's heap: the stand-in's own
// records (remote-call bookkeeping, chip queues) are no console memory and may be made and freed
// anywhere, handlers included.
class HostMemoryScope {
public:
    HostMemoryScope();
    ~HostMemoryScope();
    HostMemoryScope(const HostMemoryScope&) = delete;
    HostMemoryScope& operator=(const HostMemoryScope&) = delete;
};

// A host mutex held by stand-in code. Allocations under it come from the host's heap, and the
// kernel refuses a switch point (a kernel call that may switch, or running handlers) while the
// thread holds one: the thread that got the CPU could block on the mutex while holding the CPU.
void NoteHostMutexLocked();
void NoteHostMutexUnlocked();
int HostMutexesHeld();  // by the calling thread

class HostLock {
public:
    explicit HostLock(std::mutex& m) : m_lock(m) { NoteHostMutexLocked(); }
    ~HostLock() {
        if (m_lock.owns_lock()) NoteHostMutexUnlocked();
    }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    void lock() {
        m_lock.lock();
        NoteHostMutexLocked();
    }
    void unlock() {
        NoteHostMutexUnlocked();
        m_lock.unlock();
    }
    // For condition variables: the wait releases the mutex while this thread sleeps on the host.
    std::unique_lock<std::mutex>& Native() { return m_lock; }

private:
    HostMemoryScope m_memory;
    std::unique_lock<std::mutex> m_lock;
};

// WaitSema for a caller that also does the work that will signal it: once the calling console
// thread has given up the CPU, its host thread runs `work` as chip work (outside the CPU, as a chip
// thread would, raising interrupts the same way) and then waits for the CPU like any waiter. This
// saves the two host hand-overs of asking a sleeping chip thread to do the work.
int WaitSemaServing(int semaId, void (*work)(void*), void* argument);

// Brief spinning before a host wait. Handing the CPU to a sleeping host thread costs several
// microseconds, and the side that ends a wait is often about to; so a waiter may spin a few
// microseconds first, but only while that side is running, and only a few threads at once (none on
// a one-core machine), so that a small machine is not made slower.
namespace detail {
bool TakeSpinSlot();  // false when enough threads spin already
void GiveSpinSlot();
bool SpinTimeLeft(uint64_t startNs);
uint64_t SpinStartNs();
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
// Pauses the spinning processor; on an overloaded host, lets the awaited thread have it.
void SpinPause(unsigned iteration);
}  // namespace detail

// Spins while `running()` holds, until `done()` does or the few microseconds are up. True when
// `done()` held; the caller then still checks under its lock.
template <class Done, class Running>
bool SpinBriefly(Done&& done, Running&& running) {
    if (done()) return true;
    if (!running() || !detail::TakeSpinSlot()) return false;
    const uint64_t start = detail::SpinStartNs();
    bool ok = false;
    for (unsigned i = 1;; ++i) {
        if (done()) {
            ok = true;
            break;
        }
        if ((i & 31) == 0 && (!running() || !detail::SpinTimeLeft(start))) break;
        detail::SpinPause(i);
    }
    detail::GiveSpinSlot();
    return ok;
}

// Marks chip work in progress: a chip thread serving a request whose end raises an interrupt or
// wakes a waiter. Waiters for the CPU spin only while the CPU is held or a chip works.
class ChipWorkScope {
public:
    ChipWorkScope();
    ~ChipWorkScope();
    ChipWorkScope(const ChipWorkScope&) = delete;
    ChipWorkScope& operator=(const ChipWorkScope&) = delete;
};
// The same for work queued on a chip (requests it has taken and not yet served).
void AddChipWork(int delta);
bool ChipsWorking();
// True while a console thread holds the CPU or a host thread runs interrupt handlers.
bool CpuBusy();

// Test hooks for the clock: a source of the cycle counter (null restores the real one).
using CycleCounterSource = uint32_t (*)();
void SetCycleCounterSource(CycleCounterSource source);

// Lockstep: an emulated clock instead of the host's. The cycle counter and the alarms follow
// LockstepNanoseconds, which moves only through AdvanceLockstep (the host's lockstep vertical-blank
// clock), so a run's timing depends on what the program does and not on the host's speed. Set
// before the console starts; switching drops the alarms of the other clock.
void SetLockstep(bool on);
bool Lockstep();
int64_t LockstepNanoseconds();
// The emulated time of the earliest alarm (INT64_MAX: none).
int64_t NextLockstepAlarm();
// Moves the emulated clock on to `ns` and raises the alarms due by then, in the order they fall due.
void AdvanceLockstep(int64_t ns);
// From a host thread: waits until the console program (StartConsoleMain) runs and its CPU has
// nothing to do: no thread runs but one that waits in KernelYield with nothing pending, and no
// interrupt waits. False after timeoutMs (so also before the program starts and after it ended).
// `idleEpoch`, when given, names the KernelYield wait found (0: none) for NudgeCpu.
bool WaitLockstepIdle(int timeoutMs, uint64_t* idleEpoch = nullptr);
// A chip changed what a busy wait may poll without an interrupt (a register, main memory): the
// thread in the KernelYield wait that WaitLockstepIdle found looks again, and counts as idle only
// once it waits there anew. A wait begun since then has seen the change already and is left alone.
void NudgeCpu(uint64_t idleEpoch);

// Test hook: how many times a semaphore was waited on or signalled (to show a call stayed out).
uint64_t SemaphoreCallCount();

}  // namespace sdk
