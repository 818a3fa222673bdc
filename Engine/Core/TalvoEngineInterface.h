// TalvoEngineInterface: how the game library asks the engine to act on the program as a whole:
// change the engine mode, end the program, reset the timers, restore the cache limits, load and
// free a level, parse a command line, move the camera, report loading progress. There is one,
// g_EngineInterface; the library reaches it through g_pEngineInterface.
#pragma once

class SimpleFrame;
class StringCommand;

// The loading stage passed with a fraction from 0.0 to 1.0.
enum EProgressStage : int {
    eProgressLoadingSavedGame = 0,
    eProgressDatabases = 1,
    eProgressLandscapeLayers = 2,
    eProgressObjects = 3,
    eProgressPendingData = 4,
    eProgressComplete = 5,
    eProgressSaving = 6,
};

// Engine mode bits.
enum : int {
    kEngineModeGUI = 1,
    kEngineModeWorld = 2,
    kEngineModeGame = 4,
};

using StringCommandHandler = bool (*)(const StringCommand*);

class TalvoEngineInterface {
public:
    virtual ~TalvoEngineInterface() = default;
    // Sets the mode bits; starts the camera and the warm-up as the bits come on. Returns 0.
    virtual int EnterMode(int mode);
    virtual int GetMode();
    // The frame loop ends after the current frame.
    virtual void Exit();
    virtual void ResetTimers();
    virtual void SetCacheLimitsToDefaults();
    virtual void SetWindowTitle(const char* title);
    virtual void SetWindowPosition(int x, int y);
    virtual void GetWindowPosition(int* x, int* y);
    // 0 or a negative code.
    virtual int LoadLevel(const char* path, unsigned int flags);
    // Flags: 1 keep collision and the transition saves, 2 keep the level names, 4 free everything.
    virtual int FreeLevelData(unsigned int flags);
    virtual bool GetLevelNameFromFile(char* path, char* name, int size);
    virtual void ParseCommandLine(const char* text, StringCommandHandler handler);
    // Moves the camera; returns its previous frame, valid until the next call.
    virtual const SimpleFrame& SetCameraFrame(const SimpleFrame& frame);
    virtual void UpdateLoadingProgress(EProgressStage stage, float fraction);
};

extern int iEngineMode;
extern TalvoEngineInterface g_EngineInterface;
extern TalvoEngineInterface* g_pEngineInterface;

// Nothing on the console; kept so the engine's calls read as on other platforms.
void EnableWaitCursor_PS();
void RedrawWindow_PS();
void ShowWindow_PS();
