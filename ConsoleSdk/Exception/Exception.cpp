#include "ConsoleSdk/Exception/Exception.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "ConsoleSdk/Gs/GsRegisters.h"

namespace {

sceExcepEEHandler g_handler = nullptr;
sdk::ExceptionConsole g_cons;
unsigned long long g_registers[32];

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

unsigned CauseOf(int signal) {
    switch (signal) {
        case SIGSEGV:
            return sdk::kCauseTlbLoad;
        case SIGBUS:
            return sdk::kCauseBusError;
        case SIGILL:
            return sdk::kCauseReservedInstruction;
        case SIGFPE:
            return sdk::kCauseOverflow;
        default:
            return sdk::kCauseBreakpoint;
    }
}

void OnSignal(int signal, siginfo_t* info, void* context) {
    // A second fault while the screen is drawn must not loop.
    static volatile sig_atomic_t s_inside = 0;
    if (s_inside || !g_handler) {
        std::fprintf(stderr, "unhandled EE exception (signal %d)\n", signal);
        _exit(sdk::kExitUnhandledException);
    }
    s_inside = 1;
    unsigned epc = 0;
    auto* uc = static_cast<ucontext_t*>(context);
    for (auto& r : g_registers) r = 0;
#if defined(__x86_64__)
    epc = static_cast<unsigned>(uc->uc_mcontext.gregs[REG_RIP]);
    g_registers[29] = static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RSP]);
    g_registers[30] = static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RBP]);
#else
    (void)uc;
#endif
    unsigned bva = static_cast<unsigned>(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    g_handler(0, CauseOf(signal) << 2, epc, bva, bva, g_registers);
    _exit(sdk::kExitUnhandledException);
}

void PrintScreen(const char* text) {
    // Lay the text into the screen's rows at the cursor, and echo it.
    for (const char* p = text; *p; ++p) {
        if (g_cons.row < 0) g_cons.row = 0;
        while (static_cast<int>(g_cons.lines.size()) <= g_cons.row) g_cons.lines.emplace_back();
        if (*p == '\n') {
            ++g_cons.row;
            g_cons.column = 0;
            continue;
        }
        std::string& line = g_cons.lines[static_cast<size_t>(g_cons.row)];
        if (g_cons.columns > 0 && g_cons.column >= g_cons.columns) continue;  // clipped
        if (static_cast<int>(line.size()) <= g_cons.column)
            line.resize(static_cast<size_t>(g_cons.column) + 1, ' ');
        line[static_cast<size_t>(g_cons.column)] = *p;
        ++g_cons.column;
    }
}

}  // namespace

void sceExcepSetDebugEEHandler(sceExcepEEHandler handler) {
    g_handler = handler;
    for (int s : kSignals) {
        struct sigaction sa {};
        if (handler) {
            sa.sa_sigaction = &OnSignal;
            sa.sa_flags = SA_SIGINFO;
        } else {
            sa.sa_handler = SIG_DFL;
        }
        sigemptyset(&sa.sa_mask);
        sigaction(s, &sa, nullptr);
    }
}

void sceExcepConsOpen(unsigned int originX, unsigned int originY, int columns, int rows) {
    g_cons = sdk::ExceptionConsole{};
    g_cons.open = true;
    g_cons.originX = originX;
    g_cons.originY = originY;
    g_cons.columns = columns;
    g_cons.rows = rows;
}

void sceExcepConsSetBackground(unsigned char red, unsigned char green, unsigned char blue) {
    g_cons.red = red;
    g_cons.green = green;
    g_cons.blue = blue;
    std::fprintf(stderr, "screen: background 0x%02x,0x%02x,0x%02x\n", red, green, blue);
}

void sceExcepConsLocate(int column, int row) {
    g_cons.column = column;
    g_cons.row = row;
}

void sceExcepConsPrintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_cons.open) PrintScreen(text);
    std::fprintf(stderr, "screen: %s", text);
}

void scePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

namespace sdk {

void RaiseBreakpoint() {
    if (!g_handler) {
        std::fprintf(stderr, "unhandled EE exception: breakpoint\n");
        std::fflush(stderr);
        _exit(kExitUnhandledException);
    }
    for (auto& r : g_registers) r = 0;
    unsigned epc = static_cast<unsigned>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    g_handler(0, kCauseBreakpoint << 2, epc, 0, 0, g_registers);
}

void Halt() {
    const gs::PrivilegedRegisters r = gs::Privileged();
    std::fprintf(stderr, "halt: PMODE=0x%" PRIx64 " BGCOLOR=0x%06" PRIx64 " (%u display writes)\n", r.pmode,
                 r.bgcolor, r.pmodeWrites + r.bgcolorWrites);
    std::fflush(stderr);
    _exit(kExitHalt);
}

void HaltOnExceptionScreen() {
    std::fprintf(stderr, "halt: exception screen\n");
    std::fflush(stderr);
    _exit(kExitExceptionScreen);
}

const ExceptionConsole& ExcepConsState() { return g_cons; }
void ResetExcepCons() { g_cons = ExceptionConsole{}; }

}  // namespace sdk
