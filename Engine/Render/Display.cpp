#include "Engine/Render/Display.h"

Display* g_pDisplay = nullptr;
