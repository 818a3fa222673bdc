// The Grab Ledge state: the hero hangs from an edge the ledge analyzer found, shimmies along it
// with the stick (the analyzer carrying it onto connected edges), climbs up onto it or lets go
// into a fall. The animations' root motion moves the hero and the analyzer pins it to the edge.
#include <limits>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kHoistDelay = 0.3f;
constexpr float kStick = 0.8f;
constexpr float kTiny = std::numeric_limits<float>::min();
constexpr int kCmdForward = 1015, kCmdBack = 1016, kCmdLeft = 1021, kCmdRight = 1022, kCmdJump = 1055;

}  // namespace

int Player::GrabLedgeStateStart() {
    const DataUnitID hang(static_cast<uint32_t>(ParamInt(PlayerDef::HangAnim, 0)));
    if (hang == 0) {
        g_pDebug->GetOutput()->Error("Player has no ledge hang animation!\n");
        // A hero that cannot hang is not left hanging: the state is not kept.
        RemoveState(ePS_GrabLedge, false);
        return -6;
    }
    ChangeToAnim(hang, 0, 0.0f, -1.0f, 1.0f, false);
    if (m_pCollider) m_pCollider->ClearPolySoup();
    m_rGrabLedgeTimer = kHoistDelay;
    if (SubjectCamera* camera =
            SubjectCamera::Get(g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr))
        camera->EnableAutoFreeMoveBehindTarget(true);
    if (Actor* actor = m_pEngineObject->GetActor()) actor->EnableRootNodeFrameTranslationAll(true);
    SetConstraint(false);
    if (m_pModelWalk) m_pModelWalk->EndWalk();
    return 0;
}

int Player::GrabLedgeStateUpdate() {
    SetConstraint(false);
    Actor* actor = m_pEngineObject->GetActor();
    const DataUnitID a = actor ? actor->GetAnimID(0) : DataUnitID(0);
    auto param = [this](int index) { return DataUnitID(static_cast<uint32_t>(ParamInt(index, 0))); };
    const DataUnitID hoist = param(PlayerDef::HoistAnim);
    if (a != 0 && a == hoist) {
        if (actor->IsAnimDone(0)) RemoveState(ePS_GrabLedge, false);
        return 0;
    }
    const DataUnitID left = param(PlayerDef::ShimmyLAnim), right = param(PlayerDef::ShimmyRAnim);
    const int dir = a != 0 && a == left ? -1 : (a != 0 && a == right ? 1 : 0);

    g_pLand->PreMove(m_pEngineObject);
    bool held = false;
    if (m_vCollisionCorrection.Mag2() < kTiny)
        held = m_LedgeAnalyzer.AdjustPositionToMatchLedge(m_pEngineObject, m_pEngineObject->GetFrameDirty(),
                                                          -1.0f);
    if (!held && dir != 0) m_iShimmyDirection = dir;
    g_pLand->PostMove(m_pEngineObject);

    InputDeviceManager* input = g_pDeviceManager;
    const float v = input ? input->GetAnalogAxis(&m_InputUser, kCmdBack, kCmdForward, eCaptureMax) : 0.0f;
    const bool jump = input && input->GetTapCount(&m_InputUser, kCmdJump, true) != 0;
    if (v < -kStick || jump || !m_LedgeAnalyzer.GetActiveLedgeObject() ||
        m_LedgeAnalyzer.GetActiveEdge() == -1) {
        RemoveState(ePS_GrabLedge, false);
        AddState(ePS_Fall);
        return 0;
    }
    if (v > kStick && m_rGrabLedgeTimer < 0.0f && m_LedgeAnalyzer.IsCurrentLedgeHoistable() && hoist != 0) {
        ChangeToAnim(hoist, 0, 0.0f, -1.0f, 1.0f, false);
        return 0;
    }
    const float l = input ? input->GetAnalogAxis(&m_InputUser, kCmdLeft, kCmdRight, eCaptureMax) : 0.0f;
    DataUnitID anim = param(PlayerDef::HangAnim);
    bool strip = false;
    if (l < -kStick) {
        if (m_iShimmyDirection == -1) {
            strip = true;
        } else {
            m_iShimmyDirection = 0;
            anim = left;
        }
    } else if (l > kStick) {
        if (m_iShimmyDirection == 1) {
            strip = true;
        } else {
            m_iShimmyDirection = 0;
            anim = right;
        }
    }
    ChangeToAnim(anim, 0, -1.0f, -1.0f, 1.0f, false);
    if (actor) actor->StripRootNodeTranslationAll(strip);
    m_rGrabLedgeTimer -= g_GameState.GetTimeStep();
    return 0;
}

int Player::GrabLedgeStateEnd() {
    if (SubjectCamera* camera =
            SubjectCamera::Get(g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr))
        camera->EnableAutoFreeMoveBehindTarget(false);
    if (Actor* actor = m_pEngineObject->GetActor()) actor->StripRootNodeTranslationAll(false);
    return 0;
}
