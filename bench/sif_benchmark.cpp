// One waiting remote call to the I/O processor and back, against calling the same server directly
// (the floor: the copies and the server's own work) and against one host-thread hand-over and back
// (what a call costs when each direction wakes a sleeping thread). The call is timed twice: served
// on the caller's own host thread while the I/O processor idles (the same work as the direct call,
// plus the kernel's), and always on the processor's thread (one hand-over each way, as its
// ping-pong peer). Each run counts where its calls were served and checks the answers; a ratio
// whose sides did other work prints no figure.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "bench/Ratios.h"

namespace {

constexpr uint32_t kBenchServer = 0x7F01;

class CopyServer final : public sdk::iop::IopServer {
public:
    void Serve(unsigned int, const uint8_t* request, size_t size, std::vector<uint8_t>& answer) override {
        answer.assign(request, request + size);
    }
};
CopyServer g_server;

// Per variant (0: served by the caller, 1: on the processor's thread): whether every call was
// served where it should be and answered with what it sent.
bool g_sifRight[2] = {true, true};

void BM_SifWaitingCallRoundTrip(benchmark::State& state) {
    const bool onProcessor = state.range(0) != 0;
    sceSifClientData client{};
    if (sceSifBindRpc(&client, kBenchServer, 0) != 0) state.SkipWithError("bind failed");
    sdk::iop::LetCallersServe(!onProcessor);
    uint8_t send[16] = {1, 2, 3};
    uint8_t receive[16] = {};
    const size_t served = sdk::iop::CallerServedCount();
    for (auto _ : state) {
        receive[2] = 0;
        sceSifCallRpc(&client, 1, 0, send, sizeof send, receive, sizeof receive, nullptr, nullptr);
        if (receive[2] != 3) g_sifRight[onProcessor] = false;
        benchmark::DoNotOptimize(receive);
    }
    const size_t byCaller = sdk::iop::CallerServedCount() - served;
    if (byCaller != (onProcessor ? 0 : size_t(state.iterations()))) g_sifRight[onProcessor] = false;
    sdk::iop::LetCallersServe(true);
}
BENCHMARK(BM_SifWaitingCallRoundTrip)->ArgName("on_processor")->Arg(0)->Arg(1);

void BM_ServerCalledDirectly(benchmark::State& state) {
    uint8_t send[16] = {1, 2, 3};
    uint8_t receive[16] = {};
    std::vector<uint8_t> answer;
    for (auto _ : state) {
        std::vector<uint8_t> request(send, send + sizeof send);
        g_server.Serve(1, request.data(), request.size(), answer);
        std::memcpy(receive, answer.data(), sizeof receive);
        benchmark::DoNotOptimize(receive);
    }
}
BENCHMARK(BM_ServerCalledDirectly);

bool g_handOversRight = true;

void BM_HostThreadHandOverAndBack(benchmark::State& state) {
    int64_t served = 0;  // the other thread's turns
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // 1: the other thread's, 0: ours; -1: stop
    std::thread other([&] {
        sdk::MarkHostThread();
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            cv.wait(lk, [&] { return turn != 0; });
            if (turn < 0) return;
            ++served;
            turn = 0;
            cv.notify_all();
        }
    });
    {
        sdk::HostMemoryScope host;
        for (auto _ : state) {
            std::unique_lock<std::mutex> lk(m);
            turn = 1;
            cv.notify_all();
            cv.wait(lk, [&] { return turn == 0; });
        }
        std::lock_guard<std::mutex> lk(m);
        turn = -1;
        cv.notify_all();
    }
    other.join();
    if (served != int64_t(state.iterations())) g_handOversRight = false;
}
BENCHMARK(BM_HostThreadHandOverAndBack);

}  // namespace

int main(int argc, char** argv) {
    sdk::KernelBoot();
    sdk::iop::Boot();
    sdk::iop::RegisterServer(kBenchServer, &g_server);
    sceSifInitRpc(0);
    sdk::AdoptConsoleThread();
    benchratios::RunWithRatios(
        argc, argv,
        {{"SIF waiting call served by the caller, time / the server called directly",
          "BM_SifWaitingCallRoundTrip/on_processor:0", "BM_ServerCalledDirectly",
          [] { return g_sifRight[0]; }},
         {"SIF waiting call on the processor's thread, time / a host hand-over and back",
          "BM_SifWaitingCallRoundTrip/on_processor:1", "BM_HostThreadHandOverAndBack",
          [] { return g_sifRight[1] && g_handOversRight; }}},
        false);
    sdk::iop::Shutdown();
    return 0;
}
