// The console program: start-up on the console's main processor (graphics and DMA reset, the I/O
// processor's reboot and modules, the language, the command line, the exception screens, the
// settings, the memory card), then the engine: EngineInit, the frame loop, EngineClose.
#pragma once

#include "Include/ExceptionHandler.h"
#include "Shared/Language.h"

// The console's main: 1 after an orderly shutdown, else the negative code of the failed step.
// The host hands over the console command line as argc/argv.
int ConsoleMain(int argc, char** argv);

// The console command line made of the host's arguments (argv[1] on), on the console heap.
char* BuildCommandLine(int argc, char** argv);

// The start-up steps of main that tests drive one by one.
int PS2Init_RebootIOP(const char* imagePath);
int PS2Init_Language();
int PS2Init_LoadIOPModules();
int LoadIOPModule(const char* name, const char* args, int length);
int PS2Init_FileSystem();
int PS2Init_GetRsrcIOPArgs(char* buffer);
bool WinEngineSetup(bool forceOptions);
// The initialisation alert: "Error Code: %d" on the debug output and the development host.
int AlertBox(int code, unsigned int flags);
void* TalvoMemset(void* destination, int value, unsigned int count);

// The language table, by language index: {id, name}.
struct LanguageEntry {
    int iID;
    char szName[32];
};
extern const LanguageEntry LanguageTable[7];

constexpr int kNumIOPModules = 6;
extern const char g_aszIOPModules[kNumIOPModules][16];

// The start-up flags other areas read are in Engine/Core/EngineFlags.h.
#include "Engine/Core/EngineFlags.h"
// g_fDisableExceptionHandling ("no_except") lives with the exception screens.

// A bounded run: after this many frames the program asks to exit as a player's quit does
// (0 runs until the game exits).
void SetFrameLimit(unsigned int frames);
