// The host program: names the compiled-in game library, sets up the console stand-in and runs the
// console's main thread.
#include <cstdio>
#include <string>

#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/Pad/PadHost.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Main/PSX2Main.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/GUI/KeyNames.h"

namespace {

// A start that fails says why: the errors the engine and the game reported on the way, which
// otherwise only TALVO_SHOW_ERRORS shows, each disc path with the file of the disc folder it names.
int RunConsole(int argc, char** argv) {
    const int result = ConsoleMain(argc, argv);
    if (result < 0 && !ErrorSink::IsEchoOn())
        for (const std::string& reported : ErrorSink::Take()) {
            const std::string message = sdk::iop::HostPathsIn(sdk::iop::DiscFolder(), reported);
            const bool newline = !message.empty() && message.back() == '\n';
            std::fprintf(stderr, "talvo: %s%s", message.c_str(), newline ? "" : "\n");
        }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterGameLibrary();
    // The texts name the keys of the keyboard layout the player set.
    SetKeyNameSource(
        [](const std::string& target) { return sdk::pad::ActiveKeyboardLayout().KeyNameFor(target); });
    sdk::SetConsoleEntry(&RunConsole);
    return sdk::HostMain(argc, argv);
}
