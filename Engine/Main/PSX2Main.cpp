#include "Engine/Main/PSX2Main.h"

#include <cstdio>
#include <cstring>

#include "ConsoleSdk/Cd/Cd.h"
#include "ConsoleSdk/Gs/GsLib.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "ConsoleSdk/Session.h"
#include "ConsoleSdk/Scf/Scf.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Main/EngineControl.h"
#include "Engine/Main/EngineInit.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/StringCommand.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Save/DeveloperSaves.h"
#include "Include/FileIO_PSX2.h"
#include "Include/IOPExceptionServer.h"
#include "Include/MessageBox.h"
#include "Include/ThreadSafe.h"
#include "Include/Timer.h"

const LanguageEntry LanguageTable[7] = {{0, "English"}, {1, "German"},     {2, "French"},    {3, "Italian"},
                                        {4, "Spanish"}, {5, "<Reserved>"}, {6, "<Reserved>"}};

const char g_aszIOPModules[kNumIOPModules][16] = {"SIO2MAN.IRX", "PADMAN.IRX", "LIBSD.IRX",
                                                  "SDRDRV.IRX",  "MCMAN.IRX",  "MCSERV.IRX"};

namespace {

unsigned int s_uiFrameLimit = 0;

void DebugText(const char* format, const char* value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    OutputDebugString(text);
}

// The engine's switches, then the save area's developer commands (the core area knows no save).
bool ProcessCommand(const StringCommand* command) {
    return EngineProcessStringCommand(command) || HandleDeveloperSaveCommand(command);
}

}  // namespace

// The console command line: each word after a blank, quoted when it holds one, so that the
// command-line parser sees the words it was given. A word that comes quoted already (the README's
// `+alert '"Hello from the HUD"'`) keeps its own quotes: quoted twice it would read as an empty
// word, then a word without its first letter.
char* BuildCommandLine(int argc, char** argv) {
    size_t size = 1;
    for (int i = 1; i < argc; ++i) size += std::strlen(argv[i]) + 3;
    char* buffer = static_cast<char*>(ThreadSafeMalloc(size < 6 ? 6 : size));
    char* p = buffer;
    for (int i = 1; i < argc; ++i) {
        const bool quote = argv[i][0] != '"' && std::strchr(argv[i], ' ') != nullptr;
        *p++ = ' ';
        if (quote) *p++ = '"';
        size_t n = std::strlen(argv[i]);
        std::memcpy(p, argv[i], n);
        p += n;
        if (quote) *p++ = '"';
    }
    *p = 0;
    return buffer;
}

void SetFrameLimit(unsigned int frames) { s_uiFrameLimit = frames; }

int PS2Init_RebootIOP(const char* imagePath) {
    sceCdInit(0);
    sceCdMmode(2);
    sceSifInitRpc(0);
    if (sceSifRebootIop(imagePath) == 0) {
        std::printf("ERROR: Unable to reboot IOP with new image file: %s\n", imagePath);
        return -4;
    }
    while (!sceSifSyncIop()) sdk::KernelYield();
    sceSifInitRpc(0);
    sceCdInit(0);
    sceCdMmode(2);
    sceSifLoadFileReset();
    sceFsReset();
    return 0;
}

int PS2Init_Language() {
    ELanguageID language;
    switch (sceScfGetLanguage()) {
        case 2:
            language = eLanguageFrench;
            break;
        case 3:
            language = eLanguageSpanish;
            break;
        case 4:
            language = eLanguageGerman;
            break;
        case 5:
            language = eLanguageItalian;
            break;
        default:
            language = eLanguageEnglish;
            break;
    }
    // The disc holds texts in five languages; a console set to another gets English, and the
    // person who chose it is told.
    static const char* const kOtherLanguages[] = {"Japanese", nullptr, nullptr, nullptr,
                                                  nullptr,    nullptr, "Dutch", "Portuguese"};
    const int console = sceScfGetLanguage();
    if (console >= 0 && console < 8 && kOtherLanguages[console]) {
        std::fprintf(stderr, "talvo: the game has no %s texts; it runs in English\n",
                     kOtherLanguages[console]);
        std::fflush(stderr);
    }
    g_GameState.SetLanguage(language);
    g_GameState.SetTimeNotation(sceScfGetTimeNotation() == 1 ? eTimeNotation12Hour : eTimeNotation24Hour);
    switch (sceScfGetDateNotation()) {
        case 0:
            g_GameState.SetDateNotation(eDateNotationYearMonthDay);
            break;
        case 2:
            g_GameState.SetDateNotation(eDateNotationDayMonthYear);
            break;
        default:
            g_GameState.SetDateNotation(eDateNotationMonthDayYear);
            break;
    }
    DebugText("Current Language: %s\n", LanguageTable[language].szName);
    return 0;
}

int LoadIOPModule(const char* name, const char* args, int length) {
    char path[256];
    std::snprintf(path, sizeof path, "cdrom0:\\IOP\\MODULES\\%s;1", name);
    if (length == 0) length = args ? static_cast<int>(std::strlen(args)) + 1 : 0;
    int result = sceSifLoadModule(path, length, args);
    if (result >= 0) return 0;
    DebugText(result == -65540 ? "Wrong library version in IOP module %s\n" : "Can't load module %s\n", path);
    return -10;
}

int PS2Init_GetRsrcIOPArgs(char* buffer) {
    buffer[0] = 0x52;
    buffer[1] = 0x44;
    buffer[2] = 0x54;
    buffer[3] = 0;
    int n = std::sprintf(buffer + 4, "\\%s", LanguageTable[g_GameState.GetLanguage()].szName);
    return 4 + n + 1;
}

int PS2Init_LoadIOPModules() {
    for (const char* module : g_aszIOPModules)
        if (int result = LoadIOPModule(module, nullptr, 0); result != 0) return result;
    char args[64];
    int length = PS2Init_GetRsrcIOPArgs(args);
    return LoadIOPModule("RSRCIOP.IRX", args, length);
}

int PS2Init_FileSystem() {
    sceCdInit(0);
    sceCdMmode(2);
    return 0;
}

bool WinEngineSetup(bool) {
    g_Settings.dwVersion = 0x0101;
    g_Settings.dev.dwFlags = 16;
    g_Settings.dev.dwSecond = 0x3FFF;
    g_Settings.graphics.dwFlags = 103;
    g_Settings.graphics.dwWord = 1;
    g_Settings.graphics.dwTextureQuality = 3;
    g_Settings.sound.dwWord = 0;
    return true;
}

int AlertBox(int code, unsigned int flags) {
    char text[128];
    std::snprintf(text, sizeof text, "Something bad happended during initialization\nError Code: %d", code);
    OutputDebugString(text);
    OutputDebugString("\n");
    AlertBox_PS("Error", text, flags);
    return 1;
}

void* TalvoMemset(void* destination, int value, unsigned int count) {
    return std::memset(destination, value, count);
}

int ConsoleMain(int argc, char** argv) {
    // What static construction did on the console, in the order the engine relies on: the game
    // library registers last, after every other service exists.
    if (const QFLRegistration* library = GetCompiledInQFL()) g_QFLHandler.RegisterCompiledInLibrary(*library);

    sceGsResetPath();
    sceGsResetGraph(0, 1, 2, 0);
    g_DebugSettings.UnlockMenu();
    g_fDisableExceptionHandling = 0;
    StartTimer_PS();
    char* commandLine = BuildCommandLine(argc, argv);
    ChangeThreadPriority(GetThreadId(), 7);
    sceDmaReset(1);

    if (int result = PS2Init_RebootIOP("cdrom0:\\IOP\\IOP.IMG"); result != 0) {
        OutputDebugString("Failed to initialize IOP!\n");
        return result;
    }
    PS2Init_Language();
    if (int result = PS2Init_LoadIOPModules(); result != 0) {
        OutputDebugString("Failed to load IOP modules!\n");
        return result;
    }
    OutputDebugString("IOP initialization successful!\n");

    g_EngineInterface.ParseCommandLine(commandLine, &ProcessCommand);
    EnableExceptionHandlers();
    InitializeIOPExceptionHandler();
    if (!WinEngineSetup(g_fInitForceOptions != 0)) return -1;
    iEngineMode = 0;
    fViewDisabled = 1;
    if (sceMcInit() < 0) {
        OutputDebugString("Memory Card library initialization failed\n");
        return -3;
    }
    OutputDebugString("Initialized Memory Card\n");

    if (int result = EngineInit(commandLine); result != 0) return result;
    ThreadSafeFree(commandLine);
    if (g_pDisplay) fViewDisabled = 0;

    // The console's own messages are killed outside text-console mode; the host's log still tells
    // which library runs and in which mode the game began.
    OutputDebugString("Engine initialized\n");
    DebugText("Game library: %s\n", g_tszQFLFile);
    char mode[64];
    std::snprintf(mode, sizeof mode, "Engine mode %d (%s)\n", iEngineMode,
                  (iEngineMode & kEngineModeGame) ? "level" : "front end");
    OutputDebugString(mode);

    const unsigned int limit = s_uiFrameLimit ? s_uiFrameLimit : sdk::session::FrameLimit();
    unsigned int frames = 0;
    while (g_fEngineRunning) {
        if (!fViewDisabled) {
            fWithinEngineControl = 1;
            EngineControl();
            fWithinEngineControl = 0;
        }
        // A bounded run, or the host's window closed, leaves as a player's quit does.
        if (limit && ++frames == limit) {
            // The last frame is shown before the quit, so a bounded run shows all its frames.
            if (g_pdi) g_pdi->SyncDisplayThread();
            g_pEngineInterface->Exit();
        }
        if (sdk::session::QuitRequested()) g_pEngineInterface->Exit();
        sdk::KernelYield();
    }

    g_EngineInterface.EnterMode(0);
    EngineClose();
    g_QFLHandler.Release();
    OutputDebugString("Engine closed\n");
    return 1;
}
