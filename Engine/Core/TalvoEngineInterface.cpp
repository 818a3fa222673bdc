#include "Engine/Core/TalvoEngineInterface.h"

#include "Engine/Core/EngineFlags.h"
#include "Engine/Debug/Debug.h"

int iEngineMode = 0;
TalvoEngineInterface g_EngineInterface;
TalvoEngineInterface* g_pEngineInterface = &g_EngineInterface;

// The mode, the camera and the frame loop's warm-up are in EngineControl.cpp; start-up and the
// freeing of a level in EngineInit.cpp; the command line in StringCommand.cpp; loading progress
// in EngineRenderFrame.cpp; the level load in LevelLoad.cpp.

void TalvoEngineInterface::Exit() { g_fEngineRunning = 0; }

// The console has no window.
void TalvoEngineInterface::SetWindowTitle(const char*) {}
void TalvoEngineInterface::SetWindowPosition(int, int) {}
void TalvoEngineInterface::GetWindowPosition(int*, int*) {}
void EnableWaitCursor_PS() {}
void RedrawWindow_PS() {}
void ShowWindow_PS() {}
