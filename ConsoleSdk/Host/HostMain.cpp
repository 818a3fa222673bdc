#include "ConsoleSdk/Host/HostMain.h"

#include <sched.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ConsoleSdk/Deci2/HostFiles.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/FrameFiles.h"
#include "ConsoleSdk/Host/HostBackend.h"
#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/Pad/PadHost.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "ConsoleSdk/Scf/Scf.h"
#include "ConsoleSdk/Spu2/Spu2.h"

#ifndef TALVO_VERSION
#define TALVO_VERSION "0.1.0"
#endif

namespace sdk {
namespace {

ConsoleEntry g_entry = nullptr;
HostOptions g_options;

const char kUsage[] =
    "Usage: talvo [OPTION]... [+COMMAND [ARGUMENT]...]... [-- CONSOLE-ARGUMENTS...]\n"
    "Runs the game on the console stand-in.\n"
    "\n"
    "  --disc DIR          the folder that stands for the disc (default: disc beside the program)\n"
    "  --memcard-dir DIR   the folder of the memory cards\n"
    "                      (default: $XDG_DATA_HOME/talvo/memcard or ~/.local/share/talvo/memcard)\n"
    "  --screenshot-dir DIR the development host's folder, where screenshots go\n"
    "                      (default: $XDG_DATA_HOME/talvo/screenshots)\n"
    "  --language NAME     the console's language: english, french, spanish, german, italian,\n"
    "                      japanese, dutch, portuguese, or its number (0 to 7)\n"
    "  --headless          no window and no sound device (--audio-file still writes)\n"
    "  --fullscreen        start the window fullscreen (alt+enter switches)\n"
    "  --scale N           open the window at N times the 640x448 picture (1 to 8; default and\n"
    "                      at most: the largest that fits the screen)\n"
    "  --gs-threads N      threads that draw the graphics (1 to 16; default: half the processors\n"
    "                      the game may run on, at most 2)\n"
    "  --unpaced           vertical blanks as fast as the game takes them, not at 59.94 Hz\n"
    "                      (tests and benchmarks; the default paces the game like the console)\n"
    "  --lockstep          emulated time instead of the host's: a field passes when the game has\n"
    "                      finished its work for it, and disc and sound answers come in a fixed\n"
    "                      order, so two runs of one input script give the same frames and audio\n"
    "                      (headless: as fast as the host allows, audio only to --audio-file; in a\n"
    "                      window: at the console's speed, with sound); the default for\n"
    "                      --play-input and --record-input\n"
    "  --free-running      host time even for --play-input and --record-input\n"
    "  --play-input FILE   the controllers play a scripted input file (docs/input.md)\n"
    "  --record-input FILE write what the controllers do as a scripted input file, as it happens\n"
    "  --frames N          run N frames, then quit the game as a player's quit does\n"
    "  --frames-dir DIR    write each frame the console shows into DIR as a PNG file,\n"
    "                      frame-000001.png for the first\n"
    "  --frame-every N     with --frames-dir, only every Nth frame (default 1)\n"
    "  --gs-dump FILE      record the graphics packets of the run for tools/gsreplay\n"
    "  --audio-file FILE   write what the sound processor plays into FILE as a 48 kHz stereo\n"
    "                      WAV file (headless as well)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Console commands (a word starting with +, with the words after it) and everything after --\n"
    "go to the console program, e.g. +level FILE; +savegame N saves the game to the memory card\n"
    "in port 0 after N frames of the level, +loadgame loads the newest save there once the level\n"
    "runs (the developer menu has the same two as \"Save Game\" and \"Load Newest Save\").\n"
    "\n"
    "Without --frames the game runs until the window is closed, or until interrupted (Ctrl+C)\n"
    "or terminated; each ends it through the game's own orderly shutdown.\n"
    "\n"
    "Environment: TALVO_SHOW_ERRORS=1 writes every error the game reports to standard error as it\n"
    "happens (\"Error: ...\"); without it only the reasons of a failed start are written.\n"
    "\n"
    "Exit status: 0 after an orderly shutdown; 1 when the console program fails to start (its\n"
    "reasons are on standard error), ends with an error or cannot write what was asked of it;\n"
    "2 for a bad command line.\n";

std::string ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

// The controllers' scripted input and recording, before the console starts.
bool StartInput(std::string& error) {
    static pad::ScriptedPadSource s_script;
    if (!g_options.playInput.empty()) {
        if (!s_script.Load(g_options.playInput, error)) return false;
        pad::SetSource(&s_script);
    }
    return g_options.recordInput.empty() || pad::StartRecording(g_options.recordInput, error);
}

}  // namespace

void SetConsoleEntry(ConsoleEntry entry) { g_entry = entry; }

namespace {

// A whole decimal number in [low, high]; leading zeros are decimal ("010" is 10).
bool ParseCount(const std::string& text, unsigned long low, unsigned long high, unsigned long& out) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n < low || n > high) return false;
    out = n;
    return true;
}

// The GS thread feeds the bands; half the processors this process may run on leaves the rest to
// the console threads, the sound mixer and whatever else the machine runs. On the demo level two
// bands hold the paced frames as well as four do, for less processor time (each band sets up
// every primitive over its rows, and parks and wakes between batches).
int DefaultGsThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus / 2, 1, 2);
}

bool IsConsoleCommand(const std::string& word) { return !word.empty() && (word[0] == '+' || word[0] == '/'); }

}  // namespace

bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    options = HostOptions{};
    bool commandSeen = false;  // a console command takes the plain words after it as arguments
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && arg.size() > 2 && eq != std::string::npos) {
            if (eq == 2) {
                error = "unknown option '" + arg + "'";
                return false;
            }
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        auto takeValue = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = value;
            } else if (i + 1 < argc) {
                out = argv[++i];
            } else {
                error = "option '" + arg + "' needs a value";
                return false;
            }
            if (out.empty()) {
                error = "option '" + arg + "' needs a value";
                return false;
            }
            return true;
        };
        auto takeCount = [&](unsigned long low, unsigned long high, unsigned long& n) -> bool {
            std::string count;
            if (!takeValue(count)) return false;
            if (!ParseCount(count, low, high, n)) {
                error = "option '" + arg + "' needs a number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + count + "'";
                return false;
            }
            return true;
        };
        const bool flag = arg == "--help" || arg == "-h" || arg == "--version" || arg == "--headless" ||
                          arg == "--fullscreen" || arg == "--unpaced" || arg == "--lockstep" ||
                          arg == "--free-running";
        if (inlineValue && flag) {
            error = "option '" + arg + "' takes no value";
            return false;
        }
        unsigned long n = 0;
        if (arg == "--") {
            for (++i; i < argc; ++i) options.consoleArgs.push_back(argv[i]);
            break;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--unpaced") {
            options.unpaced = true;
        } else if (arg == "--lockstep") {
            options.lockstep = true;
        } else if (arg == "--free-running") {
            options.freeRunning = true;
        } else if (arg == "--disc") {
            if (!takeValue(options.disc)) return false;
        } else if (arg == "--memcard-dir") {
            if (!takeValue(options.memcardDir)) return false;
        } else if (arg == "--screenshot-dir") {
            if (!takeValue(options.screenshotDir)) return false;
        } else if (arg == "--play-input") {
            if (!takeValue(options.playInput)) return false;
        } else if (arg == "--record-input") {
            if (!takeValue(options.recordInput)) return false;
        } else if (arg == "--frames-dir") {
            if (!takeValue(options.framesDir)) return false;
        } else if (arg == "--gs-dump") {
            if (!takeValue(options.gsDump)) return false;
        } else if (arg == "--audio-file") {
            if (!takeValue(options.audioFile)) return false;
        } else if (arg == "--frame-every") {
            if (!takeCount(1, 100000, n)) return false;
            options.framesEvery = static_cast<unsigned int>(n);
        } else if (arg == "--frames") {
            if (!takeCount(1, 0xFFFFFFFFul, n)) return false;
            options.frames = static_cast<unsigned int>(n);
        } else if (arg == "--gs-threads") {
            if (!takeCount(1, 16, n)) return false;
            options.gsThreads = static_cast<int>(n);
        } else if (arg == "--scale") {
            if (!takeCount(1, 8, n)) return false;
            options.scale = static_cast<int>(n);
        } else if (arg == "--language") {
            std::string name;
            if (!takeValue(name)) return false;
            options.language = scf::LanguageFromName(name.c_str());
            if (options.language < 0) {
                error = "unknown language '" + name + "'";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return false;
        } else if (IsConsoleCommand(arg) || commandSeen) {
            commandSeen = true;
            options.consoleArgs.push_back(arg);
        } else {
            error = "unexpected word '" + arg + "': console commands start with + (or go after --)";
            return false;
        }
    }
    if (options.lockstep && options.freeRunning) {
        error = "options '--lockstep' and '--free-running' exclude each other";
        return false;
    }
    // A scripted or recorded session runs on emulated time: on the host's time the game played
    // depends on how the host's threads ran, and two runs of one script, or a recording and its
    // replay, would be two games. A window shows it at the console's speed.
    if ((!options.playInput.empty() || !options.recordInput.empty()) && !options.freeRunning)
        options.lockstep = true;
    // The console program takes the first plain word of its command line as a game library; here
    // the library is compiled in, so such a word can only be a mistake.
    if (!options.consoleArgs.empty()) {
        const std::string& first = options.consoleArgs.front();
        if (first.empty() || (first[0] != '+' && first[0] != '-' && first[0] != '/')) {
            error = "unexpected console word '" + first + "': console commands start with +, - or /";
            return false;
        }
    }
    return true;
}

bool CheckHostPaths(const HostOptions& options, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto kind = [&](const std::string& path) { return fs::status(path, ec).type(); };
    if (!options.disc.empty() && fs::exists(options.disc, ec) &&
        kind(options.disc) != fs::file_type::directory) {
        error = "the disc '" + options.disc + "' is not a folder";
        return false;
    }
    if (!options.playInput.empty() && kind(options.playInput) == fs::file_type::directory) {
        error = "the input script '" + options.playInput + "' is a folder, not a file";
        return false;
    }
    if (!options.recordInput.empty() && kind(options.recordInput) == fs::file_type::directory) {
        error = "the input recording '" + options.recordInput + "' is a folder, not a file";
        return false;
    }
    if (!options.gsDump.empty() && kind(options.gsDump) == fs::file_type::directory) {
        error = "the GS dump '" + options.gsDump + "' is a folder, not a file";
        return false;
    }
    if (!options.audioFile.empty() && kind(options.audioFile) == fs::file_type::directory) {
        error = "the audio file '" + options.audioFile + "' is a folder, not a file";
        return false;
    }
    if (!options.framesDir.empty() && fs::exists(options.framesDir, ec) &&
        kind(options.framesDir) != fs::file_type::directory) {
        error = "the frames folder '" + options.framesDir + "' is not a folder";
        return false;
    }
    return true;
}

namespace host {

const HostOptions& Options() { return g_options; }

bool IsHeadless() { return g_options.headless; }

std::string DefaultDiscFolder() { return (std::filesystem::path(ExecutableFolder()) / "disc").string(); }

std::string DiscFolder() { return g_options.disc.empty() ? DefaultDiscFolder() : g_options.disc; }

std::string MemoryCardFolder() {
    return g_options.memcardDir.empty() ? DefaultMemCardRoot() : g_options.memcardDir;
}

}  // namespace host

namespace {

// The lockstep clock's chip work: one request or delivery at a time while the main CPU idles.
bool LockstepChips() {
    {
        // A request's answer and what its server raised reach the CPU together.
        RaiseBatch batch;
        if (iop::LockstepStep()) return true;
    }
    return iop::TheResourceServer().LockstepStep();
}

// SIGINT and SIGTERM end the game through its own quit; a second one ends the process at once.
void OnStopSignal(int signal) {
    host::RequestQuit();
    std::signal(signal, SIG_DFL);
}

}  // namespace

int HostMain(int argc, char** argv) {
    std::string error;
    if (!ParseHostOptions(argc, argv, g_options, error)) {
        std::fprintf(stderr, "talvo: %s\nTry 'talvo --help' for more information.\n", error.c_str());
        return 2;
    }
    if (g_options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (g_options.version) {
        std::printf("talvo %s\n", TALVO_VERSION);
        return 0;
    }
    if (!CheckHostPaths(g_options, error)) {
        std::fprintf(stderr, "talvo: %s\nTry 'talvo --help' for more information.\n", error.c_str());
        return 2;
    }
    std::string disc = host::DiscFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(disc, ec)) {
        std::fprintf(stderr, "talvo: the disc folder '%s' does not exist\n", disc.c_str());
        return 1;
    }
    if (!g_entry) {
        std::fprintf(stderr, "talvo: no console program\n");
        return 1;
    }
    // The text console mode starts no controllers: a script would play to nothing, silently.
    if (!g_options.playInput.empty())
        for (const std::string& word : g_options.consoleArgs)
            if (strcasecmp(word.c_str(), "+dedicated") == 0) {
                std::fprintf(
                    stderr,
                    "talvo: the text console (+dedicated) reads no controllers: '%s' drives nothing\n",
                    g_options.playInput.c_str());
                break;
            }
    host::FrameFiles frames;
    if (!frames.Configure(g_options.framesDir, g_options.framesEvery, &error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return 1;
    }

    if (!StartInput(error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        gs::EnableFrameQueue(false);
        return 1;
    }
    scf::SetLanguage(g_options.language);
    SetMemCardRoot(host::MemoryCardFolder());
    host::SetHostFolder(g_options.screenshotDir);
    KernelBoot();
    // Before the I/O processor and the console start: both take their timing from it.
    SetLockstep(g_options.lockstep);
    iop::SetDiscFolder(disc);
    iop::Boot();

    std::vector<std::string> words;
    words.push_back(argc > 0 ? argv[0] : "talvo");
    for (const std::string& a : g_options.consoleArgs) words.push_back(a);
    std::vector<char*> consoleArgv;
    for (std::string& w : words) consoleArgv.push_back(w.data());
    consoleArgv.push_back(nullptr);

    std::unique_ptr<host::Backend> backend;
    if (!g_options.headless) {
        backend = host::MakeSdlBackend();
        if (backend && !backend->Open()) {
            backend->Close();
            backend.reset();
        }
        if (!backend) g_options.headless = true;
    }
    if (!backend) {
        backend = host::MakeNullBackend();
        backend->Open();
    }
    if (g_options.headless && g_options.frames == 0)
        std::fprintf(
            stderr,
            "talvo: running headless until stopped: press Ctrl+C (or send SIGTERM) to end the game\n");
    if (!g_options.gsDump.empty() && !gs::StartDump(g_options.gsDump)) {
        std::fprintf(stderr, "talvo: cannot write the GS dump '%s': %s\n", g_options.gsDump.c_str(),
                     std::strerror(errno));
        backend->Close();
        iop::Shutdown();
        gs::EnableFrameQueue(false);
        return 1;
    }
    // The sound processor mixes on its own thread: for the audio device when one plays, else
    // with the vertical blanks.
    if (!g_options.audioFile.empty() && !spu2::SetOutputFile(g_options.audioFile, &error)) {
        std::fprintf(stderr, "talvo: cannot write the audio file %s\n", error.c_str());
        backend->Close();
        iop::Shutdown();
        gs::EnableFrameQueue(false);
        return 1;
    }
    // In lockstep the clock's thread mixes each field itself, while nothing else runs; paced to
    // the host's time in a window, what it mixes also plays on the audio device.
    const bool paced = g_options.lockstep && !g_options.headless && !g_options.unpaced;
    const bool device = backend->PlaysAudio() && !g_options.lockstep;
    gs::SetVblankHook(device ? nullptr : &spu2::OnVblank);
    spu2::StartMixer(device               ? spu2::Pace::kDevice
                     : g_options.lockstep ? spu2::Pace::kCaller
                                          : spu2::Pace::kVblank,
                     paced && backend->PlaysAudio());
    std::signal(SIGINT, &OnStopSignal);
    std::signal(SIGTERM, &OnStopSignal);
    // The console program runs on console threads; this thread runs the host's loop meanwhile.
    // The GS draws on its own thread behind the packet ring.
    gs::SetThreaded(true);
    gs::SetRasterThreads(g_options.gsThreads > 0 ? g_options.gsThreads : DefaultGsThreads());
    gs::SetVblankPaced(!g_options.unpaced);
    gs::SetLockstepChipStep(g_options.lockstep ? &LockstepChips : nullptr);
    gs::SetLockstepPaced(paced);
    gs::StartVblankClock();
    int result =
        host::RunHostLoop(*backend, g_entry, static_cast<int>(words.size()), consoleArgv.data(), &frames);
    gs::StopVblankClock();
    gs::SetLockstepChipStep(nullptr);
    gs::SetLockstepPaced(false);
    if (std::getenv("TALVO_GS_STATS")) {
        const gs::ThreadTimes t = gs::Times();
        // For the frame benchmark: the GS's own threads, beside the engine's main-CPU figures.
        std::fprintf(stderr, "gsstats busy %llu stall %llu\n", static_cast<unsigned long long>(t.busyNs),
                     static_cast<unsigned long long>(t.stallNs));
    }
    gs::SetRasterThreads(1);
    gs::SetThreaded(false);
    spu2::StopMixer();
    gs::SetVblankHook(nullptr);
    if (!spu2::CloseOutputFile(&error)) {
        std::fprintf(stderr, "talvo: cannot write the audio file %s\n", error.c_str());
        host::ReportRunFailure();
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!g_options.gsDump.empty() && !gs::StopDump()) {
        std::fprintf(stderr, "talvo: cannot write the GS dump '%s': %s\n", g_options.gsDump.c_str(),
                     std::strerror(errno));
        host::ReportRunFailure();
    }
    pad::StopRecording();
    backend->Close();
    iop::Shutdown();
    std::fflush(stdout);
    if (result < 0) {
        std::fprintf(stderr, "talvo: the console program ended with code %d\n", result);
        return 1;
    }
    return host::RunFailed() ? 1 : 0;
}

}  // namespace sdk
