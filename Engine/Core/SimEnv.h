// SimEnv: what the frame's simulations (particles, cloth) read of the game state: the time step,
// the pause, gravity and the current wind. Tests inject their own values.
#pragma once

#include "Engine/Math/VECTOR3D.h"

struct SimEnv {
    float step;
    bool paused;
    float gravity;
    VECTOR3D windDirection;
    float windIntensity;

    // The game state's values, or the injected ones.
    static SimEnv Get();
    static void Inject(const SimEnv& env);
    static void Restore();
};
