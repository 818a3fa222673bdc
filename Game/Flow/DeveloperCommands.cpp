#include "Game/Flow/DeveloperCommands.h"

#include <cstdio>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Player/Player.h"

namespace {

constexpr float kLevelUnit = 2048.0f;
// Squared: 16 level units.
constexpr float kCleanRange2 = 1073741824.0f;
constexpr float kCleanDamage = 1000000.0f;
constexpr float kSuicideDamage = 10000.0f;

GameCamera* Camera() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    return camera ? GameCamera::Get(camera) : nullptr;
}

Player* Hero() {
    Object* hero = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    return hero ? Player::Get(hero) : nullptr;
}

// At most 256 characters, ASCII upper case folded.
void Lower(const char* text, char* out) {
    int i = 0;
    for (; text[i] && i < 256; ++i) {
        const char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[i] = 0;
}

// The damage of the kill commands: the amount and nothing else.
DamageInfo Kill(float amount) {
    DamageInfo info;
    info.m_fDamage = amount;
    info.m_eSource = static_cast<EDamageSource>(0);
    info.m_iSpecialHitReact = -1;
    return info;
}

}  // namespace

int HandleCommandString(const char*) { return 0; }

void HandleFlyCheatCode() {
    GameCamera* camera = Camera();
    if (!camera) return;
    if (camera->GetCameraMode() != eCameraFly)
        camera->SetCameraMode(eCameraFly);
    else
        camera->RestorePrevCamMode();
}

void HandleTeleport(const char* text) {
    GameCamera* camera = Camera();
    if (!camera) return;
    if (camera->GetCameraMode() != eCameraFly) HandleFlyCheatCode();
    int x = 0, y = 0, z = 0;
    // The menu always sends three numbers; a text with fewer would move the camera to none.
    if (std::sscanf(text, "tele%d %d %d", &x, &y, &z) != 3) return;
    std::printf("%d %d %d\n", x, y, z);
    Object* object = g_pObjectManager->GetCameraObject();
    object->GetFrameDirty().SetPosition(VECTOR3D(static_cast<float>(x) * kLevelUnit,
                                                 static_cast<float>(y) * kLevelUnit,
                                                 static_cast<float>(z) * kLevelUnit));
    g_GameState.ForceCameraLayerUpdate();
}

void HandleHealthCheatCode() {
    Player* hero = Hero();
    if (!hero) return;
    hero->SetHealth(hero->GetHealthMax());
    hero->SetMana(hero->GetMaxMana());
    hero->SetMaxPurity(hero->GetRealMaxPurity());
    hero->SetCurPurity(hero->GetMaxPurity());
}

void HandleInvincibilityCheatCode() {
    if (Player* hero = Hero()) hero->SetInvulnerable(!hero->IsInvulnerable());
}

void HandleMisterClean() {
    Player* hero = Hero();
    if (!hero) return;
    const VECTOR3D at = g_pObjectManager->GetPlayerObject()->GetPosition();
    NPCArray& npcs = g_QFLGlobals.m_NPCList;
    for (int i = 0; i < npcs.Count(); ++i) {
        Object* npc = npcs.Get(i);
        if (!npc || (npc->GetPosition() - at).Mag2() >= kCleanRange2) continue;
        if (DamageableQFLObject* victim = DamageableQFLObject::Get(npc)) {
            DamageInfo info = Kill(kCleanDamage);
            victim->ProcessDamage(info);
        }
    }
}

void HandleSuicideSolution() {
    Player* hero = Hero();
    if (!hero) return;
    DamageInfo info = Kill(kSuicideDamage);
    if (hero->IsInvulnerable()) hero->SetInvulnerable(false);
    hero->ProcessDamage(info);
}

bool IsCheatCode(const char* text, int textId) {
    char stored[32] = {};
    if (!text || !g_pRsrcCache ||
        g_pRsrcCache->GetText(static_cast<unsigned short>(textId), stored, sizeof stored, 0) != 0)
        return false;
    char code[257], typed[257];
    Lower(stored, code);
    Lower(text, typed);
    return std::strncmp(typed, code, std::strlen(code)) == 0;
}

int HandleDeveloperCommand(const char* text) {
    if (!text) return 1;
    if (std::strcmp(text, "drop") == 0) {
        if (GameCamera* camera = Camera()) camera->HandlePlayerDropCheat();
    } else if (std::strcmp(text, "fly") == 0) {
        HandleFlyCheatCode();
    } else if (std::strncmp(text, "tele", 4) == 0) {
        HandleTeleport(text);
    } else if (std::strcmp(text, "heal") == 0) {
        HandleHealthCheatCode();
    } else if (std::strcmp(text, "kov") == 0) {
        HandleInvincibilityCheatCode();
    } else if (std::strcmp(text, "mrclean") == 0) {
        HandleMisterClean();
    } else if (std::strcmp(text, "bye") == 0) {
        HandleSuicideSolution();
    } else {
        return 1;
    }
    return 0;
}
