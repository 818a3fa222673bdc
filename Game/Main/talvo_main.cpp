// The host program: names the compiled-in game library, sets up the console stand-in and runs the
// console's main thread.
#include <cstdio>
#include <string>

#include "ConsoleSdk/Host/HostMain.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Main/PSX2Main.h"
#include "Game/Flow/QFLRegistration.h"

namespace {

// A start that fails says why: the errors the engine and the game reported on the way, which
// otherwise only TALVO_SHOW_ERRORS shows.
int RunConsole(int argc, char** argv) {
    const int result = ConsoleMain(argc, argv);
    if (result < 0 && !ErrorSink::IsEchoOn())
        for (const std::string& message : ErrorSink::Take()) {
            const bool newline = !message.empty() && message.back() == '\n';
            std::fprintf(stderr, "talvo: %s%s", message.c_str(), newline ? "" : "\n");
        }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterGameLibrary();
    sdk::SetConsoleEntry(&RunConsole);
    return sdk::HostMain(argc, argv);
}
