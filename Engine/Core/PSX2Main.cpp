#include "Engine/Core/PSX2Main.h"

// The console start-up grows here as the engine's services are built; today the program starts
// and shuts down in order.
int ConsoleMain(int argc, char** argv) { return 0; }
