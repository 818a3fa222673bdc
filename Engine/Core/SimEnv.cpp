#include "Engine/Core/SimEnv.h"

#include "Engine/Core/GameState.h"

namespace {

bool s_bInjected = false;
SimEnv s_Injected{};

}  // namespace

SimEnv SimEnv::Get() {
    if (s_bInjected) return s_Injected;
    return SimEnv{g_GameState.GetTimeStep(), g_GameState.IsGamePaused(), g_GameState.GetGravity(),
                  g_GameState.GetCurrentWindDirection(), g_GameState.GetCurrentWindIntensity()};
}

void SimEnv::Inject(const SimEnv& env) {
    s_Injected = env;
    s_bInjected = true;
}

void SimEnv::Restore() { s_bInjected = false; }
