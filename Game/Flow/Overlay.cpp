#include "Game/Flow/Overlay.h"

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Camera/LensFilterHandler.h"
#include "Game/Effects/LensFlare.h"
#include "Game/HUD/HUDTexture.h"
#include "Game/Player/Player.h"

Overlay g_overlay;
HUDTexture* g_pHUDBlinky = nullptr;

void Overlay::DrawAll() {
    if (g_pHUDBlinky) {
        // Hidden for the first half of every second of the clock while a pause is pending.
        if (g_GameState.GetPendingPauseCount() != 0 && ReadMillisecondClock() % 1000 > 500)
            g_pHUDBlinky->Show();
        else
            g_pHUDBlinky->Hide();
    }
    DrawLensFlares();
    Player::DrawRingEffects();
    DrawLensFilter();
}

void Overlay::DrawLensFlares() { LensFlare::DrawFlares(); }

void Overlay::DrawLensFilter() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (GameCamera* game = camera ? GameCamera::Get(camera) : nullptr)
        game->GetLensFilterHandler()->DrawFilter();
}
