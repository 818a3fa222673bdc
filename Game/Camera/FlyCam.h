// FlyCam: the developer's free-flying camera (camera mode 4). While flying it holds the hero's
// and the follow cameras' controller commands and steers the camera object with them.
#pragma once

#include "Engine/Input/InputDeviceManager.h"

class FlyCam : public InputDeviceUser {
public:
    // The commands the fly camera takes from the hero while it flies.
    static const int kLockedCommands[23];

    FlyCam() = default;
    ~FlyCam() override;
    int EnterFlyMode();
    int ExitFlyMode();
    int UpdateCamera();
};
