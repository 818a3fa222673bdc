// The host main thread's loop: it pumps, presents and feeds while the console program runs, and
// hands back the program's result once it has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "ConsoleSdk/Host/FrameFiles.h"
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

// Never ends by itself: spins on the kernel's yield as a thread stuck in a busy wait does.
int StuckProgram(int, char**) {
    for (;;) sdk::KernelYield();
}

[[noreturn]] void QuitAStuckProgram() {
    RecordingBackend backend;
    char name[] = "talvo";
    char* argv[] = {name, nullptr};
    sdk::host::SetQuitGrace(200);
    sdk::host::RequestQuit();
    sdk::host::RunHostLoop(backend, &StuckProgram, 1, argv);
    std::exit(0);  // not reached: the loop ends the process
}

}  // namespace

TEST(HostLoopDeathTest, AQuitRequestEndsTheProcessEvenWhenTheProgramIsStuck) {
    EXPECT_EXIT(QuitAStuckProgram(), ::testing::ExitedWithCode(1),
                "did not end within 200 ms of the quit request");
}

// The loop takes over the process's main thread, so it runs in a child process of its own.
TEST(HostLoopDeathTest, RunsWhileTheConsoleProgramRunsAndReturnsItsResult) {
    EXPECT_EXIT(RunLoopAndExit(), ::testing::ExitedWithCode(0), "");
}
