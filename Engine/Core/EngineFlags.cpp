#include "Engine/Core/EngineFlags.h"

int g_fEngineRunning = 1;
int fViewDisabled = 0;
int fWithinEngineControl = 0;
int g_fInitEnableConsoleMode = 0;
int g_fInitForceOptions = 0;
int g_iFrameCounter = 0;
