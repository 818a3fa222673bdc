// The host program: sets up the console stand-in and runs the console's main thread.
#include "ConsoleSdk/Host/HostMain.h"
#include "Engine/Core/PSX2Main.h"

int main(int argc, char** argv) {
    sdk::SetConsoleEntry(&ConsoleMain);
    return sdk::HostMain(argc, argv);
}
