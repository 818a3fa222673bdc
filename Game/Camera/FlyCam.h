// FlyCam: the developer's free-flying camera mode. Not built yet: entering, leaving and flying do
// nothing, so the camera stays where it is while the mode is on.
#pragma once

#include "Engine/Input/InputDeviceManager.h"

class GameCamera;

class FlyCam : public InputDeviceUser {
public:
    FlyCam() = default;
    ~FlyCam() override = default;
    int EnterFlyMode() { return 0; }
    void ExitFlyMode() {}
    void UpdateCamera() {}
};
