#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sd/SdRemote.h"
#include "Include/RpcThreadSafe.h"
#include "support/IopTestSupport.h"

namespace {
namespace rpcthreadsafetest_cpp {

constexpr int kServer = 0x7201;

// Records the first byte of every request.
class Recorder : public sdk::iop::IopServer {
public:
    void Serve(unsigned int function, const uint8_t* request, size_t size,
               std::vector<uint8_t>& answer) override {
        order.push_back(size ? request[0] : 0);
        answer = {uint8_t(order.size())};
    }
    std::vector<uint8_t> order;  // written on the IOP thread, read once it is idle
};

using testsupport::RunUntil;

class RpcThreadSafe : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::BootIop(disc.Root(), false);
        sdk::iop::RegisterServer(kServer, &recorder);
    }
    void TearDown() override { sdk::iop::Shutdown(); }
    testsupport::TempDisc disc;
    Recorder recorder;
};

struct Caller {
    RpcCall* binding;
    uint8_t tag;
    uint8_t answer;
    std::atomic<bool> sent{false};
    std::atomic<bool> done{false};
};

void CallerThread(void* p) {
    auto* c = static_cast<Caller*>(p);
    c->sent = true;
    CallRpc_ThreadSafe(c->binding, 0, 0, &c->tag, 1, &c->answer, 1);
    c->done = true;
}

TEST_F(RpcThreadSafe, CallersOfOneBindingAlternate) {
    RpcCall* binding = BindRpc_ThreadSafe(kServer);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(BindRpc_ThreadSafe(kServer), binding);

    sdk::iop::HoldRequests(kServer, true);
    Caller first{binding, 'A', 0};
    Caller second{binding, 'B', 0};
    static uint8_t stacks[2][4096];
    ThreadParam p1{&CallerThread, stacks[0], 4096, 6, nullptr, "first"};
    ThreadParam p2{&CallerThread, stacks[1], 4096, 6, nullptr, "second"};
    int t1 = CreateThread(&p1), t2 = CreateThread(&p2);
    ASSERT_GT(t1, 0);
    ASSERT_GT(t2, 0);
    StartThread(t1, &first);
    ASSERT_TRUE(RunUntil([&] { return sdk::iop::HeldRequestCount() == 1; }));
    StartThread(t2, &second);
    ASSERT_TRUE(RunUntil([&] { return second.sent.load(); }));
    for (int i = 0; i < 100; ++i) sdk::KernelYield();
    // The second call waits for the binding; it has not reached the I/O processor.
    EXPECT_EQ(sdk::iop::HeldRequestCount(), 1u);
    EXPECT_FALSE(first.done);

    sdk::iop::ReleaseHeldRequests();
    ASSERT_TRUE(RunUntil([&] { return first.done && second.done; }));
    sdk::iop::WaitUntilIdle();
    EXPECT_EQ(recorder.order, (std::vector<uint8_t>{'A', 'B'}));
    EXPECT_EQ(first.answer, 1);
    EXPECT_EQ(second.answer, 2);
}

TEST_F(RpcThreadSafe, WaitRpcWaitsForACallWithoutWaiting) {
    RpcCall* binding = BindRpc_ThreadSafe(kServer);
    ASSERT_NE(binding, nullptr);
    sdk::iop::SetAnswerDelay(kServer, 20000);
    uint8_t tag = 'C', answer = 0;
    ASSERT_EQ(CallRpc_ThreadSafe(binding, 0, SIF_RPCM_NOWAIT, &tag, 1, &answer, 1), 0);
    EXPECT_EQ(answer, 0);
    WaitRpc_ThreadSafe(binding);
    EXPECT_EQ(answer, 1);
    // A refused call leaves the binding free.
    sdk::iop::FailNextCalls(kServer, 1, -9);
    EXPECT_EQ(CallRpc_ThreadSafe(binding, 0, 0, &tag, 1, &answer, 1), -9);
    WaitRpc_ThreadSafe(binding);
}

TEST_F(RpcThreadSafe, BindRetriesUntilTheServerIsRegistered) {
    constexpr int kLate = 0x7202;
    Recorder late;
    std::thread iop([&] {
        sdk::MarkHostThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sdk::iop::RegisterServer(kLate, &late);
    });
    RpcCall* binding = BindRpc_ThreadSafe(kLate);
    iop.join();
    ASSERT_NE(binding, nullptr);
    EXPECT_NE(binding->m_client.server, nullptr);
    uint8_t tag = 'L', answer = 0;
    EXPECT_EQ(CallRpc_ThreadSafe(binding, 0, 0, &tag, 1, &answer, 1), 0);
    EXPECT_EQ(answer, 1);
}

TEST_F(RpcThreadSafe, RefusedBindGivesNull) {
    // Bindings are kept for the program's life: a server no earlier run of this test bound.
    static int s_runs = 0;
    const int server = 0x7280 + s_runs++;
    sdk::iop::RegisterServer(server, &recorder);
    sdk::iop::FailNextBinds(1, -1);
    EXPECT_EQ(BindRpc_ThreadSafe(server), nullptr);
    EXPECT_NE(BindRpc_ThreadSafe(server), nullptr);  // not remembered as failed
}

TEST(SdRemote, InitialisesOnceAndPassesTheCommand) {
    sdk::sd::FailInit(true);
    EXPECT_EQ(SdRemote_ThreadSafe(0x8000, 0, 0), -1);
    sdk::sd::FailInit(false);
    EXPECT_EQ(SdRemote_ThreadSafe(0x10, 3, 4), 0);
    EXPECT_EQ(SdRemote_ThreadSafe(0x11, 5, 6), 0);
    EXPECT_EQ(sdk::sd::InitCount(), 2);
    auto calls = sdk::sd::RecordedCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].remote, 1);
    EXPECT_EQ(calls[0].command, 0x10);
    EXPECT_EQ(calls[0].arguments[0], 3);
    EXPECT_EQ(calls[0].arguments[1], 4);
}

}  // namespace rpcthreadsafetest_cpp
}  // namespace
