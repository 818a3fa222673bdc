#include "ConsoleSdk/Host/HostMain.h"

namespace sdk {
namespace {
ConsoleEntry g_entry = nullptr;
}

void SetConsoleEntry(ConsoleEntry entry) { g_entry = entry; }

int HostMain(int argc, char** argv) { return g_entry ? g_entry(argc, argv) : 1; }

}  // namespace sdk
