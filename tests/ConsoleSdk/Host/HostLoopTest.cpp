// The host main thread's loop: it pumps, presents and feeds while the console program runs, and
// hands back the program's result once it has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "ConsoleSdk/Host/HostBackend.h"
#include "ConsoleSdk/KernelHost.h"

namespace {

std::atomic<bool> g_programRunning{false};

class RecordingBackend final : public sdk::host::Backend {
public:
    const char* Name() const override { return "recording"; }
    bool Open() override { return true; }
    void PumpEvents() override {
        ++pumps;
        if (g_programRunning) ++pumpsWhileRunning;
    }
    void PresentFrame() override { ++presents; }
    void FeedAudio() override { ++feeds; }
    void Close() override {}
    int pumps = 0, pumpsWhileRunning = 0, presents = 0, feeds = 0;
};

// Sleeps on the console for about 100 ms in alarm-timed steps, then ends with 5.
int ConsoleProgram(int, char**) {
    g_programRunning = true;
    int self = GetThreadId();
    for (int i = 0; i < 20; ++i) {
        SetAlarm(
            80,
            [](int, unsigned short, void* id) {
                iWakeupThread(static_cast<int>(reinterpret_cast<intptr_t>(id)));
            },
            reinterpret_cast<void*>(static_cast<intptr_t>(self)));
        SleepThread();
    }
    g_programRunning = false;
    return 5;
}

[[noreturn]] void RunLoopAndExit() {
    RecordingBackend backend;
    char name[] = "talvo";
    char* argv[] = {name, nullptr};
    int result = sdk::host::RunHostLoop(backend, &ConsoleProgram, 1, argv);
    bool ok = result == 5 && backend.pumpsWhileRunning >= 3 && backend.presents == backend.pumps &&
              backend.feeds == backend.pumps && sdk::host::CurrentBackend() == nullptr;
    std::exit(ok ? 0 : 1);
}

}  // namespace

// The loop takes over the process's main thread, so it runs in a child process of its own.
TEST(HostLoopDeathTest, RunsWhileTheConsoleProgramRunsAndReturnsItsResult) {
    EXPECT_EXIT(RunLoopAndExit(), ::testing::ExitedWithCode(0), "");
}
