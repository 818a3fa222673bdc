#include "Include/ExceptionHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "ConsoleSdk/Exception/Exception.h"
#include "ConsoleSdk/Gs/GsLib.h"
#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/MemoryMap.h"
#include "Include/ThreadSafe.h"

namespace {
namespace exceptionhandlertest_cpp {

using testing::ExitedWithCode;

// Allocates until the heap gives out.
void Exhaust() {
    for (;;) ThreadSafeMalloc(1 << 20);
}

TEST(OutOfMemoryDeathTest, WithoutScreensTheDisplayTurnsGreenAndHalts) {
    EXPECT_EXIT(
        {
            g_fDisableExceptionHandling = 1;
            Exhaust();
        },
        ExitedWithCode(sdk::kExitHalt), "halt: PMODE=0xc0a1 BGCOLOR=0x007f00");
    // A single request beyond the heap's size goes the same way.
    EXPECT_EXIT(
        {
            g_fDisableExceptionHandling = 1;
            ThreadSafeMalloc(sdk::kHeapSize);
        },
        ExitedWithCode(sdk::kExitHalt), "PMODE=0xc0a1 BGCOLOR=0x007f00");
}

TEST(OutOfMemoryDeathTest, WithScreensTheExceptionScreenIsTitledOutOfMemory) {
    EXPECT_EXIT(
        {
            EnableExceptionHandlers();
            Exhaust();
        },
        ExitedWithCode(sdk::kExitExceptionScreen),
        "screen: background 0x00,0x80,0x40.*\\*\\*\\* EE Exception \\[Out of Memory\\] \\*\\*\\*.*"
        "screen: \\*\\*\\* EE Exception \\[Out of Memory\\] \\*\\*\\*");
}

// The report runs with the allocator free again: what it calls may allocate and free (the heap had
// room for this small block, not for the request that failed) instead of waiting on the lock its
// own thread held.
TEST(OutOfMemoryDeathTest, TheReportMayAllocateWithoutWaitingOnTheAllocator) {
    EXPECT_EXIT(
        {
            SetExceptionCameraSource([](float* xyz) {
                void* block = ThreadSafeMalloc(64);
                ThreadSafeFree(block);
                std::vector<int> list(100, 1);
                xyz[0] = static_cast<float>(list.size());
            });
            EnableExceptionHandlers();
            Exhaust();
        },
        ExitedWithCode(sdk::kExitExceptionScreen), "XYZ: 0.048828.*\\[Out of Memory\\]");
}

TEST(OutOfMemoryDeathTest, AfterAnIopFaultItHaltsWithoutTouchingTheScreen) {
    for (int32_t* flag : {&g_fIOPMediaError, &g_fIOPOutOfMemory}) {
        EXPECT_EXIT(
            {
                EnableExceptionHandlers();
                *flag = 1;
                OutOfMemory();
            },
            ExitedWithCode(sdk::kExitHalt), "halt: PMODE=0x0 BGCOLOR=0x000000 \\(0 display writes\\)");
    }
}

TEST(ExceptionScreenDeathTest, BreakpointWithNoFatalFlagShowsItsOwnName) {
    EXPECT_EXIT(
        {
            EnableExceptionHandlers();
            sdk::RaiseBreakpoint();
        },
        ExitedWithCode(sdk::kExitExceptionScreen),
        "Initializing EE exception handler\\.\\.\\.success!.*screen: background 0x00,0x40,0x80.*"
        "\\[Breakpoint exception\\].*cause=0x00000024");
}

TEST(ExceptionScreenDeathTest, NoExceptSkipsTheHandler) {
    EXPECT_EXIT(
        {
            g_fDisableExceptionHandling = 1;
            EnableExceptionHandlers();
            sdk::RaiseBreakpoint();
        },
        ExitedWithCode(sdk::kExitUnhandledException), "unhandled");
}

TEST(ExceptionScreenDeathTest, HostFaultsShowTheirCauseAndTheCameraInLevelUnits) {
    EXPECT_EXIT(
        {
            SetExceptionCameraSource([](float* xyz) {
                xyz[0] = 2048.0f;
                xyz[1] = 4096.0f;
                xyz[2] = -1024.0f;
            });
            EnableExceptionHandlers();
            std::raise(SIGSEGV);
        },
        ExitedWithCode(sdk::kExitExceptionScreen),
        "XYZ: 1.000000,2.000000,-0.500000.*\\[TLB exception \\(load or instruction fetch\\)\\].*"
        "screen: XYZ: 1.00,2.00,-0.50");
}

TEST(ExceptionScreenDeathTest, IopReportsPickTitleAndHaltColour) {
    struct Case {
        unsigned function;
        const char* halt;
        const char* screen;
    };
    const Case cases[] = {
        {1, "PMODE=0xc0a1 BGCOLOR=0x007f7f", "background 0x80,0x80,0x00.*\\[IOP Out of Memory\\]"},
        {0, "PMODE=0xc0a1 BGCOLOR=0x7f007f", "background 0x80,0x00,0x80.*\\[CD Read Error\\]"},
        {7, "PMODE=0xc0a1 BGCOLOR=0x7f007f", "\\[CD Read Error\\]"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                g_fDisableExceptionHandling = 1;
                SifRpc_IOPExceptionHandler(c.function, nullptr, 0);
            },
            ExitedWithCode(sdk::kExitHalt), c.halt);
        EXPECT_EXIT(
            {
                EnableExceptionHandlers();
                SifRpc_IOPExceptionHandler(c.function, nullptr, 0);
            },
            ExitedWithCode(sdk::kExitExceptionScreen), c.screen);
    }
}

TEST(ExceptionScreen, TitleTableFollowsTheCauseCodes) {
    EXPECT_STREQ(ExceptionCode[0], "Interrupt");
    EXPECT_STREQ(ExceptionCode[6], "");
    EXPECT_STREQ(ExceptionCode[9], "Breakpoint exception");
    EXPECT_STREQ(ExceptionCode[13], "Trap exception");
    for (int i = 14; i < 32; ++i) EXPECT_STREQ(ExceptionCode[i], "") << i;
}

TEST(ExceptionScreen, InitGsSetsUpTheScreenMode) {
    sdk::gs::ResetLibCalls();
    InitGS();
    const std::vector<std::string> expected = {
        "sceGsResetPath",          "sceDmaReset 1",
        "sceGsResetGraph 0 1 2 1", "sceGsSetDefDBuff 0 640 224 2 49 1",
        "sceGsSetDefAlphaEnv 0",   "sceDmaSend 1 5",
        "sceGsSyncPath 0 0",       "sceGsSyncV 0",
    };
    EXPECT_EQ(sdk::gs::LibCalls(), expected);
}

}  // namespace exceptionhandlertest_cpp
}  // namespace
