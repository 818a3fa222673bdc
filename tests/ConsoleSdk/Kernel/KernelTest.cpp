#include "ConsoleSdk/KernelHost.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace kerneltest;

namespace {

// Semaphores must work before main, during static construction.
struct StaticUser {
    int sema = MakeSema(1);
    int took = WaitSema(sema);
};
StaticUser g_staticUser;

}  // namespace

TEST(Kernel, SemaphoresWorkDuringStaticConstruction) {
    EXPECT_GT(g_staticUser.sema, 0);
    EXPECT_EQ(g_staticUser.took, g_staticUser.sema);
    EXPECT_EQ(PollSema(g_staticUser.sema), -419);
}

TEST(Kernel, SemaphoreCountsAndLimits) {
    int s = MakeSema(0, 2);
    EXPECT_EQ(PollSema(s), -419);
    EXPECT_EQ(SignalSema(s), s);
    EXPECT_EQ(SignalSema(s), s);
    EXPECT_LT(SignalSema(s), 0);  // beyond its maximum
    SemaParam st{};
    ReferSemaStatus(s, &st);
    EXPECT_EQ(st.currentCount, 2);
    EXPECT_EQ(PollSema(s), s);
    EXPECT_EQ(WaitSema(s), s);
    EXPECT_EQ(DeleteSema(s), s);
    EXPECT_LT(WaitSema(s), 0);
    SemaParam bad{};
    bad.maxCount = 0;
    EXPECT_LT(CreateSema(&bad), 0);
}

TEST(Kernel, HigherPriorityThreadPreemptsAtStart) {
    std::vector<std::string> log;
    g_log = &log;
    Log("main");
    StartAt(5, [](void*) { Log("high"); });
    Log("main again");
    StartAt(9, [](void*) { Log("low"); });
    Log("main last");
    int s = MakeSema(0);
    // Waiting gives the CPU away; the low thread runs now.
    StartAt(
        10, [](void* p) { SignalSema(*static_cast<int*>(p)); }, &s);
    WaitSema(s);
    EXPECT_EQ(log, (std::vector<std::string>{"main", "high", "main again", "main last", "low"}));
}

TEST(Kernel, ThreadWokenByInterruptRunsBeforeMainReturnsFromItsNextCall) {
    std::vector<std::string> log;
    g_log = &log;
    static int s;
    s = MakeSema(0);
    int other = MakeSema(0);
    StartAt(6, [](void*) {
        WaitSema(s);
        Log("loader");
    });
    EXPECT_TRUE(log.empty());  // blocked on its semaphore
    RaiseFromChip([](void*) { iSignalSema(s); }, nullptr);
    Log("main busy");   // the interrupt waits for a kernel call
    SignalSema(other);  // next kernel call: the handler runs, the loader preempts
    Log("main after");
    EXPECT_EQ(log, (std::vector<std::string>{"main busy", "loader", "main after"}));
}

TEST(Kernel, BusyWaitWithYieldLetsLoaderFinish) {
    static std::atomic<bool> loaded;
    static int s;
    loaded = false;
    s = MakeSema(0);
    StartAt(6, [](void*) {
        WaitSema(s);
        loaded = true;
    });
    std::thread chip([] {
        sdk::MarkHostThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sdk::RaiseInterrupt([](void*) { iSignalSema(s); }, nullptr);
    });
    int spins = 0;
    while (!loaded) {
        sdk::KernelYield();
        ++spins;
    }
    chip.join();
    EXPECT_TRUE(loaded);
    EXPECT_GT(spins, 0);
}

TEST(Kernel, InterruptRaisedWhileCpuIdleRunsOnTheChip) {
    static std::atomic<bool> ran;
    static int s;
    ran = false;
    s = MakeSema(0);
    std::thread chip([] {
        sdk::MarkHostThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sdk::RaiseInterrupt(
            [](void*) {
                ran = sdk::InInterruptContext();
                iSignalSema(s);
            },
            nullptr);
    });
    EXPECT_EQ(WaitSema(s), s);  // the CPU idles until the chip's handler signals
    chip.join();
    EXPECT_TRUE(ran);
}

TEST(Kernel, InterruptsWaitWhileDisabled) {
    static std::atomic<int> runs;
    runs = 0;
    EXPECT_EQ(DIntr(), 1);
    RaiseFromChip([](void*) { ++runs; }, nullptr);
    sdk::KernelYield();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(EIntr(), 0);
    EXPECT_EQ(runs, 1);
}

TEST(Kernel, EqualPriorityRunsOnlyWhenTheRunnerYields) {
    std::vector<std::string> log;
    g_log = &log;
    StartAt(7, [](void*) { Log("peer"); });
    Log("main");
    sdk::KernelYield();
    Log("main after yield");
    EXPECT_EQ(log, (std::vector<std::string>{"main", "peer", "main after yield"}));
}

TEST(Kernel, AlarmWakesSleepingThread) {
    static int me;
    me = GetThreadId();
    auto start = std::chrono::steady_clock::now();
    int alarm = SetAlarm(
        1573, [](int, unsigned short, void*) { iWakeupThread(me); }, nullptr);  // ~100 ms
    EXPECT_GE(alarm, 0);
    SleepThread();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), 95);
}

// Threads that end and are never deleted stay dormant; their host threads are gone and need no
// stacks, so a program may end far more threads than the stack area could hold at once.
TEST(Kernel, EndedThreadsThatAreNeverDeletedGiveTheirHostStacksBack) {
    static int ran;
    ran = 0;
    size_t largest = 0;
    const size_t before = sdk::StackAreaFree(&largest);
    const int count = static_cast<int>(before / (128 * 1024)) * 2 + 8;
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(StartAt(5, [](void*) { ++ran; }));
    EXPECT_EQ(ran, count);
    EXPECT_EQ(sdk::StackAreaFree(), before);
    for (int id : ids) EXPECT_EQ(DeleteThread(id), id);  // still dormant threads
}

TEST(Kernel, PendingWakeupIsKept) {
    std::vector<std::string> log;
    g_log = &log;
    int id = StartAt(8, [](void*) {
        SleepThread();
        Log("woken");
    });
    EXPECT_EQ(WakeupThread(id), id);  // it has not run yet: the wake-up waits for its sleep
    int s = MakeSema(0);
    StartAt(
        9, [](void* p) { SignalSema(*static_cast<int*>(p)); }, &s);
    WaitSema(s);
    EXPECT_EQ(log, (std::vector<std::string>{"woken"}));
}

TEST(Kernel, TerminateEndsAWaitingThread) {
    static std::atomic<bool> passed;
    passed = false;
    int s = MakeSema(0);
    static int sem;
    sem = s;
    int id = StartAt(5, [](void*) {
        WaitSema(sem);
        passed = true;
    });
    EXPECT_EQ(TerminateThread(id), id);
    SignalSema(s);
    EXPECT_FALSE(passed);
    EXPECT_EQ(DeleteThread(id), id);
    EXPECT_EQ(PollSema(s), s);  // nobody took the signal
}

TEST(Kernel, RunOnConsoleThreadFromConsoleAndHost) {
    int v = 0;
    EXPECT_EQ(sdk::RunOnConsoleThread([](void* p) { return ++*static_cast<int*>(p) + 40; }, &v, 3), 41);
    std::atomic<bool> finished{false};
    std::thread host([&] {
        sdk::MarkHostThread();
        EXPECT_EQ(sdk::RunOnConsoleThread([](void* p) { return ++*static_cast<int*>(p); }, &v), 2);
        finished = true;
    });
    // This thread holds the CPU: the job runs only while it yields.
    while (!finished) sdk::KernelYield();
    host.join();
    EXPECT_EQ(v, 2);
}

TEST(Kernel, ChangeThreadPriorityReschedules) {
    std::vector<std::string> log;
    g_log = &log;
    int id = StartAt(9, [](void*) { Log("raised"); });
    Log("main");
    EXPECT_EQ(ChangeThreadPriority(id, 3), 9);
    Log("main after");
    EXPECT_EQ(log, (std::vector<std::string>{"main", "raised", "main after"}));
    EXPECT_EQ(ChangeThreadPriority(0, 7), 7);
}

TEST(Kernel, CycleCounterIsInjectable) {
    sdk::SetCycleCounterSource([]() -> uint32_t { return 0xFFFFFFF0u; });
    EXPECT_EQ(GetCop0Count(), 0xFFFFFFF0u);
    sdk::SetCycleCounterSource(nullptr);
    uint32_t a = GetCop0Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    uint32_t b = GetCop0Count();
    EXPECT_GE(b - a, 2000u * 295u);
}
