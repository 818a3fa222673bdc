// The exception console and the debug exception handler of the console stand-in.
//
// The console's exception screen is text drawn over the display. Here the text goes to standard
// error (screen lines prefixed "screen: ") and is kept for tests. Host signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGTRAP) stand in for the processor's exceptions: they call the installed
// handler with a cause code in bits 2 to 6. A halt ends the process with a status of its own, so
// tests use death tests.
#pragma once

#include <string>
#include <vector>

using sceExcepEEHandler = void (*)(unsigned int stat, unsigned int cause, unsigned int epc, unsigned int bva,
                                   unsigned int bpa, unsigned long long* registers);

// Installs the handler of the main processor's exceptions (null removes it).
void sceExcepSetDebugEEHandler(sceExcepEEHandler handler);

// Opens the screen's text console: drawing origin in GS coordinates and the text area.
void sceExcepConsOpen(unsigned int originX, unsigned int originY, int columns, int rows);
void sceExcepConsSetBackground(unsigned char red, unsigned char green, unsigned char blue);
void sceExcepConsLocate(int column, int row);
void sceExcepConsPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The development host's debug output (standard error here).
void scePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace sdk {

constexpr int kExitHalt = 3;                // the program stopped itself without a screen
constexpr int kExitExceptionScreen = 4;     // the exception screen was shown
constexpr int kExitUnhandledException = 5;  // an exception with no handler installed

// Exception codes of the cause register (bits 2 to 6).
constexpr unsigned kCauseTlbLoad = 2;
constexpr unsigned kCauseBusError = 7;
constexpr unsigned kCauseBreakpoint = 9;
constexpr unsigned kCauseReservedInstruction = 10;
constexpr unsigned kCauseOverflow = 12;
constexpr unsigned kCauseTrap = 13;

// The program's own breakpoint: runs the installed handler with the breakpoint cause.
void RaiseBreakpoint();

// Stops the processor for good (the console's endless loop): reports the display registers and
// ends the process.
[[noreturn]] void Halt();
[[noreturn]] void HaltOnExceptionScreen();

struct ExceptionConsole {
    bool open = false;
    unsigned originX = 0, originY = 0;
    int columns = 0, rows = 0;
    int column = 0, row = 0;
    unsigned char red = 0, green = 0, blue = 0;
    std::vector<std::string> lines;  // the screen's rows as drawn
};
const ExceptionConsole& ExcepConsState();
void ResetExcepCons();

}  // namespace sdk
