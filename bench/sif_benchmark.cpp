// One waiting remote call to the I/O processor and back, against calling the same server directly
// (the floor: the copies and the server's own work) and against one host-thread hand-over and back
// (what a call costs when each direction wakes a sleeping thread).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Sif/SifRpc.h"

namespace {

constexpr uint32_t kBenchServer = 0x7F01;

class CopyServer final : public sdk::iop::IopServer {
public:
    void Serve(unsigned int, const uint8_t* request, size_t size, std::vector<uint8_t>& answer) override {
        answer.assign(request, request + size);
    }
};
CopyServer g_server;

void BM_SifWaitingCallRoundTrip(benchmark::State& state) {
    sceSifClientData client{};
    if (sceSifBindRpc(&client, kBenchServer, 0) != 0) state.SkipWithError("bind failed");
    uint8_t send[16] = {1, 2, 3};
    uint8_t receive[16] = {};
    for (auto _ : state) {
        sceSifCallRpc(&client, 1, 0, send, sizeof send, receive, sizeof receive, nullptr, nullptr);
        benchmark::DoNotOptimize(receive);
    }
}
BENCHMARK(BM_SifWaitingCallRoundTrip);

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

void BM_HostThreadHandOverAndBack(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // 1: the other thread's, 0: ours; -1: stop
    std::thread other([&] {
        sdk::MarkHostThread();
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            cv.wait(lk, [&] { return turn != 0; });
            if (turn < 0) return;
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
}
BENCHMARK(BM_HostThreadHandOverAndBack);

}  // namespace

int main(int argc, char** argv) {
    sdk::KernelBoot();
    sdk::iop::Boot();
    sdk::iop::RegisterServer(kBenchServer, &g_server);
    sceSifInitRpc(0);
    sdk::AdoptConsoleThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sdk::iop::Shutdown();
    return 0;
}
