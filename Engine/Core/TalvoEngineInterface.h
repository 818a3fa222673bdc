// TalvoEngineInterface: how the game library asks the engine to act on the program as a whole.
// Only the operations the game state needs are here so far; the engine-interface work fills in the
// rest (level loading, timers reset, camera frame, command lines).
#pragma once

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

class TalvoEngineInterface {
public:
    virtual ~TalvoEngineInterface() = default;
    // Engine mode bits: 1 GUI pass, 2 world view, 4 game running.
    virtual int EnterMode(int mode);
    virtual int GetMode();
    virtual void UpdateLoadingProgress(EProgressStage stage, float fraction);
};

extern int iEngineMode;
extern TalvoEngineInterface g_EngineInterface;
extern TalvoEngineInterface* g_pEngineInterface;
