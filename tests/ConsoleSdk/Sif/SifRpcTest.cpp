#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "support/IopTestSupport.h"

namespace {
namespace sifrpctest_cpp {

constexpr uint32_t kEcho = 0x7101;

// Answers the request bytes reversed, preceded by the function number.
class EchoServer : public sdk::iop::IopServer {
public:
    void Serve(unsigned int function, const uint8_t* request, size_t size,
               std::vector<uint8_t>& answer) override {
        answer.push_back(uint8_t(function));
        for (size_t i = size; i > 0; --i) answer.push_back(request[i - 1]);
    }
};

class SifRpc : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::BootIop(disc.Root(), false);
        sdk::iop::RegisterServer(kEcho, &echo);
    }
    void TearDown() override { sdk::iop::Shutdown(); }
    testsupport::TempDisc disc;
    EchoServer echo;
};

struct Completion {
    int calls = 0;
    bool inInterrupt = false;
};

void OnComplete(void* p) {
    auto* c = static_cast<Completion*>(p);
    ++c->calls;
    c->inInterrupt = sdk::InInterruptContext();
}

using testsupport::RunUntil;

TEST_F(SifRpc, WaitingCallCopiesRequestAndAnswerWithinSizes) {
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, kEcho, 0), 0);
    ASSERT_NE(client.server, nullptr);
    uint8_t send[4] = {1, 2, 3, 4};
    uint8_t receive[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    Completion done;
    // The answer is 5 bytes; only the 3 asked for arrive.
    ASSERT_EQ(sceSifCallRpc(&client, 9, 0, send, 4, receive, 3, &OnComplete, &done), 0);
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.inInterrupt);
    EXPECT_EQ(receive[0], 9);
    EXPECT_EQ(receive[1], 4);
    EXPECT_EQ(receive[2], 3);
    EXPECT_EQ(receive[3], 0xEE);
    EXPECT_EQ(sceSifCheckStatRpc(&client), 0);
}

// An idle processor's request is served by its caller unless the hook says no; the answer is the
// same either way.
TEST_F(SifRpc, WaitingCallIsServedByItsCallerOnlyWhileCallersMayServe) {
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, kEcho, 0), 0);
    for (bool callers : {true, false, true}) {
        SCOPED_TRACE(callers);
        ASSERT_TRUE(sdk::iop::WaitUntilIdle());
        sdk::iop::LetCallersServe(callers);
        const size_t before = sdk::iop::CallerServedCount();
        uint8_t send[2] = {5, 6};
        uint8_t receive[3] = {};
        ASSERT_EQ(sceSifCallRpc(&client, 2, 0, send, 2, receive, 3, nullptr, nullptr), 0);
        EXPECT_EQ(receive[0], 2);
        EXPECT_EQ(receive[1], 6);
        EXPECT_EQ(receive[2], 5);
        EXPECT_EQ(sdk::iop::CallerServedCount() - before, callers ? 1u : 0u);
    }
}

TEST_F(SifRpc, NoWaitCallIsCopiedWhenSentAndCompletesLater) {
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, kEcho, 0), 0);
    sdk::iop::HoldRequests(kEcho, true);
    uint8_t send[2] = {7, 8};
    uint8_t receive[3] = {};
    Completion done;
    ASSERT_EQ(sceSifCallRpc(&client, 1, SIF_RPCM_NOWAIT, send, 2, receive, 3, &OnComplete, &done), 0);
    send[0] = send[1] = 0;  // the request already left
    EXPECT_EQ(sceSifCheckStatRpc(&client), 1);
    EXPECT_EQ(sceSifCallRpc(&client, 1, SIF_RPCM_NOWAIT, send, 2, receive, 3, nullptr, nullptr),
              SIF_RPC_E_BUSY);
    EXPECT_EQ(sdk::iop::HeldRequestCount(), 1u);
    EXPECT_EQ(done.calls, 0);
    sdk::iop::ReleaseHeldRequests();
    ASSERT_TRUE(RunUntil([&] { return done.calls == 1; }));
    EXPECT_TRUE(done.inInterrupt);
    EXPECT_EQ(receive[0], 1);
    EXPECT_EQ(receive[1], 8);
    EXPECT_EQ(receive[2], 7);
    EXPECT_EQ(sceSifCheckStatRpc(&client), 0);
}

TEST_F(SifRpc, BindingAnUnregisteredServerLeavesItsPointerNull) {
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, sdk::iop::kFileServerId, 0), 0);
    EXPECT_EQ(client.server, nullptr);
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr), SIF_RPC_E_NOT_BOUND);
    ASSERT_GE(sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr), 0);
    ASSERT_EQ(sceSifBindRpc(&client, sdk::iop::kFileServerId, 0), 0);
    EXPECT_NE(client.server, nullptr);
}

TEST_F(SifRpc, FailureInjectionAndRecording) {
    sceSifClientData client{};
    sdk::iop::FailNextBinds(1, -20);
    EXPECT_EQ(sceSifBindRpc(&client, kEcho, 0), -20);
    ASSERT_EQ(sceSifBindRpc(&client, kEcho, 0), 0);
    sdk::iop::RecordRequests(true);
    sdk::iop::FailNextCalls(kEcho, 1, -21);
    uint8_t b[1] = {5};
    EXPECT_EQ(sceSifCallRpc(&client, 3, 0, b, 1, nullptr, 0, nullptr, nullptr), -21);
    EXPECT_EQ(sceSifCallRpc(&client, 3, 0, b, 1, nullptr, 0, nullptr, nullptr), 0);
    auto recorded = sdk::iop::RecordedRequests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].server, kEcho);
    EXPECT_EQ(recorded[0].function, 3u);
    EXPECT_EQ(recorded[0].data, std::vector<uint8_t>{5});
}

TEST_F(SifRpc, RebootDropsModulesAndLoadsAreRecorded) {
    const char args[] = "RDT\0\\English";
    ASSERT_GE(sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", sizeof args, args), 0);
    EXPECT_NE(sdk::iop::FindServer(sdk::iop::kFileServerId), nullptr);
    auto loaded = sdk::iop::LoadedModules();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "RSRCIOP.IRX");
    EXPECT_EQ(loaded[0].args, std::vector<char>(args, args + sizeof args));

    sdk::iop::FailModule("PADMAN.IRX", -65540);
    EXPECT_EQ(sceSifLoadModule("cdrom0:\\IOP\\MODULES\\PADMAN.IRX;1", 0, nullptr), -65540);
    EXPECT_EQ(sdk::iop::LoadedModules().size(), 1u);

    sdk::iop::FailReboot(true);
    EXPECT_EQ(sceSifRebootIop("cdrom0:\\IOP\\IOP.IMG"), 0);
    sdk::iop::FailReboot(false);
    EXPECT_NE(sceSifRebootIop("cdrom0:\\IOP\\IOP.IMG"), 0);
    EXPECT_NE(sceSifSyncIop(), 0);
    EXPECT_TRUE(sdk::iop::LoadedModules().empty());
    EXPECT_EQ(sdk::iop::FindServer(sdk::iop::kFileServerId), nullptr);
    EXPECT_EQ(sceSifLoadFileReset(), 0);
    EXPECT_EQ(sceFsReset(), 0);
}

// ---- The I/O processor calling a main-CPU server ------------------------------------------------

// A registration lasts for the program's life, as the SDK keeps it: each run of the test serves an
// id no earlier run registered.
uint32_t g_eeServer = 0x7301;
sceSifQueueData g_queue;
sceSifServeData g_serve;
alignas(64) uint8_t g_receive[64];
uint8_t g_answer[8];
int g_seenFunction = -1;

void* EeHandler(unsigned int function, void* data, int size) {
    g_seenFunction = int(function);
    auto* bytes = static_cast<uint8_t*>(data);
    for (int i = 0; i < 8; ++i) g_answer[i] = uint8_t(i < size ? bytes[i] + 1 : 0);
    return g_answer;
}

void ServerThread(void*) {
    sceSifSetRpcQueue(&g_queue, GetThreadId());
    sceSifRegisterRpc(&g_serve, g_eeServer, &EeHandler, g_receive, nullptr, nullptr, &g_queue);
    sceSifRpcLoop(&g_queue);
}

TEST_F(SifRpc, IopCallsAServerOfTheMainCpu) {
    static uint32_t s_runs = 0;
    g_eeServer = 0x7301 + s_runs++;
    EXPECT_EQ(sdk::iop::CallEe(g_eeServer, 1, nullptr, 0, 0, nullptr, false), -3);
    static uint8_t stack[4096];
    ThreadParam param{&ServerThread, stack, sizeof stack, 5, nullptr, "server"};
    int thread = CreateThread(&param);
    ASSERT_GT(thread, 0);
    ASSERT_GE(StartThread(thread, nullptr), 0);
    ASSERT_TRUE(RunUntil([] { return sdk::iop::EeServerRegistered(g_eeServer); }));

    // The IOP side is a host thread; it waits for the answer while the main CPU serves.
    std::vector<uint8_t> answer;
    int result = -1;
    std::atomic<bool> done{false};
    std::thread iop([&] {
        sdk::MarkHostThread();
        const uint8_t data[3] = {10, 20, 30};
        result = sdk::iop::CallEe(g_eeServer, 42, data, 3, 4, &answer, true);
        done = true;
    });
    bool finished = RunUntil([&] { return done.load(); });
    iop.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_seenFunction, 42);
    EXPECT_EQ(g_receive[0], 10);
    EXPECT_EQ(answer, (std::vector<uint8_t>{11, 21, 31, 0}));
    TerminateThread(thread);
}

}  // namespace sifrpctest_cpp
}  // namespace
