// The host program: names the compiled-in game library, sets up the console stand-in and runs the
// console's main thread.
#include "ConsoleSdk/Host/HostMain.h"
#include "Engine/Main/PSX2Main.h"
#include "Game/Core/QFLRegistration.h"

int main(int argc, char** argv) {
    RegisterGameLibrary();
    sdk::SetConsoleEntry(&ConsoleMain);
    return sdk::HostMain(argc, argv);
}
