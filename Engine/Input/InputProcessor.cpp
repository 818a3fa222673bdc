#include "Engine/Input/InputProcessor.h"

#include "Engine/Core/GameState.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Render/Display.h"
#include "Engine/Debug/ServiceTrace.h"

INPUTMAPENTRY g_DefaultMap[] = {
    {eCmdDebugMenu, 0, ePadR3, -1.0f},        {eCmdMenuPagePrev, 0, ePadSquare, -1.0f},
    {eCmdMenuPageNext, 0, ePadCircle, -1.0f}, {eCmdMenuUp, 0, ePadUp, -1.0f},
    {eCmdMenuDown, 0, ePadDown, -1.0f},       {eCmdMenuToggle, 0, ePadCross, -1.0f},
    {eCmdMenuAdd1, 0, ePadRight, -1.0f},      {eCmdMenuAdd10, 0, ePadR1, -1.0f},
    {eCmdMenuAdd100, 0, ePadR2, -1.0f},       {eCmdMenuSub1, 0, ePadLeft, -1.0f},
    {eCmdMenuSub10, 0, ePadL1, -1.0f},        {eCmdMenuSub100, 0, ePadL2, -1.0f},
    {eCmdScreenShot, 1, ePadCross, -1.0f},    {-1, -1, 0, 0.0f},
};

InputProcessor g_InputProcessor;

void InputProcessor::Initialize() {
    ServiceTrace::Record("InputProcessor::Initialize");
    g_pDeviceManager->SetMapTable(g_DefaultMap, true);
}

void InputProcessor::HandleInputs() {
    ServiceTrace::Record("InputProcessor::HandleInputs");
    InputDeviceManager* m = g_pDeviceManager;
    if (g_pDebugFlags->IsMenuActive())
        g_pDebugFlags->HandleInput();
    else if (m->GetTapCount(this, eCmdDebugMenu, true))
        g_pDebugFlags->Enter();

    if (m->GetTapCount(this, eCmdScreenShot, true)) g_pDebugFlags->ToggleState(kFlagTakeScreenShot);

    if (g_pDisplay) {
        for (int n = m->GetTapCount(this, eCmdDisplayModeUp, true); n > 0; --n) g_pDisplay->IncrementMode(1);
        for (int n = m->GetTapCount(this, eCmdDisplayModeDown, true); n > 0; --n)
            g_pDisplay->IncrementMode(-1);
    }

    if (m->GetTapCount(this, eCmdMenuSub100, true) && g_pDebugFlags->GetState(kFlagSingleStep) &&
        g_pGameState)
        g_pGameState->Pause(false, false);
}
