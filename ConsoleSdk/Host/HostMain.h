// Host side of the program: command-line options of the host (disc folder, memory cards, backend),
// machine set-up, the console's main thread, and an orderly shutdown.
#pragma once

namespace sdk {

// The console program's entry, provided by the engine (its PSX2Main).
using ConsoleEntry = int (*)(int argc, char** argv);
void SetConsoleEntry(ConsoleEntry entry);

int HostMain(int argc, char** argv);

}  // namespace sdk
