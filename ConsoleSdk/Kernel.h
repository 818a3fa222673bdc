// Kernel of the console stand-in: one main CPU, threads with strict priorities (a lower number runs
// first), semaphores, interrupts, alarms and the cycle counter.
//
// Every console thread is a host thread, but only the holder of the CPU token runs. The token moves
// only inside kernel calls (semaphores, sleep, wake-up, thread start and end, EIntr, KernelYield).
// Interrupt handlers queued by the chips run on the token holder at those same points, with
// interrupts disabled; when no console thread is ready, the chip that raised them runs them itself.
//
// This header holds what console code may call. The host side (booting, starting the console
// program, chips raising interrupts, test hooks) is in ConsoleSdk/KernelHost.h.
#pragma once

#include <atomic>
#include <cstdint>

// ---- Threads --------------------------------------------------------------------------------------

struct ThreadParam {
    void (*entry)(void* argument);
    void* stack;       // the console stack the caller allocated (kept for the record)
    int stackSize;     // its size in bytes
    int initPriority;  // 0 (highest) to 127
    void* gpReg;       // unused here
    const char* name;  // for diagnostics; may be null
};

int CreateThread(ThreadParam* param);  // thread id (> 0), or a negative code
int StartThread(int threadId, void* argument);
int ExitThread();                   // ends the calling thread; does not return
int TerminateThread(int threadId);  // ends another thread (it stops at its next kernel call)
int DeleteThread(int threadId);     // frees a dormant (never started or ended) thread
int GetThreadId();                  // id of the calling console thread, 0 outside one
int ChangeThreadPriority(int threadId, int priority);  // 0 means the calling thread
int RotateThreadReadyQueue(int priority);
int SleepThread();  // waits for a wake-up (a pending wake-up returns at once)
int WakeupThread(int threadId);
int iWakeupThread(int threadId);  // interrupt-handler form

// ---- Semaphores -----------------------------------------------------------------------------------

struct SemaParam {
    int currentCount;  // filled by ReferSemaStatus
    int maxCount;
    int initCount;
    int numWaitThreads;  // filled by ReferSemaStatus
    unsigned attr;
    unsigned option;
};

// Semaphores work during static construction, before any console thread exists: a wait that
// cannot be satisfied outside a console thread is a fatal error, since nothing could signal it.
int CreateSema(SemaParam* param);  // semaphore id (> 0), or -1
int DeleteSema(int semaId);
int WaitSema(int semaId);  // semaId on success, negative on failure or deletion
int PollSema(int semaId);  // semaId when taken, -419 when the count is 0
int SignalSema(int semaId);
int iSignalSema(int semaId);
int ReferSemaStatus(int semaId, SemaParam* out);

// ---- Interrupts, alarms, caches -------------------------------------------------------------------

namespace sdk::detail {

// The CPU's interrupt-enable flag, and one word that is set whenever a switch point has work: an
// interrupt pending, a ready thread that outranks the runner, or the runner asked to end. Only the
// CPU's holder switches interrupts in normal use, so plain loads and stores serve; the fences keep
// the compiler from moving the guarded work across them.
struct CpuState {
    std::atomic<bool> intrEnabled{true};
    std::atomic<bool> switchWork{false};
};
extern CpuState g_cpu;
int EnableInterruptsAndSwitch(bool wasEnabled);

}  // namespace sdk::detail

// Disables interrupts; returns 1 when they were enabled.
inline int DIntr() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    bool was = sdk::detail::g_cpu.intrEnabled.load(std::memory_order_relaxed);
    sdk::detail::g_cpu.intrEnabled.store(false, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return was ? 1 : 0;
}

// Enables interrupts; pending handlers run now, and a thread they readied that outranks the caller
// takes the CPU. Returns 1 when they were enabled.
inline int EIntr() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    bool was = sdk::detail::g_cpu.intrEnabled.load(std::memory_order_relaxed);
    sdk::detail::g_cpu.intrEnabled.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (sdk::detail::g_cpu.switchWork.load(std::memory_order_acquire))
        return sdk::detail::EnableInterruptsAndSwitch(was);
    return was ? 1 : 0;
}

// Alarms count horizontal-sync ticks, 15,734 a second. The handler runs as an interrupt.
using AlarmHandler = void (*)(int alarmId, unsigned short ticks, void* argument);
int SetAlarm(unsigned short ticks, AlarmHandler handler, void* argument);  // alarm id >= 0, or -1
int ReleaseAlarm(int alarmId);

void FlushCache(int mode);
void iFlushCache(int mode);

// The processor's COP0 Count register: 295 counts a microsecond, wrapping at 2^32.
uint32_t GetCop0Count();

namespace sdk {
// The host processor time the calling thread has used, in nanoseconds. The console has no such
// counter: it times the program's own work apart from the chips' threads, for benchmarks.
uint64_t ThreadProcessorNs();
}  // namespace sdk

namespace sdk {

constexpr int kHsyncTicksPerSecond = 15734;
constexpr uint32_t kCpuCountsPerMicrosecond = 295;

// The busy-wait yield: runs pending interrupts, hands the CPU to any ready thread of higher or equal
// priority, and when nothing is pending waits for the next interrupt or ready change.
void KernelYield();

// True while an interrupt handler runs.
bool InInterruptContext();

// What a semaphore wait that finds its semaphore free does besides taking it: the checks of a
// switch point, and the switch when pending interrupts or a ready thread that outranks the caller
// wait for one. For locks that take their uncontended path without a kernel semaphore.
void UncontendedWaitPoint();

// True when the calling host thread is a console thread, or the host thread during static
// construction and set-up (before the console program starts), which counts as the console's own.
// False while the thread is inside the kernel itself (its lock held), so the kernel's own
// allocations never wait on the program's allocator lock.
bool IsConsoleContext();

}  // namespace sdk
