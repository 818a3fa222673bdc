// The one-CPU rules the kernel keeps under load: who may call it, what may happen at a switch point,
// and how quickly a waiting or yielding thread gets the CPU back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "KernelTestSupport.h"
#include "support/IopTestSupport.h"

using namespace kerneltest;

TEST(KernelRules, ThreadReadiedByAnInterruptRunsAtTheNextEIntr) {
    std::vector<std::string> log;
    g_log = &log;
    static int s;
    s = MakeSema(0);
    int other = MakeSema(0, 4);
    StartAt(5, [](void*) {
        WaitSema(s);
        Log("readied");
    });
    EXPECT_EQ(DIntr(), 1);
    RaiseFromChip([](void*) { iSignalSema(s); }, nullptr);
    Log("off");
    SignalSema(other);  // a kernel call with interrupts off runs no handler
    sdk::KernelYield();
    Log("still off");
    EIntr();  // the handler runs, and the thread it readied outranks us
    Log("on");
    EXPECT_EQ(log, (std::vector<std::string>{"off", "still off", "readied", "on"}));
}

TEST(KernelRules, HostSignalWakesAYieldingThreadWithoutWaitingOutATick) {
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 200;
    static int s;
    static std::atomic<int> served;
    static Clock::time_point signalled[kRounds], ran[kRounds];
    s = MakeSema(0);
    served = 0;
    int worker = StartAt(5, [](void*) {
        for (;;) {
            WaitSema(s);
            ran[served.load()] = Clock::now();
            ++served;
        }
    });
    std::thread host([] {
        sdk::MarkHostThread();
        for (int i = 0; i < kRounds; ++i) {
            signalled[i] = Clock::now();
            SignalSema(s);
            while (served.load() <= i) std::this_thread::yield();
        }
    });
    while (served.load() < kRounds) sdk::KernelYield();
    host.join();
    std::vector<Clock::duration> latency;
    for (int i = 0; i < kRounds; ++i) latency.push_back(ran[i] - signalled[i]);
    std::sort(latency.begin(), latency.end());
    // A yield that only woke for interrupts would leave about a millisecond between the signal and
    // the run in almost every round; the median ignores rounds the host scheduler delayed.
    EXPECT_LT(latency[kRounds / 2], std::chrono::microseconds(300));
    TerminateThread(worker);
    DeleteThread(worker);
}

namespace {

constexpr uint32_t kHeldServer = 0x7201;

class CountingServer : public sdk::iop::IopServer {
public:
    void Serve(unsigned int function, const uint8_t*, size_t, std::vector<uint8_t>& answer) override {
        answer.assign(4, static_cast<uint8_t>(function));
    }
};

std::atomic<int> g_sequence;
std::atomic<int> g_lowRanAt, g_releasedAt, g_mainBackAt;
std::atomic<bool> g_lowStop;
int g_lowDone;

}  // namespace

TEST(KernelRules, CallerBlockedInARemoteCallGivesTheCpuAwayUntilAnswered) {
    testsupport::TempDisc disc;
    testsupport::BootIop(disc.Root(), false);
    CountingServer server;
    sdk::iop::RegisterServer(kHeldServer, &server);
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, kHeldServer, 0), 0);
    g_sequence = 0;
    g_lowRanAt = g_releasedAt = g_mainBackAt = 0;
    g_lowStop = false;
    g_lowDone = MakeSema(0);
    sdk::iop::HoldRequests(kHeldServer, true);
    int low = StartAt(20, [](void*) {
        g_lowRanAt = ++g_sequence;
        while (!g_lowStop) sdk::KernelYield();
        SignalSema(g_lowDone);
    });
    std::thread release([] {
        sdk::MarkHostThread();
        while (g_lowRanAt == 0 || sdk::iop::HeldRequestCount() == 0) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g_releasedAt = ++g_sequence;
        sdk::iop::ReleaseHeldRequests();
    });
    uint8_t answer[4] = {};
    EXPECT_EQ(sceSifCallRpc(&client, 9, 0, nullptr, 0, answer, sizeof answer, nullptr, nullptr), 0);
    g_mainBackAt = ++g_sequence;
    release.join();
    EXPECT_EQ(answer[0], 9);
    EXPECT_EQ(g_lowRanAt, 1) << "the lower thread ran while the caller waited";
    EXPECT_EQ(g_releasedAt, 2);
    EXPECT_EQ(g_mainBackAt, 3) << "the caller came back only once answered";
    g_lowStop = true;
    WaitSema(g_lowDone);  // gives the CPU to the lower thread until it has ended its loop
    DeleteSema(g_lowDone);
    TerminateThread(low);
    sdk::iop::Shutdown();
}

// ---- Faults that are fatal -----------------------------------------------------------------------

using KernelRulesDeathTest = ::testing::Test;

TEST(KernelRulesDeathTest, UnknownHostThreadCallingTheKernel) {
    EXPECT_DEATH(
        {
            int s = MakeSema(0);
            std::thread stranger([s] { SignalSema(s); });
            stranger.join();
        },
        "not a console thread called the kernel");
}

TEST(KernelRulesDeathTest, HostMutexHeldAtASwitchPoint) {
    EXPECT_DEATH(
        {
            std::mutex m;
            int s = MakeSema(1);
            sdk::HostLock lock(m);
            WaitSema(s);
        },
        "a host mutex is held at a switch point");
}

TEST(KernelRulesDeathTest, BlockingWithInterruptsDisabled) {
    EXPECT_DEATH(
        {
            int s = MakeSema(0);
            DIntr();
            WaitSema(s);
        },
        "blocked with interrupts disabled");
}

TEST(KernelRulesDeathTest, StackAreaExhausted) {
#ifdef TALVO_TSAN
    GTEST_SKIP() << "the thread-sanitizer build gives console threads host stacks";
#endif
    EXPECT_DEATH(
        {
            for (int i = 0; i < 64; ++i)
                StartAt(
                    100, [](void*) { SleepThread(); }, nullptr, 1 << 20);
        },
        "stack area is exhausted");
}
