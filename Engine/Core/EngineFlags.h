// The few flags of start-up and the frame loop that other areas read or set: the running flag
// that ends the frame loop, the frame counter, and the start-up switches of the command line.
// Start-up and the frame themselves live in Engine/Main, which no other area includes.
#pragma once

// Cleared to leave the frame loop (TalvoEngineInterface::Exit, the developer menu's quit).
extern int g_fEngineRunning;
extern int fViewDisabled;
extern int fWithinEngineControl;
extern int g_fInitEnableConsoleMode;  // "dedicated"
extern int g_fInitForceOptions;       // "setup"

// Frames run in a non-zero mode since the game last started running or level data was released.
extern int g_iFrameCounter;
