#include "Engine/Core/TalvoEngineInterface.h"

int iEngineMode = 0;
TalvoEngineInterface g_EngineInterface;
TalvoEngineInterface* g_pEngineInterface = &g_EngineInterface;

// The camera hand-over and the warm-up on entering a mode belong to the frame loop, which is not
// built yet; until then a mode change only records the bits.
int TalvoEngineInterface::EnterMode(int mode) {
    iEngineMode = mode;
    return 0;
}

int TalvoEngineInterface::GetMode() { return iEngineMode; }

void TalvoEngineInterface::UpdateLoadingProgress(EProgressStage, float) {}
