#include "Engine/Core/EngineSettings.h"

EngineSettings g_Settings;
EngineSettings* g_pSettings = &g_Settings;
