// Tests that draw whole frames through the display driver: the flip thread shows a finished frame
// only at a vertical blank, so a test steps blanks until it has.
#pragma once

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Kernel.h"
#include "Engine/Render/DisplayInterfacePS2.h"

// One blank; its handler and the flip thread run at the switch point that follows.
inline void StepBlankAndSwitch() {
    sdk::gs::StepVblank();
    DIntr();
    EIntr();
}

// Steps blanks (at most three) until the finished frame is shown.
inline void ShowFinishedFrame() {
    for (int i = 0; i < 3 && g_pdi && g_pdi->GetFlipState() != 1; ++i) StepBlankAndSwitch();
}
