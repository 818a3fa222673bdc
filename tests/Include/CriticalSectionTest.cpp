#include "Include/TL_CriticalSection_PS2.h"

#include <gtest/gtest.h>

#include <string>

#include "ConsoleSdk/KernelHost.h"
#include "Include/ThreadSafe.h"

namespace {
namespace criticalsectiontest_cpp {

TEST(FastCriticalSection, UncontendedUseNeverTouchesItsSemaphore) {
    TLFastCriticalSection cs;
    uint64_t before = sdk::SemaphoreCallCount();
    for (int i = 0; i < 1000; ++i) {
        cs.Enter();
        EXPECT_EQ(cs.GetEntryCount(), 1);
        cs.Leave();
    }
    EXPECT_EQ(cs.GetEntryCount(), 0);
    EXPECT_EQ(sdk::SemaphoreCallCount(), before);
}

// Two console threads meeting at a lock: the log shows who ran when.
struct Meeting {
    TLFastCriticalSection fast;
    std::string log;
    int done = -1;
};

void Other(void* p) {
    auto* m = static_cast<Meeting*>(p);
    m->log += "o-try ";
    m->fast.Enter();
    m->log += "o-in ";
    m->fast.Leave();
    SignalSema(m->done);
    ExitThread();
}

int StartOther(Meeting& m, int priority) {
    static char stack[16 * 1024];
    ThreadParam tp{};
    tp.entry = &Other;
    tp.stack = stack;
    tp.stackSize = sizeof stack;
    tp.initPriority = priority;
    tp.name = "other";
    int id = CreateThread(&tp);
    EXPECT_GT(id, 0);
    StartThread(id, &m);
    return id;
}

int MakeDoneSema() {
    SemaParam sp{};
    sp.maxCount = 1;
    sp.initCount = 0;
    return CreateSema(&sp);
}

TEST(FastCriticalSection, HigherPriorityThreadWaitsForTheHolder) {
    Meeting m;
    m.done = MakeDoneSema();
    uint64_t before = sdk::SemaphoreCallCount();
    m.fast.Enter();
    m.log += "main-in ";
    StartOther(m, 3);  // preempts us at once and blocks on the lock
    m.log += "main-back ";
    EXPECT_EQ(m.fast.GetEntryCount(), 2);
    m.fast.Leave();  // hands the lock over; the waiter outranks us and runs now
    m.log += "main-left ";
    WaitSema(m.done);
    EXPECT_EQ(m.log, "main-in o-try main-back o-in main-left ");
    EXPECT_EQ(m.fast.GetEntryCount(), 0);
    EXPECT_GT(sdk::SemaphoreCallCount(), before);
}

TEST(FastCriticalSection, LowerPriorityWaiterRunsOnlyWhenTheHolderWaits) {
    Meeting m;
    m.done = MakeDoneSema();
    m.fast.Enter();
    StartOther(m, 20);  // does not run yet
    m.log += "main-in ";
    Sleep_PS(5);  // now it runs and blocks on the lock
    m.log += "main-woke ";
    EXPECT_EQ(m.fast.GetEntryCount(), 2);
    m.fast.Leave();
    m.log += "main-left ";
    WaitSema(m.done);
    EXPECT_EQ(m.log, "main-in o-try main-woke main-left o-in ");
}

// A short stay with interrupts kept disabled from enter to leave; a waiter gets in the same way once
// the holder leaves, and its last work runs before the lock is free.
void OtherShortStay(void* p) {
    auto* m = static_cast<Meeting*>(p);
    m->log += "o-try ";
    m->fast.EnterInterruptsOff();
    m->log += sdk::detail::g_cpu.intrEnabled.load() ? "o-in-enabled " : "o-in ";
    m->fast.LeaveWith([m] { m->log += m->fast.GetEntryCount() == 1 ? "o-work " : "o-work-unlocked "; });
    SignalSema(m->done);
    ExitThread();
}

TEST(FastCriticalSection, ShortStayKeepsInterruptsOffAndWaitsLikeEnter) {
    Meeting m;
    m.done = MakeDoneSema();
    m.fast.EnterInterruptsOff();
    EXPECT_FALSE(sdk::detail::g_cpu.intrEnabled.load());
    m.fast.LeaveWith([] {});
    EXPECT_TRUE(sdk::detail::g_cpu.intrEnabled.load());
    EXPECT_EQ(m.fast.GetEntryCount(), 0);

    m.fast.Enter();
    m.log += "main-in ";
    static char stack[16 * 1024];
    ThreadParam tp{};
    tp.entry = &OtherShortStay;
    tp.stack = stack;
    tp.stackSize = sizeof stack;
    tp.initPriority = 3;
    StartThread(CreateThread(&tp), &m);  // preempts us and waits with interrupts enabled
    EXPECT_TRUE(sdk::detail::g_cpu.intrEnabled.load());
    EXPECT_EQ(m.fast.GetEntryCount(), 2);
    m.fast.Leave();
    m.log += "main-left ";
    WaitSema(m.done);
    EXPECT_EQ(m.log, "main-in o-try o-in o-work main-left ");
    EXPECT_EQ(m.fast.GetEntryCount(), 0);
}

TEST(CriticalSection, ExcludesAcrossThreads) {
    struct Shared {
        TLCriticalSection cs;
        std::string log;
    } s;
    s.cs.Enter();
    int rc = -1;
    auto body = [](void* p) -> int {
        auto* sh = static_cast<Shared*>(p);
        sh->log += "t-try ";
        sh->cs.Enter();
        sh->log += "t-in ";
        sh->cs.Leave();
        return 9;
    };
    // The helper thread outranks us: it blocks on the lock, we go on, then release it.
    struct Run {
        Shared* s;
        int* rc;
        int (*body)(void*);
    } run{&s, &rc, body};
    s.log += "main-in ";
    ThreadParam tp{};
    static char stack[16 * 1024];
    tp.entry = [](void* p) {
        auto* r = static_cast<Run*>(p);
        *r->rc = r->body(r->s);
        ExitThread();
    };
    tp.stack = stack;
    tp.stackSize = sizeof stack;
    tp.initPriority = 2;
    int id = CreateThread(&tp);
    StartThread(id, &run);
    s.log += "main-leaves ";
    s.cs.Leave();
    EXPECT_EQ(rc, 9);
    EXPECT_EQ(s.log, "main-in t-try main-leaves t-in ");
}

// Handlers run with interrupts disabled; the lock's check runs only then, and still refuses them.
TEST(FastCriticalSectionDeathTest, AnInterruptHandlerMayNotEnter) {
    EXPECT_DEATH(
        {
            static TLFastCriticalSection cs;
            sdk::RaiseInterrupt([](void* p) { static_cast<TLFastCriticalSection*>(p)->Enter(); }, &cs);
            sdk::KernelYield();
        },
        "handlers must not take locks");
}

}  // namespace criticalsectiontest_cpp
}  // namespace
