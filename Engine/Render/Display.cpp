#include "Engine/Render/Display.h"

Display* g_pDisplay = nullptr;

namespace {
constexpr DisplayMode kModes[] = {{640, 448, 32, 0}};
}

int Display::Initialize(bool, bool consoleMode) {
    m_bTextConsole = consoleMode;
    return 0;
}

// The closest mode by pixel count; one mode is always closest.
int Display::FindMode(const DisplayMode&) { return NumModes() > 0 ? 0 : -1; }

int Display::SetMode(int index) {
    if (index < 0 || index >= NumModes()) return 1;
    m_iCurrentMode = index;
    m_iHeight = kModes[index].iHeight;
    return 0;
}

void Display::GetMode(int index, DisplayMode& mode) {
    if (index >= 0 && index < NumModes()) mode = kModes[index];
}
