// The player's controller input: numbered commands and the game's sticks turned into state
// requests once a frame, and the forward taps of the moving stick for special attacks.
#include <cstdlib>

#include "Engine/Core/EventQueue.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/Player/GUIInventory.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

enum : int {
    kCmdSelect = 1002,
    kCmdPause = 1003,
    kCmdAttack = 1053,
    kCmdCast = 1054,
    kCmdJump = 1055,
    kCmdFreelook = 1059,
    kCmdAim = 1060,
    kCmdInventory = 1061,
    kCmdBlock = 1062,
    kCmdFlyCamera = 1087,
};
constexpr unsigned int kEventPauseRequest = 3;

bool s_bSpecialAttackStarted = false;
float s_rTimer = 0.0f;
VECTOR2D vPrevDir;

// The select screen of the UI template, onto the GUI manager; nothing when the template names none.
void OpenSelectScreen() {
    ObjectTemplate* ui = Interface::GetUITemplate();
    const int screen = ui ? ui->GetParams().Int(UserInterfacePropertiesDef::SelectGUI, -1) : -1;
    if (screen == -1 || !g_pGUIManager || !Player::s_pfnMakeSelectScreen) return;
    if (GUI* select = Player::s_pfnMakeSelectScreen(screen)) g_pGUIManager->Add(select);
}

}  // namespace

GUI* (*Player::s_pfnMakeSelectScreen)(int) = nullptr;

void Player::ResetSpecialAttackStatics() {
    s_bSpecialAttackStarted = false;
    s_rTimer = 0.0f;
    vPrevDir = VECTOR2D();
}

void Player::ProcessInputForStateSystem() {
    InputDeviceManager* input = g_pDeviceManager;
    if (!input) return;
    auto pressed = [&](int command) { return input->GetTapCount(&m_InputUser, command, true) != 0; };

    // The pause is asked for only when the select screen was not.
    if (pressed(kCmdSelect)) {
        OpenSelectScreen();
    } else if (pressed(kCmdPause)) {
        Event pause(kEventPauseRequest, nullptr, 0);
        g_GameEvents.QueueEvent(pause, 0);
    }
    if (g_pjsMove.GetAmplitude() > 0.0f) AddState(ePS_Move);
    if (g_pjsFPMove.GetRawVector().x != 0.0f) AddState(ePS_Strafe);
    if (pressed(kCmdJump) && JumpStateStartValidate() == 0) AddState(ePS_Jump);
    if (pressed(kCmdFreelook)) {
        if (IsInState(ePS_Freelook))
            RemoveState(ePS_Freelook, false);
        else
            AddState(ePS_Freelook);
    }
    if (input->GetDigitalInput(&m_InputUser, kCmdBlock, eCaptureNewest) && BlockStateStartValidate() == 0)
        AddState(ePS_Block);
    if (pressed(kCmdInventory) && m_pGUIInventory && !IsDead()) {
        m_pGUIInventory->Activate();
        return;
    }
    if (input->GetDigitalInput(&m_InputUser, kCmdAim, eCaptureNewest) && AimStateStartValidate() == 0) {
        m_dwFlags |= kAimRequest;
        AddState(ePS_Aim);
        m_dwFlags &= ~kAimRequest;
    }
    CheckForSpecialAttacks();
    if (pressed(kCmdAttack)) {
        if (IsInState(ePS_Attack)) {
            if (CanCombo()) SetContinueCombo(true);
        } else if (m_Inventory.GetNextOf(0, kMeleeWeaponClass) != -1) {
            AddState(ePS_Attack);
        }
    }
    if (input->GetAnalogInput(&m_InputUser, kCmdCast, eCaptureMax) > 0.1f) {
        if (m_iSpellTemplate != -1) {
            AddState(ePS_Casting);
        } else if (m_Inventory.GetNextOf(0, kRangedWeaponClass) != -1) {
            m_dwFlags |= kAimRequest;
            AddState(ePS_RangesAttack);
            m_dwFlags &= ~kAimRequest;
        }
    }
    // The fly camera is the game camera's; pausing for it waits for that mode.
    (void)kCmdFlyCamera;
}

void Player::CheckForSpecialAttacks() {
    const float T = ParamFloat(PlayerDef::SpecialAttackTimer, kPlayerDefault.specialAttackTimer);
    const float A = ParamFloat(PlayerDef::SpecialAttackTapMaxAngle, kPlayerDefault.specialAttackTapMaxAngle) *
                    3.14159265f / 360.0f;
    if (!s_bSpecialAttackStarted) {
        s_bSpecialAttackStarted = true;
        s_rTimer = T;
        vPrevDir = VECTOR2D();
    }
    if (s_rTimer >= 0.0f) s_rTimer -= g_GameState.GetTimeStep();
    if (m_eSpecialAttack != eSA_TapTapForward) {
        const VECTOR2D c = g_pjsMove.GetNormalizedVector();
        const float p = g_pjsMove.GetPrevAmplitude() * g_pjsMove.GetPrevNormalizedVector().Dot(c);
        if (g_pjsMove.GetAmplitude() > 0.4f && p < 0.4f) {
            if (m_eSpecialAttack == eSA_TapForward) {
                const float dot = c.Dot(vPrevDir);
                if (1.0f - A <= dot && dot <= 1.0f) {
                    m_eSpecialAttack = eSA_TapTapForward;
                    s_rTimer = T;
                }
            } else {
                const VECTOR3D d = g_pjsMove.GetRelativeDirection(GetCameraReferenceAxis());
                const float dot = d.Dot(GetFacing());
                if (1.0f - A <= dot && dot <= 1.0f) {
                    m_eSpecialAttack = eSA_TapForward;
                    s_rTimer = T;
                }
                vPrevDir = c;
            }
        }
    }
    if (s_rTimer <= 0.0f) {
        m_eSpecialAttack = eSA_None;
        vPrevDir = VECTOR2D();
    }
}
