// InputProcessor: the engine's own reader of controller commands. It installs the engine's command
// map and, once per frame right after the devices are polled, opens or drives the developer menu,
// takes screenshots, steps the display mode and single-steps a paused game.
#pragma once

#include "Engine/Input/InputDeviceManager.h"

// The engine's commands.
enum EEngineCommand : int {
    eCmdDebugMenu = 0,
    eCmdScreenShot = 2,
    eCmdMenuPagePrev = 3,
    eCmdMenuPageNext = 4,
    eCmdMenuUp = 5,
    eCmdMenuDown = 6,
    eCmdMenuToggle = 7,
    eCmdMenuAdd1 = 8,
    eCmdMenuAdd10 = 9,
    eCmdMenuAdd100 = 10,
    eCmdMenuSub1 = 11,
    eCmdMenuSub10 = 12,
    eCmdMenuSub100 = 13,  // also the single step
    eCmdDisplayModeUp = 22,
    eCmdDisplayModeDown = 23,
};

constexpr int kFlagTakeScreenShot = 59;
constexpr int kFlagSingleStep = 118;

extern INPUTMAPENTRY g_DefaultMap[];

class InputProcessor : public InputDeviceUser {
public:
    void Initialize();
    void HandleInputs();
};

extern InputProcessor g_InputProcessor;
