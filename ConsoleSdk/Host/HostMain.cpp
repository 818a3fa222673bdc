#include "ConsoleSdk/Host/HostMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ConsoleSdk/Deci2/HostFiles.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/HostBackend.h"
#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Pad/PadHost.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "ConsoleSdk/Scf/Scf.h"

#ifndef TALVO_VERSION
#define TALVO_VERSION "0.1.0"
#endif

namespace sdk {
namespace {

ConsoleEntry g_entry = nullptr;
HostOptions g_options;

const char kUsage[] =
    "Usage: talvo [OPTION]... [-- CONSOLE-ARGUMENTS...]\n"
    "Runs the game on the console stand-in.\n"
    "\n"
    "  --disc DIR          the folder that stands for the disc (default: disc beside the program)\n"
    "  --memcard-dir DIR   the folder of the memory cards\n"
    "                      (default: $XDG_DATA_HOME/talvo/memcard or ~/.local/share/talvo/memcard)\n"
    "  --screenshot-dir DIR the development host's folder, where screenshots go\n"
    "                      (default: $XDG_DATA_HOME/talvo/screenshots)\n"
    "  --language NAME     the console's language: english, french, spanish, german, italian,\n"
    "                      japanese, dutch, portuguese, or its number\n"
    "  --headless          no window and no sound\n"
    "  --play-input FILE   the controllers play a scripted input file (docs/input.md)\n"
    "  --record-input FILE write what the controllers do as a scripted input file\n"
    "  --frames N          run N frames, then quit the game as a player's quit does\n"
    "  --frames-dir DIR    write the frames the console shows into DIR as PNG files\n"
    "  --frame-every N     with --frames-dir, only every Nth frame (default 1)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Words that are not options, and everything after --, go to the console program.\n"
    "\n"
    "Exit status: 0 after an orderly shutdown; 1 when the console program fails to start (its\n"
    "alert text is on standard error) or ends with an error; 2 for a bad command line.\n";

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

bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    options = HostOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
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
        if (arg == "--") {
            for (++i; i < argc; ++i) options.consoleArgs.push_back(argv[i]);
            break;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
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
        } else if (arg == "--frame-every") {
            std::string count;
            if (!takeValue(count)) return false;
            char* end = nullptr;
            long n = std::strtol(count.c_str(), &end, 10);
            if (*end || n < 1 || n > 100000) {
                error = "option '--frame-every' needs a positive number, not '" + count + "'";
                return false;
            }
            options.framesEvery = static_cast<unsigned int>(n);
        } else if (arg == "--frames") {
            std::string count;
            if (!takeValue(count)) return false;
            char* end = nullptr;
            unsigned long n = std::strtoul(count.c_str(), &end, 10);
            if (*end != 0 || count[0] == '-' || n == 0 || n > 0xFFFFFFFFul) {
                error = "option '--frames' needs a positive number, not '" + count + "'";
                return false;
            }
            options.frames = static_cast<unsigned int>(n);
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
        } else {
            options.consoleArgs.push_back(arg);
        }
        if (inlineValue && (arg == "--help" || arg == "--version" || arg == "--headless")) {
            error = "option '" + arg + "' takes no value";
            return false;
        }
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

    if (!StartInput(error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return 1;
    }
    scf::SetLanguage(g_options.language);
    SetMemCardRoot(host::MemoryCardFolder());
    host::SetHostFolder(g_options.screenshotDir);
    KernelBoot();
    iop::SetDiscFolder(disc);
    iop::Boot();

    std::vector<std::string> words;
    words.push_back(argc > 0 ? argv[0] : "talvo");
    for (const std::string& a : g_options.consoleArgs) words.push_back(a);
    std::vector<char*> consoleArgv;
    for (std::string& w : words) consoleArgv.push_back(w.data());
    consoleArgv.push_back(nullptr);

    std::unique_ptr<host::Backend> backend;
    if (!g_options.headless) backend = host::MakeSdlBackend();
    if (!backend) backend = host::MakeNullBackend();
    if (!backend->Open()) {
        std::fprintf(stderr, "talvo: the %s host backend cannot start\n", backend->Name());
        iop::Shutdown();
        return 1;
    }
    // The console program runs on console threads; this thread runs the host's loop meanwhile.
    // The GS draws on its own thread behind the packet ring.
    gs::SetThreaded(true);
    gs::StartVblankClock();
    int result = host::RunHostLoop(*backend, g_entry, static_cast<int>(words.size()), consoleArgv.data());
    gs::StopVblankClock();
    gs::SetThreaded(false);
    backend->Close();
    iop::Shutdown();
    std::fflush(stdout);
    if (result < 0) {
        std::fprintf(stderr, "talvo: the console program ended with code %d\n", result);
        return 1;
    }
    return 0;
}

}  // namespace sdk
