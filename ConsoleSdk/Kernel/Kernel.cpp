// The one-CPU kernel. All state sits behind one host mutex; the CPU token is `g->current` (a
// console thread) or `g->intrRunner` (a host thread running interrupt handlers while the CPU idles).
#include "ConsoleSdk/KernelHost.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ConsoleSdk/MemoryMap.h"

namespace sdk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPriorities = 128;
constexpr int kErrorNoThread = -406;  // unknown thread id
constexpr int kErrorNoSema = -408;    // unknown semaphore id
constexpr int kErrorSemaZero = -419;  // PollSema on a zero count
constexpr int kErrorDormant = -405;
constexpr int kErrorNotDormant = -414;
constexpr int kErrorSemaDeleted = -425;
constexpr int kErrorSemaOverflow = -420;

// Thrown through a console thread's frames to end it (ExitThread, TerminateThread).
struct ThreadExit {};

enum class State { Dormant, Ready, Running, Waiting, Sleeping };

struct Tcb {
    int id = 0;
    std::atomic<int> priority{0};  // read without the lock by the running thread's fast paths
    int initPriority = 0;
    State state = State::Dormant;
    void (*entry)(void*) = nullptr;
    void* argument = nullptr;
    void* consoleStack = nullptr;
    int consoleStackSize = 0;
    const char* name = nullptr;
    bool adopted = false;
    std::atomic<bool> terminate{false};  // asked to end at its next kernel call
    bool deleteWhenDone = false;
    int wakeups = 0;  // pending wake-ups
    int waitSema = 0;
    int waitResult = 0;
    bool hostJoinable = false;              // a host thread was started and not yet joined
    std::atomic<bool> hostFinished{false};  // its host thread has left the console for good
    pthread_t host{};
    std::condition_variable cv;
    // Host stack taken from main memory, if any.
    uint8_t* hostStack = nullptr;
    size_t hostStackSize = 0;
};

// Semaphores live in a fixed table and are never freed, so the running thread's fast paths may
// read them without the kernel lock. Counts change by atomic operations everywhere.
struct Sema {
    std::atomic<bool> alive{false};
    std::atomic<int> count{0};
    std::atomic<int> waiterCount{0};  // waiters.size(), for the lock-free signal
    int max = 0;
    unsigned attr = 0;
    unsigned option = 0;
    std::deque<Tcb*> waiters;
};
constexpr int kMaxSemas = 1 << 16;

bool TryTake(Sema* s) {
    int c = s->count.load();
    while (c > 0)
        if (s->count.compare_exchange_weak(c, c - 1)) return true;
    return false;
}

bool TryGive(Sema* s) {
    int c = s->count.load();
    while (c < s->max)
        if (s->count.compare_exchange_weak(c, c + 1)) return true;
    return false;
}

struct Interrupt {
    void (*handler)(void*);
    void* argument;
};

struct Alarm {
    int id;
    Clock::time_point due;
    int64_t dueNs;  // lockstep: on the emulated clock, which the alarm thread leaves alone
    unsigned short ticks;
    AlarmHandler handler;
    void* argument;
};

// Host stacks for console threads, carved out of the program-image area of main memory so that
// addresses of a thread's locals fit in 32-bit console words.
class StackArea {
public:
    uint8_t* Take(size_t size) {
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second >= size) {
                uint8_t* p = it->first;
                size_t left = it->second - size;
                free_.erase(it);
                if (left) free_[p + size] = left;
                return p;
            }
        }
        return nullptr;
    }
    void Give(uint8_t* p, size_t size) {
        auto [it, ok] = free_.emplace(p, size);
        auto next = std::next(it);
        if (next != free_.end() && it->first + it->second == next->first) {
            it->second += next->second;
            free_.erase(next);
        }
        if (it != free_.begin()) {
            auto prev = std::prev(it);
            if (prev->first + prev->second == it->first) {
                prev->second += it->second;
                free_.erase(it);
            }
        }
    }
    void Init(uint8_t* base, size_t size) { free_[base] = size; }
    size_t Free(size_t* largest) const {
        size_t total = 0, most = 0;
        for (const auto& [p, n] : free_) {
            total += n;
            most = std::max(most, n);
        }
        if (largest) *largest = most;
        return total;
    }

private:
    std::map<uint8_t*, size_t> free_;
};

struct KernelState {
    std::mutex m;
    std::map<int, Tcb*> threads;
    int nextThreadId = 1;
    std::array<std::deque<Tcb*>, kPriorities> ready;
    std::atomic<Tcb*> current{nullptr};
    std::atomic<bool> intrRunner{false};  // a host thread runs interrupt handlers while no thread is current
    std::deque<Interrupt> pending;
    std::atomic<int> pendingCount{0};         // pending.size()
    std::atomic<int> bestReady{kPriorities};  // the highest priority among ready threads
    std::array<Sema*, kMaxSemas> semas{};     // index = id - 1
    std::vector<int> freeSemaIds;
    int nextSemaId = 1;
    // Alarms run on a timer thread of their own, which raises them as interrupts.
    std::map<int, Alarm> alarms;
    int nextAlarmId = 0;
    std::condition_variable alarmCv;
    bool alarmThreadStarted = false;
    std::condition_variable idleCv;      // host threads waiting for the CPU to become free
    std::condition_variable hostSemaCv;  // host threads waiting on a semaphore
    std::atomic<int> hostSemaWaiters{0};
    StackArea stacks;
    // Host threads of deleted records that are on their way out, with the stacks they still use.
    struct Zombie {
        pthread_t thread;
        uint8_t* stack;
        size_t size;
    };
    std::vector<Zombie> zombies;
    std::atomic<uint64_t> semaCalls{0};
    // Counted by the running console thread on its lock-free paths alone: only one thread runs
    // them at a time (the CPU token passes through the kernel lock), so a load and a store do
    // without a locked instruction.
    std::atomic<uint64_t> quietSemaCalls{0};
    std::atomic<CycleCounterSource> cycleSource{nullptr};
    Clock::time_point bootTime = Clock::now();
    // Lockstep: the emulated clock, and the runner while it waits in KernelYield with nothing to do.
    std::atomic<int64_t> lockstepNs{0};
    Tcb* yieldIdle = nullptr;
    bool nudged = false;       // the yield's waiter is to look again at what it waits for
    uint64_t yieldEpoch = 0;   // counts the waits in KernelYield
    bool mainRunning = false;  // the console program's main has started and not returned
};

KernelState* g = nullptr;
std::atomic<bool> g_booted{false};

std::atomic<int> g_chipWork{0};  // ChipWorkScope's in progress
std::atomic<bool> g_lockstep{false};

std::atomic<int> g_spinners{0};

thread_local Tcb* t_self = nullptr;
thread_local bool t_host = false;
thread_local bool t_inIntr = false;
thread_local int t_hostMemoryDepth = 0;                  // inside a HostMemoryScope
thread_local int t_hostMutexes = 0;                      // host mutexes this thread holds through HostLock
thread_local std::vector<Interrupt>* t_batch = nullptr;  // a RaiseBatch of this thread

// Set once the console runs (its program started, or a test adopted a thread). Before that, an
// unmarked host thread is the program's set-up and may use semaphores that need no waiting.
std::atomic<bool> g_consoleStarted{false};

// Depth of the kernel lock held by this host thread. What the kernel allocates for itself while it
// holds the lock must not come from the program's heap, whose own lock is a kernel semaphore.
thread_local int t_kernelLockDepth = 0;

class Lock : public std::unique_lock<std::mutex> {
public:
    explicit Lock(std::mutex& m) : std::unique_lock<std::mutex>(m) { ++t_kernelLockDepth; }
    ~Lock() {
        if (owns_lock()) --t_kernelLockDepth;
    }
    void lock() {
        std::unique_lock<std::mutex>::lock();
        ++t_kernelLockDepth;
    }
    void unlock() {
        --t_kernelLockDepth;
        std::unique_lock<std::mutex>::unlock();
    }
};

void JoinEndedThreadsAtExit();

void EnsureBooted() {
    if (g_booted.load(std::memory_order_acquire)) return;
    static std::once_flag once;
    std::call_once(once, [] {
        ++t_kernelLockDepth;
        MapConsoleMemory();
        g = new KernelState;  // never destroyed: threads may still wait on it at exit
        g->stacks.Init(MainMemory() + kKernelAreaSize, kProgramImageEnd - kKernelAreaSize);
        std::atexit(JoinEndedThreadsAtExit);
        --t_kernelLockDepth;
        g_booted.store(true, std::memory_order_release);
    });
}

[[noreturn]] void Fatal(const char* what) {
    std::fprintf(stderr, "console kernel: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// A thread that may hand the CPU on (or run handlers) must hold no host mutex: the thread that
// gets the CPU could block on that mutex while holding the CPU itself.
inline void CheckNoHostMutex() {
    if (t_hostMutexes != 0) Fatal("a host mutex is held at a switch point (a kernel call or an allocation)");
}

[[noreturn]] void FatalUnknownThread() {
    Fatal(
        "a host thread that is not a console thread called the kernel (console threads are the "
        "console program's, the threads it creates, and a thread a test adopts; chip threads call "
        "MarkHostThread)");
}

// Keeps the "switch point has work" word exact enough: never clear while there is work. Called
// under the kernel lock after every change of the pending interrupts, the ready queues, the
// runner, its priority or its termination.
void Summarize() {
    Tcb* c = g->current.load();
    bool work =
        !g->pending.empty() || (c && (g->bestReady.load() < c->priority.load() || c->terminate.load()));
    detail::g_cpu.switchWork.store(work, std::memory_order_release);
}

Tcb* HighestReady() {
    for (auto& q : g->ready)
        if (!q.empty()) return q.front();
    return nullptr;
}

void UpdateBestReady() {
    int best = kPriorities;
    for (int p = 0; p < kPriorities; ++p)
        if (!g->ready[p].empty()) {
            best = p;
            break;
        }
    g->bestReady = best;
    Summarize();
}

void RemoveFromReady(Tcb* t) {
    auto& q = g->ready[t->priority];
    for (auto it = q.begin(); it != q.end(); ++it)
        if (*it == t) {
            q.erase(it);
            break;
        }
    UpdateBestReady();
}

void MakeReady(Tcb* t, bool front = false) {
    t->state = State::Ready;
    if (front)
        g->ready[t->priority].push_front(t);
    else
        g->ready[t->priority].push_back(t);
    if (t->priority < g->bestReady) g->bestReady = t->priority.load();
    Summarize();
}

void PushInterrupt(Interrupt i) {
    g->pending.push_back(i);
    g->pendingCount = static_cast<int>(g->pending.size());
    Summarize();
}

Interrupt PopInterrupt() {
    Interrupt i = g->pending.front();
    g->pending.pop_front();
    g->pendingCount = static_cast<int>(g->pending.size());
    Summarize();
    return i;
}

// A semaphore call of the running console thread on a lock-free path (see quietSemaCalls).
void CountQuietSemaCall() {
    g->quietSemaCalls.store(g->quietSemaCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The running console thread, when the caller is it and nothing could make it switch now:
// the fast paths of the semaphores and interrupts then need no kernel lock.
Tcb* QuietRunner() {
    Tcb* self = t_self;
    if (!self || t_host || t_inIntr || g->current.load() != self) return nullptr;
    if (self->terminate) return nullptr;
    if (g->pendingCount.load() != 0 && detail::g_cpu.intrEnabled.load()) return nullptr;
    if (g->bestReady.load() < self->priority.load()) return nullptr;
    return self;
}

void RunInterrupts(Lock& lk);
void RaiseQueued(Lock& lk);

// Gives the CPU to the highest-priority ready thread, or leaves it idle. The caller has already
// taken itself out of the running state.
void Dispatch(Lock& lk) {
    for (;;) {
        Tcb* next = HighestReady();
        if (next) {
            g->ready[next->priority].pop_front();
            UpdateBestReady();
            next->state = State::Running;
            g->current = next;
            Summarize();
            next->cv.notify_all();
            return;
        }
        g->current = nullptr;
        Summarize();
        // The CPU idles: whoever is giving it up runs what the chips raised meanwhile.
        if (g->pending.empty() || g->intrRunner || !detail::g_cpu.intrEnabled) {
            g->idleCv.notify_all();
            return;
        }
        g->intrRunner = true;
        RunInterrupts(lk);
        g->intrRunner = false;
    }
}

// Whoever hands the CPU over (its holder, a handler runner or a chip about to raise an
// interrupt) is at work now: worth a brief spin before sleeping.
bool CpuHandOverUnderway(const Tcb* self) {
    Tcb* c = g->current.load(std::memory_order_relaxed);
    return (c && c != self) || g->intrRunner.load(std::memory_order_relaxed) ||
           g_chipWork.load(std::memory_order_relaxed) > 0;
}

void WaitForCpu(Lock& lk, Tcb* self) {
    auto mine = [&] { return g->current == self && self->state == State::Running; };
    if (!mine()) {
        lk.unlock();
        SpinBriefly([&] { return g->current.load(std::memory_order_acquire) == self; },
                    [&] { return CpuHandOverUnderway(self); });
        lk.lock();
    }
    self->cv.wait(lk, mine);
    if (self->terminate && !t_inIntr) {
        self->terminate = false;
        throw ThreadExit{};
    }
}

void RunInterrupts(Lock& lk) {
    CheckNoHostMutex();
    bool wasEnabled = detail::g_cpu.intrEnabled;
    detail::g_cpu.intrEnabled = false;
    bool wasIntr = t_inIntr;
    t_inIntr = true;
    while (!g->pending.empty()) {
        Interrupt i = PopInterrupt();
        lk.unlock();
        i.handler(i.argument);
        lk.lock();
    }
    t_inIntr = wasIntr;
    detail::g_cpu.intrEnabled = wasEnabled;
}

// A switch point of the running thread: pending interrupts run, then a thread of higher
// priority (or, when yielding, of equal priority) takes the CPU.
void SwitchPoint(Lock& lk, Tcb* self, bool yieldToEqual) {
    if (!self || g->current != self) return;
    CheckNoHostMutex();
    if (detail::g_cpu.intrEnabled && !t_inIntr && !g->pending.empty()) RunInterrupts(lk);
    Tcb* next = HighestReady();
    if (!next) return;
    bool preempt = next->priority < self->priority || (yieldToEqual && next->priority == self->priority);
    if (!preempt) return;
    // A preempted thread stays first in its queue; a yielding one goes behind its equals.
    MakeReady(self, !yieldToEqual);
    Dispatch(lk);
    WaitForCpu(lk, self);
}

void Block(Lock& lk, Tcb* self, State state) {
    CheckNoHostMutex();
    // Every handler would wait until this thread runs again.
    if (!detail::g_cpu.intrEnabled) Fatal("a thread blocked with interrupts disabled");
    self->state = state;
    Dispatch(lk);
    WaitForCpu(lk, self);
}

void ReleaseHostStack(Tcb* t) {
    if (t->hostStack) {
        g->stacks.Give(t->hostStack, t->hostStackSize);
        t->hostStack = nullptr;
        t->hostStackSize = 0;
    }
}

// Ends the calling console thread's part in the console (its host thread then returns).
void Retire(Lock& lk, Tcb* self) {
    if (g->current == self) {
        self->state = State::Dormant;
        Dispatch(lk);
    } else if (self->state == State::Ready) {
        RemoveFromReady(self);
    }
    self->state = State::Dormant;
}

// An adopted thread leaves the console when it ends; what it still runs then (static destructors
// of the process's main thread) runs as a host thread.
struct AdoptedGuard {
    ~AdoptedGuard() {
        if (!t_self || !t_self->adopted || !g) return;
        Lock lk(g->m);
        Tcb* self = t_self;
        Retire(lk, self);
        g->threads.erase(self->id);
        t_self = nullptr;
        t_host = true;
        delete self;
    }
};
thread_local AdoptedGuard t_adoptedGuard;

Tcb* Adopt(Lock& lk, int priority) {
    Tcb* t = new Tcb;
    t->id = g->nextThreadId++;
    t->priority = t->initPriority = priority;
    t->adopted = true;
    t->name = "adopted";
    g->threads[t->id] = t;
    t_self = t;
    (void)&t_adoptedGuard;  // registers the guard's destructor for this thread
    MakeReady(t);
    if (!g->current && !g->intrRunner) Dispatch(lk);
    WaitForCpu(lk, t);
    return t;
}

// The calling thread as a console thread. Null for chip threads and for the set-up thread before
// the console runs; any other host thread is a fault.
Tcb* Self(Lock&) {
    if (t_self) return t_self;
    if (t_host || !g_consoleStarted.load(std::memory_order_relaxed)) return nullptr;
    FatalUnknownThread();
}

// Whether the caller may switch threads (a console thread holding the CPU, outside interrupts).
Tcb* Runner(Lock& lk) {
    if (t_inIntr) return nullptr;
    return Self(lk);
}

void* HostThreadMain(void* p) {
    Tcb* t = static_cast<Tcb*>(p);
    t_self = t;
    Lock lk(g->m);
    try {
        WaitForCpu(lk, t);
        lk.unlock();
        t->entry(t->argument);
        lk.lock();
    } catch (ThreadExit&) {
        if (!lk.owns_lock()) lk.lock();
    }
    Retire(lk, t);
    t->hostFinished.store(true, std::memory_order_release);
    t->cv.notify_all();
    t_self = nullptr;
    if (t->deleteWhenDone) {
        g->zombies.push_back({t->host, t->hostStack, t->hostStackSize});
        g->threads.erase(t->id);
        delete t;
    }
    return nullptr;
}

// Joins host threads that have left the console (they only have their return left to run).
void ReapZombies() {
    for (auto& z : g->zombies) {
        pthread_join(z.thread, nullptr);
        if (z.stack) g->stacks.Give(z.stack, z.size);
    }
    g->zombies.clear();
}

// At exit, joins every host thread whose console thread has ended, so that none is left behind.
// Threads that can still run (the exiting thread may just have handed them the CPU) get a moment
// to end; threads blocked in the console are left as they are.
void JoinEndedThreadsAtExit() {
    if (!g) return;
    Lock lk(g->m);
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        ReapZombies();
        bool runnable = false;
        for (auto& [id, t] : g->threads) {
            if (!t->hostJoinable) continue;
            if (t->hostFinished.load(std::memory_order_acquire)) {
                pthread_join(t->host, nullptr);
                t->hostJoinable = false;
            } else if (t->state == State::Ready || t->state == State::Running) {
                runnable = true;
            }
        }
        if (!runnable || Clock::now() > deadline) break;
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lk.lock();
    }
}

void JoinHost(Tcb* t) {
    if (t->hostJoinable) {
        pthread_join(t->host, nullptr);
        t->hostJoinable = false;
        t->hostFinished.store(false, std::memory_order_relaxed);
    }
    ReleaseHostStack(t);
}

// Gives back the host stacks of dormant threads whose host threads have ended: a dormant thread
// needs none until it is started again, and a program that never deletes its ended threads must
// not run the stack area dry.
void ReapEndedHosts() {
    ReapZombies();
    for (auto& [id, t] : g->threads)
        if (t->hostJoinable && t->hostFinished.load(std::memory_order_acquire)) JoinHost(t);
}

size_t HostStackSizeFor(int consoleSize) {
    size_t want = static_cast<size_t>(consoleSize > 0 ? consoleSize : 4096) * 16;
#ifdef TALVO_ASAN
    want *= 2;
#endif
    const size_t lo = 128 * 1024, hi = 1024 * 1024;
    if (want < lo) want = lo;
    if (want > hi) want = hi;
    return (want + 0xFFFF) & ~size_t{0xFFFF};
}

void StartHost(Tcb* t) {
    ReapZombies();
    JoinHost(t);
    size_t size = HostStackSizeFor(t->consoleStackSize);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
#ifdef TALVO_TSAN
    // The thread sanitizer's own frames need more than console stacks hold: host stacks here,
    // in this build only.
    (void)size;
    pthread_attr_setstacksize(&attr, 4 * 1024 * 1024);
#else
    uint8_t* stack = g->stacks.Take(size);
    if (!stack) {
        ReapEndedHosts();
        stack = g->stacks.Take(size);
    }
    if (stack) {
        t->hostStack = stack;
        t->hostStackSize = size;
        pthread_attr_setstack(&attr, stack, size);
    } else {
        // A stack outside main memory would break every console address taken of a local.
        Fatal("the console-thread stack area is exhausted");
    }
#endif
    if (pthread_create(&t->host, &attr, HostThreadMain, t) != 0) Fatal("cannot start a host thread");
    t->hostJoinable = true;
    pthread_attr_destroy(&attr);
}

void RunAlarm(void* p) {
    Alarm* al = static_cast<Alarm*>(p);
    al->handler(al->id, al->ticks, al->argument);
    delete al;
}

void EnsureAlarmThread(Lock&) {
    if (g->alarmThreadStarted) return;
    g->alarmThreadStarted = true;
    std::thread([] {
        t_host = true;
        Lock lk(g->m);
        for (;;) {
            auto first = g->alarms.end();
            for (auto it = g->alarms.begin(); it != g->alarms.end(); ++it)
                if (it->second.dueNs < 0 && (first == g->alarms.end() || it->second.due < first->second.due))
                    first = it;
            if (first == g->alarms.end()) {
                g->alarmCv.wait(lk);
                continue;
            }
            if (Clock::now() < first->second.due) {
                g->alarmCv.wait_until(lk, first->second.due);
                continue;
            }
            Alarm* a = new Alarm(first->second);
            g->alarms.erase(first);
            lk.unlock();
            RaiseInterrupt(&RunAlarm, a);
            lk.lock();
        }
    }).detach();
}

Sema* FindSema(int id) {
    if (id < 1 || id > kMaxSemas) return nullptr;
    Sema* s = g->semas[id - 1];
    return (s && s->alive.load()) ? s : nullptr;
}

Tcb* FindThread(int id, Tcb* self) {
    if (id == 0) return self;
    auto it = g->threads.find(id);
    return it == g->threads.end() ? nullptr : it->second;
}

// After a thread became ready: the running thread may be preempted; an idle CPU is handed on.
void AfterReadyChange(Lock& lk, Tcb* self) {
    if (self) {
        SwitchPoint(lk, self, false);
    } else if (t_inIntr) {
        // the interrupt's runner reschedules when the handlers are done
    } else if (g->current) {
        g->current.load()->cv.notify_all();
    } else if (!g->intrRunner) {
        Dispatch(lk);
    }
}

// Console code outside the CPU: host threads and interrupt handlers.
bool OffCpu() { return t_host || t_inIntr; }

// A host thread may take a semaphore only when it is free: it cannot hold the CPU.
int HostWaitSema(Lock& lk, int id) {
    for (;;) {
        Sema* s = FindSema(id);
        if (!s) return kErrorNoSema;
        if (TryTake(s)) return id;
        // Signals under the lock wake us; a lock-free give of the running thread may not, so
        // look again after a short while too.
        ++g->hostSemaWaiters;
        g->hostSemaCv.wait_for(lk, std::chrono::microseconds(200));
        --g->hostSemaWaiters;
    }
}

int DoSignal(Lock& lk, int id, bool fromInterrupt) {
    g->semaCalls.fetch_add(1, std::memory_order_relaxed);
    Sema* s = FindSema(id);
    if (!s) return kErrorNoSema;
    if (!s->waiters.empty()) {
        Tcb* w = s->waiters.front();
        s->waiters.pop_front();
        s->waiterCount = static_cast<int>(s->waiters.size());
        w->waitResult = id;
        MakeReady(w);
    } else if (!TryGive(s)) {
        return kErrorSemaOverflow;
    }
    if (g->hostSemaWaiters) g->hostSemaCv.notify_all();
    AfterReadyChange(lk, fromInterrupt ? nullptr : Runner(lk));
    return id;
}

int DoWakeup(Lock& lk, int id, bool fromInterrupt) {
    Tcb* self = (fromInterrupt || OffCpu()) ? nullptr : Runner(lk);
    Tcb* t = FindThread(id, self);
    if (!t || t == self) return kErrorNoThread;
    if (t->state == State::Dormant) return kErrorDormant;
    if (t->state == State::Sleeping)
        MakeReady(t);
    else
        ++t->wakeups;
    AfterReadyChange(lk, self);
    return id;
}

}  // namespace

// ---- host-side API ----------------------------------------------------------------------------

void KernelBoot() { EnsureBooted(); }

bool InInterruptContext() { return t_inIntr; }

void UncontendedWaitPoint() {
    if (t_inIntr) return;  // a handler's wait never switches
    if (t_self) CheckNoHostMutex();
    if (detail::g_cpu.switchWork.load(std::memory_order_acquire))
        detail::EnableInterruptsAndSwitch(detail::g_cpu.intrEnabled.load(std::memory_order_relaxed));
}

bool IsConsoleContext() {
    if (t_kernelLockDepth != 0 || t_hostMemoryDepth != 0) return false;
    // A handler's allocations are console allocations (and refused), whoever runs it.
    if (t_inIntr) return true;
    return !t_host && (t_self || !g_consoleStarted.load(std::memory_order_relaxed));
}

HostMemoryScope::HostMemoryScope() { ++t_hostMemoryDepth; }
HostMemoryScope::~HostMemoryScope() { --t_hostMemoryDepth; }

void NoteHostMutexLocked() { ++t_hostMutexes; }
void NoteHostMutexUnlocked() { --t_hostMutexes; }
int HostMutexesHeld() { return t_hostMutexes; }

void AdoptConsoleThread(int priority) {
    EnsureBooted();
    if (priority < 0 || priority >= kPriorities) Fatal("AdoptConsoleThread: priority out of range");
    if (t_self) return;
    if (t_host) Fatal("AdoptConsoleThread on a chip thread");
    Lock lk(g->m);
    g_consoleStarted = true;
    Adopt(lk, priority);
}

void MarkHostThread() {
    EnsureBooted();
    if (t_self) {
        Lock lk(g->m);
        Tcb* self = t_self;
        Retire(lk, self);
        if (self->adopted) {
            g->threads.erase(self->id);
            delete self;
        }
        t_self = nullptr;
    }
    t_host = true;
}

namespace detail {

bool TakeSpinSlot() {
    static const int limit = static_cast<int>(std::thread::hardware_concurrency() / 2);
    if (g_spinners.fetch_add(1, std::memory_order_relaxed) < limit) return true;
    g_spinners.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

// Pauses only: yielding the processor to the host's other work would cost a whole time slice of
// it whenever the host has more runnable threads than processors.
void SpinPause(unsigned) { CpuRelax(); }

void GiveSpinSlot() { g_spinners.fetch_sub(1, std::memory_order_relaxed); }

uint64_t SpinStartNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// A few host hand-overs' worth.
bool SpinTimeLeft(uint64_t startNs) { return SpinStartNs() - startNs < 50000; }

}  // namespace detail

ChipWorkScope::ChipWorkScope() { g_chipWork.fetch_add(1, std::memory_order_relaxed); }
ChipWorkScope::~ChipWorkScope() { g_chipWork.fetch_sub(1, std::memory_order_relaxed); }
void AddChipWork(int delta) { g_chipWork.fetch_add(delta, std::memory_order_relaxed); }
bool ChipsWorking() { return g_chipWork.load(std::memory_order_relaxed) > 0; }

bool CpuBusy() {
    EnsureBooted();
    return g->current.load(std::memory_order_relaxed) || g->intrRunner.load(std::memory_order_relaxed);
}

void SetCycleCounterSource(CycleCounterSource source) {
    EnsureBooted();
    g->cycleSource = source;
}

void SetLockstep(bool on) {
    EnsureBooted();
    Lock lk(g->m);
    g_lockstep.store(on);
    g->lockstepNs.store(0);
    // Alarms of the other clock would never come.
    for (auto it = g->alarms.begin(); it != g->alarms.end();)
        it = (it->second.dueNs >= 0) != on ? g->alarms.erase(it) : std::next(it);
}

bool Lockstep() { return g_lockstep.load(std::memory_order_relaxed); }

int64_t LockstepNanoseconds() {
    EnsureBooted();
    return g->lockstepNs.load();
}

int64_t NextLockstepAlarm() {
    EnsureBooted();
    Lock lk(g->m);
    int64_t next = INT64_MAX;
    for (auto& [id, a] : g->alarms)
        if (a.dueNs >= 0) next = std::min(next, a.dueNs);
    return next;
}

void AdvanceLockstep(int64_t ns) {
    EnsureBooted();
    std::vector<Alarm*> due;
    {
        Lock lk(g->m);
        if (ns > g->lockstepNs.load()) g->lockstepNs.store(ns);
        HostMemoryScope host;
        // In the order they fall due, then in the order they were set.
        std::vector<std::pair<int64_t, int>> order;
        for (auto& [id, a] : g->alarms)
            if (a.dueNs >= 0 && a.dueNs <= g->lockstepNs.load()) order.push_back({a.dueNs, id});
        std::sort(order.begin(), order.end());
        for (auto& [at, id] : order) {
            due.push_back(new Alarm(g->alarms[id]));
            g->alarms.erase(id);
        }
    }
    for (Alarm* a : due) RaiseInterrupt(&RunAlarm, a);
}

void NudgeCpu(uint64_t idleEpoch) {
    EnsureBooted();
    Lock lk(g->m);
    Tcb* w = g->yieldIdle;
    // A later wait has seen everything before it: nudging it would end it for nothing.
    if (!w || g->yieldEpoch != idleEpoch) return;
    // Not idle until it has looked and waits again.
    g->yieldIdle = nullptr;
    g->nudged = true;
    w->cv.notify_all();
}

bool WaitLockstepIdle(int timeoutMs, uint64_t* idleEpoch) {
    EnsureBooted();
    Lock lk(g->m);
    auto idle = [] {
        if (!g->mainRunning || !g->pending.empty() || g->intrRunner.load()) return false;
        Tcb* c = g->current.load();
        return !c || (g->yieldIdle == c && g->bestReady.load() > c->priority.load() && !c->terminate.load());
    };
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!idle()) {
        if (Clock::now() >= until) return false;
        g->idleCv.wait_for(lk, std::chrono::milliseconds(1));
    }
    if (idleEpoch) *idleEpoch = g->yieldIdle ? g->yieldEpoch : 0;
    return true;
}

size_t StackAreaFree(size_t* largest) {
    EnsureBooted();
    Lock lk(g->m);
    ReapEndedHosts();
    return g->stacks.Free(largest);
}

uint64_t SemaphoreCallCount() {
    EnsureBooted();
    return g->semaCalls.load() + g->quietSemaCalls.load();
}

void RaiseInterrupt(void (*handler)(void*), void* argument) {
    EnsureBooted();
    if (t_batch) {
        HostMemoryScope host;
        t_batch->push_back({handler, argument});
        return;
    }
    CheckNoHostMutex();
    Lock lk(g->m);
    PushInterrupt({handler, argument});
    RaiseQueued(lk);
}

RaiseBatch::RaiseBatch() {
    EnsureBooted();
    HostMemoryScope host;
    if (!t_batch) {
        t_batch = new std::vector<Interrupt>;
        m_outer = true;
    }
}

RaiseBatch::~RaiseBatch() {
    if (!m_outer) return;
    std::vector<Interrupt>* batch = t_batch;
    t_batch = nullptr;
    if (!batch->empty()) {
        CheckNoHostMutex();
        Lock lk(g->m);
        for (const Interrupt& i : *batch) PushInterrupt(i);
        RaiseQueued(lk);
    }
    HostMemoryScope host;
    delete batch;
}

namespace {

// Interrupts were queued: the CPU's holder runs them at its next switch point, or this thread runs
// them on an idle CPU.
void RaiseQueued(Lock& lk) {
    if (g->current) {
        g->current.load()->cv.notify_all();  // wakes a holder that waits in KernelYield
        return;
    }
    if (g->intrRunner || !detail::g_cpu.intrEnabled) return;
    // The CPU is idle: this host thread runs the handlers and hands the CPU on.
    g->intrRunner = true;
    RunInterrupts(lk);
    g->intrRunner = false;
    Dispatch(lk);
}

}  // namespace

void KernelYield() {
    EnsureBooted();
    Lock lk(g->m);
    Tcb* self = Runner(lk);
    if (!self) {
        lk.unlock();
        std::this_thread::yield();
        return;
    }
    if (g->pending.empty() && g->bestReady > self->priority) {
        // Nothing to do: wait for a chip's interrupt or a thread made ready meanwhile (both notify
        // the runner). The time limit covers a flag that a host thread sets without the kernel.
        auto work = [&] {
            return g->nudged || g->pendingCount.load(std::memory_order_acquire) != 0 ||
                   g->bestReady.load(std::memory_order_acquire) <= self->priority.load() ||
                   self->terminate.load();
        };
        lk.unlock();
        SpinBriefly(work, [] { return g_chipWork.load(std::memory_order_relaxed) > 0; });
        lk.lock();
        g->yieldIdle = self;
        ++g->yieldEpoch;
        if (g_lockstep.load(std::memory_order_relaxed)) {
            // The lockstep clock answers every such wait (chip work, or time passes) and then
            // nudges: a wait that ended on a host timeout would let a field pass or not by chance.
            g->idleCv.notify_all();
            self->cv.wait(lk, work);
        } else {
            self->cv.wait_for(lk, std::chrono::milliseconds(1), work);
        }
        g->yieldIdle = nullptr;
        g->nudged = false;
    }
    SwitchPoint(lk, self, true);
}

int RunOnConsoleThread(int (*fn)(void*), void* argument, int priority) {
    EnsureBooted();
    struct Job {
        int (*fn)(void*) = nullptr;
        void* argument = nullptr;
        int result = 0;
        int doneSema = -1;  // console callers wait on this
        bool done = false;  // host callers wait on this
        std::mutex m;
        std::condition_variable cv;
    } job;
    job.fn = fn;
    job.argument = argument;
    bool console = t_self && !t_inIntr;
    if (console) {
        SemaParam sp{};
        sp.maxCount = 1;
        job.doneSema = CreateSema(&sp);
    }
    ThreadParam tp{};
    tp.entry = [](void* p) {
        Job* j = static_cast<Job*>(p);
        j->result = j->fn(j->argument);
        if (j->doneSema >= 0) {
            SignalSema(j->doneSema);
        } else {
            std::lock_guard<std::mutex> lg(j->m);
            j->done = true;
            j->cv.notify_all();
        }
    };
    tp.stackSize = 64 * 1024;
    tp.initPriority = priority;
    tp.name = "job";
    int id = CreateThread(&tp);
    if (id < 0) return id;
    {
        Lock lk(g->m);
        g->threads[id]->deleteWhenDone = true;
    }
    StartThread(id, &job);
    if (console) {
        WaitSema(job.doneSema);
        DeleteSema(job.doneSema);
    } else {
        std::unique_lock<std::mutex> jl(job.m);
        job.cv.wait(jl, [&] { return job.done; });
    }
    return job.result;
}

namespace {

// The console program's run: started once, watched by the host main thread.
struct ConsoleMainJob {
    int (*main)(int, char**) = nullptr;
    int argc = 0;
    char** argv = nullptr;
    int result = 0;
    bool started = false;
    bool done = false;
    std::mutex m;
    std::condition_variable cv;
};
ConsoleMainJob& MainJob() {
    static ConsoleMainJob* job = [] {
        HostMemoryScope host;  // the console may outlive static destruction
        return new ConsoleMainJob;
    }();
    return *job;
}

}  // namespace

bool StartConsoleMain(int (*main)(int, char**), int argc, char** argv) {
    EnsureBooted();
    ConsoleMainJob& job = MainJob();
    {
        std::lock_guard<std::mutex> jl(job.m);
        if (job.started) return false;
        job.started = true;
        job.main = main;
        job.argc = argc;
        job.argv = argv;
    }
    MarkHostThread();  // the host thread leaves the console to the console's main thread
    g_consoleStarted = true;
    Lock lk(g->m);
    Tcb* t = new Tcb;
    t->id = g->nextThreadId++;
    t->priority = t->initPriority = 7;
    t->consoleStackSize = 256 * 1024;
    t->name = "main";
    t->entry = [](void* p) {
        auto* j = static_cast<ConsoleMainJob*>(p);
        int r = j->main(j->argc, j->argv);
        {
            Lock klk(g->m);
            g->mainRunning = false;
        }
        std::lock_guard<std::mutex> lg(j->m);
        j->result = r;
        j->done = true;
        j->cv.notify_all();
    };
    t->argument = &job;
    g->threads[t->id] = t;
    MakeReady(t);
    g->mainRunning = true;
    StartHost(t);
    if (!g->current && !g->intrRunner) Dispatch(lk);
    return true;
}

bool WaitConsoleMain(int timeoutMs, int* result) {
    ConsoleMainJob& job = MainJob();
    std::unique_lock<std::mutex> jl(job.m);
    auto ended = [&] { return job.done; };
    if (timeoutMs < 0)
        job.cv.wait(jl, ended);
    else
        job.cv.wait_for(jl, std::chrono::milliseconds(timeoutMs), ended);
    if (job.done && result) *result = job.result;
    return job.done;
}

int RunConsoleMain(int (*main)(int, char**), int argc, char** argv) {
    if (!StartConsoleMain(main, argc, argv)) Fatal("the console program was started twice");
    int result = 0;
    WaitConsoleMain(-1, &result);
    return result;
}

}  // namespace sdk

using namespace sdk;

// ---- threads ----------------------------------------------------------------------------------

int CreateThread(ThreadParam* param) {
    EnsureBooted();
    if (!param || !param->entry || param->initPriority < 0 || param->initPriority >= kPriorities) return -1;
    Lock lk(g->m);
    Tcb* t = new Tcb;
    t->id = g->nextThreadId++;
    t->priority = t->initPriority = param->initPriority;
    t->entry = param->entry;
    t->consoleStack = param->stack;
    t->consoleStackSize = param->stackSize;
    t->name = param->name;
    g->threads[t->id] = t;
    return t->id;
}

int StartThread(int threadId, void* argument) {
    EnsureBooted();
    Lock lk(g->m);
    Tcb* self = OffCpu() ? nullptr : Runner(lk);
    auto it = g->threads.find(threadId);
    if (it == g->threads.end()) return kErrorNoThread;
    Tcb* t = it->second;
    if (t->state != State::Dormant || t->adopted) return kErrorNotDormant;
    t->argument = argument;
    t->priority = t->initPriority;
    t->wakeups = 0;
    t->terminate = false;
    MakeReady(t);
    StartHost(t);
    AfterReadyChange(lk, self);
    return threadId;
}

int ExitThread() {
    EnsureBooted();
    if (t_self && !t_self->adopted) throw ThreadExit{};
    Fatal("ExitThread outside a started console thread");
    return -1;
}

int TerminateThread(int threadId) {
    EnsureBooted();
    Lock lk(g->m);
    Tcb* self = OffCpu() ? nullptr : Runner(lk);
    Tcb* t = FindThread(threadId, nullptr);
    if (!t) return kErrorNoThread;
    if (t == self) return kErrorNoThread;
    if (t->state == State::Dormant) return kErrorDormant;
    // The thread ends when it next gets the CPU: wake it from whatever it waits on.
    t->terminate = true;
    Summarize();
    if (t->state == State::Waiting) {
        if (Sema* s = FindSema(t->waitSema)) {
            for (auto i = s->waiters.begin(); i != s->waiters.end(); ++i)
                if (*i == t) {
                    s->waiters.erase(i);
                    break;
                }
            s->waiterCount = static_cast<int>(s->waiters.size());
        }
        MakeReady(t);
    } else if (t->state == State::Sleeping) {
        MakeReady(t);
    }
    // Let it unwind now if it outranks us; otherwise it ends when it runs.
    AfterReadyChange(lk, self);
    return threadId;
}

int DeleteThread(int threadId) {
    EnsureBooted();
    Lock lk(g->m);
    Tcb* t = FindThread(threadId, nullptr);
    if (!t) return kErrorNoThread;
    if (t->state != State::Dormant) return kErrorNotDormant;
    if (t->adopted) return kErrorNotDormant;
    // A dormant thread's host thread has left the console; only its return is left to run.
    JoinHost(t);
    g->threads.erase(threadId);
    delete t;
    return threadId;
}

int GetThreadId() {
    EnsureBooted();
    if (t_host) return 0;
    Lock lk(g->m);
    Tcb* self = Self(lk);
    return self ? self->id : 0;
}

int ChangeThreadPriority(int threadId, int priority) {
    EnsureBooted();
    if (priority < 0 || priority >= kPriorities) return -1;
    Lock lk(g->m);
    Tcb* self = OffCpu() ? nullptr : Runner(lk);
    Tcb* t = FindThread(threadId, self);
    if (!t) return kErrorNoThread;
    int old = t->priority;
    if (t->state == State::Ready) {
        RemoveFromReady(t);
        t->priority = priority;
        MakeReady(t);
    } else {
        t->priority = priority;
    }
    Summarize();
    AfterReadyChange(lk, self);
    return old;
}

int RotateThreadReadyQueue(int priority) {
    EnsureBooted();
    if (priority < 0 || priority >= kPriorities) return -1;
    Lock lk(g->m);
    Tcb* self = Runner(lk);
    if (self && self->priority == priority) {
        SwitchPoint(lk, self, true);
    } else {
        auto& q = g->ready[priority];
        if (q.size() > 1) {
            q.push_back(q.front());
            q.pop_front();
        }
    }
    return 0;
}

int SleepThread() {
    EnsureBooted();
    Lock lk(g->m);
    Tcb* self = Runner(lk);
    if (!self) Fatal("SleepThread outside a console thread");
    if (self->wakeups > 0) {
        --self->wakeups;
        return self->id;
    }
    Block(lk, self, State::Sleeping);
    return self->id;
}

int WakeupThread(int threadId) {
    EnsureBooted();
    Lock lk(g->m);
    return DoWakeup(lk, threadId, t_inIntr || t_host);
}

int iWakeupThread(int threadId) {
    EnsureBooted();
    Lock lk(g->m);
    return DoWakeup(lk, threadId, true);
}

// ---- semaphores -------------------------------------------------------------------------------

int CreateSema(SemaParam* param) {
    EnsureBooted();
    if (!param || param->maxCount < 1 || param->initCount < 0 || param->initCount > param->maxCount)
        return -1;
    Lock lk(g->m);
    int id;
    if (!g->freeSemaIds.empty()) {
        id = g->freeSemaIds.back();
        g->freeSemaIds.pop_back();
    } else {
        if (g->nextSemaId > kMaxSemas) return -1;
        id = g->nextSemaId++;
        g->semas[id - 1] = new Sema;
    }
    Sema& s = *g->semas[id - 1];
    s.count = param->initCount;
    s.max = param->maxCount;
    s.attr = param->attr;
    s.option = param->option;
    s.waiters.clear();
    s.waiterCount = 0;
    s.alive = true;
    return id;
}

int DeleteSema(int semaId) {
    EnsureBooted();
    Lock lk(g->m);
    Sema* s = FindSema(semaId);
    if (!s) return kErrorNoSema;
    for (Tcb* w : s->waiters) {
        w->waitResult = kErrorSemaDeleted;
        MakeReady(w);
    }
    s->waiters.clear();
    s->waiterCount = 0;
    s->alive = false;
    g->freeSemaIds.push_back(semaId);
    AfterReadyChange(lk, OffCpu() ? nullptr : Runner(lk));
    return semaId;
}

int WaitSema(int semaId) {
    EnsureBooted();
    if (t_self && !t_inIntr) CheckNoHostMutex();
    if (QuietRunner()) {
        CountQuietSemaCall();
        Sema* s = FindSema(semaId);
        if (!s) return kErrorNoSema;
        if (TryTake(s)) return semaId;
    } else {
        g->semaCalls.fetch_add(1, std::memory_order_relaxed);
    }
    Lock lk(g->m);
    if (t_inIntr) {
        Sema* s = FindSema(semaId);
        if (!s) return kErrorNoSema;
        return TryTake(s) ? semaId : kErrorSemaZero;  // a handler cannot wait
    }
    if (t_host) return HostWaitSema(lk, semaId);
    Tcb* self = Runner(lk);
    Sema* s = FindSema(semaId);
    if (!s) return kErrorNoSema;
    if (!self) {
        // The set-up before the console runs: nothing could signal a wait.
        if (TryTake(s)) return semaId;
        Fatal("WaitSema would block outside a console thread");
    }
    if (TryTake(s)) {
        SwitchPoint(lk, self, false);
        return semaId;
    }
    s->waiters.push_back(self);
    s->waiterCount = static_cast<int>(s->waiters.size());
    self->waitSema = semaId;
    Block(lk, self, State::Waiting);
    return self->waitResult;
}

namespace sdk {

int WaitSemaServing(int semaId, void (*work)(void*), void* argument) {
    EnsureBooted();
    g->semaCalls.fetch_add(1, std::memory_order_relaxed);
    Lock lk(g->m);
    Tcb* self = t_inIntr ? nullptr : Runner(lk);
    Sema* s = FindSema(semaId);
    if (!self || !s) {
        lk.unlock();
        work(argument);
        return WaitSema(semaId);
    }
    bool blocked = !TryTake(s);
    if (blocked) {
        CheckNoHostMutex();
        if (!detail::g_cpu.intrEnabled) Fatal("a thread blocked with interrupts disabled");
        s->waiters.push_back(self);
        s->waiterCount = static_cast<int>(s->waiters.size());
        self->waitSema = semaId;
        self->state = State::Waiting;
        Dispatch(lk);
    }
    lk.unlock();
    {
        // Chip work: this host thread acts as the chip until the work is done.
        bool wasHost = t_host;
        t_host = true;
        work(argument);
        t_host = wasHost;
    }
    lk.lock();
    if (!blocked) {
        SwitchPoint(lk, self, false);
        return semaId;
    }
    WaitForCpu(lk, self);
    return self->waitResult;
}

}  // namespace sdk

int PollSema(int semaId) {
    EnsureBooted();
    g->semaCalls.fetch_add(1, std::memory_order_relaxed);
    Sema* s = FindSema(semaId);
    if (!s) return kErrorNoSema;
    return TryTake(s) ? semaId : kErrorSemaZero;
}

int SignalSema(int semaId) {
    EnsureBooted();
    if (t_self && !t_inIntr) CheckNoHostMutex();
    if (QuietRunner()) {
        // Nobody waits, so nobody becomes ready: no switch can follow.
        Sema* s = FindSema(semaId);
        if (!s) return kErrorNoSema;
        if (s->waiterCount.load() == 0 && g->hostSemaWaiters.load() == 0) {
            CountQuietSemaCall();
            return TryGive(s) ? semaId : kErrorSemaOverflow;
        }
    }
    Lock lk(g->m);
    return DoSignal(lk, semaId, t_inIntr || t_host);
}

int iSignalSema(int semaId) {
    EnsureBooted();
    Lock lk(g->m);
    return DoSignal(lk, semaId, true);
}

int ReferSemaStatus(int semaId, SemaParam* out) {
    EnsureBooted();
    Lock lk(g->m);
    Sema* s = FindSema(semaId);
    if (!s || !out) return kErrorNoSema;
    out->currentCount = s->count;
    out->maxCount = s->max;
    out->initCount = 0;
    out->numWaitThreads = static_cast<int>(s->waiters.size());
    out->attr = s->attr;
    out->option = s->option;
    return semaId;
}

// ---- interrupts, alarms, caches, counter --------------------------------------------------------

namespace sdk::detail {

CpuState g_cpu;

// EIntr with work waiting: the handlers run and a thread they readied may take the CPU.
int EnableInterruptsAndSwitch(bool wasEnabled) {
    EnsureBooted();
    if (t_host || t_inIntr || QuietRunner()) return wasEnabled ? 1 : 0;
    Lock lk(g->m);
    if (Tcb* self = Runner(lk)) SwitchPoint(lk, self, false);
    return wasEnabled ? 1 : 0;
}

}  // namespace sdk::detail

int SetAlarm(unsigned short ticks, AlarmHandler handler, void* argument) {
    EnsureBooted();
    if (!handler) return -1;
    Lock lk(g->m);
    int id = g->nextAlarmId++;
    const int64_t delayNs = static_cast<int64_t>(ticks) * 1000000000 / kHsyncTicksPerSecond;
    if (g_lockstep.load()) {
        // It runs when the lockstep clock next moves to or past its time, never inside this call.
        g->alarms[id] = Alarm{id, Clock::now(), g->lockstepNs.load() + delayNs, ticks, handler, argument};
        return id;
    }
    EnsureAlarmThread(lk);
    g->alarms[id] = Alarm{id, Clock::now() + std::chrono::nanoseconds(delayNs), -1, ticks, handler, argument};
    g->alarmCv.notify_all();
    return id;
}

int ReleaseAlarm(int alarmId) {
    EnsureBooted();
    Lock lk(g->m);
    return g->alarms.erase(alarmId) ? alarmId : -1;
}

void FlushCache(int) {}
void iFlushCache(int) {}

uint32_t GetCop0Count() {
    EnsureBooted();
    if (CycleCounterSource src = g->cycleSource.load()) return src();
    if (g_lockstep.load(std::memory_order_relaxed))
        return static_cast<uint32_t>(static_cast<uint64_t>(g->lockstepNs.load()) * kCpuCountsPerMicrosecond /
                                     1000);
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - g->bootTime).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ns) * kCpuCountsPerMicrosecond / 1000);
}

uint64_t sdk::ThreadProcessorNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
