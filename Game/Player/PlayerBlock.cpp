// The Block state: the guard rises once the blend into a block animation is over and stays up
// while the block command is held; a blocked hit knocks the hero back from the attacker in a
// slide that slows to a stop.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Core/GameState.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr int kCmdBlock = 1062;

}  // namespace

int Player::FirstMeleeWeaponTemplate() const {
    int sword = -1, quantity = 0;
    m_Inventory.GetItemInfo(m_Inventory.GetNextOf(0, kMeleeWeaponClass), sword, quantity);
    return sword;
}

int Player::BlockStateStartValidate() {
    return m_olWeapon.GetObject() || FirstMeleeWeaponTemplate() != -1 ? 0 : -6;
}

ObjectTemplate* Player::BlockProperties() {
    if (ObjectTemplate* props = GetWeaponProperties()) return props;
    // A sword that could not be drawn still guards with its properties' animations.
    return m_olWeapon.GetObject() ? nullptr : GetWeaponProperties(FirstMeleeWeaponTemplate());
}

int Player::BlockStateStart() {
    if (!m_olWeapon.GetObject()) {
        const int sword = FirstMeleeWeaponTemplate();
        if (sword == -1) {
            RemoveState(ePS_Block, false);
            return 0;
        }
        EquipWeapon(sword);
    }
    // Without weapon properties there is no block animation to choose: the state ends as with an
    // empty list.
    ObjectTemplate* props = BlockProperties();
    int count = 0;
    int* anims = props ? props->GetParams().List(PlayerWeaponPropertiesDef::BlockAnim, &count) : nullptr;
    m_idBlockAnim = anims && count > 0 && g_pAnimdb
                        ? g_pAnimdb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(anims), count, -1, -1)
                        : DataUnitID(0);
    if (m_idBlockAnim == 0) RemoveState(ePS_Block, false);
    return 0;
}

float Player::BlockKnockSpeed(float distance, float duration, float elapsed) {
    if (duration <= 0.0f) return 0.0f;
    // The speed falls as 1 / (t + 0.5) to 0 at the end; its integral over the duration is the
    // distance: ln(T + 0.5) - ln 0.5 - T / (T + 0.5), positive for every T above 0.
    const double t = duration;
    const double k = distance / (std::log(t + 0.5) - std::log(0.5) - t / (t + 0.5));
    return static_cast<float>(k * (1.0 / (elapsed + 0.5) - 1.0 / (t + 0.5)));
}

int Player::BlockStateUpdate() {
    // Waiting here without properties would hold the guard (and refuse Move) for good.
    ObjectTemplate* props = BlockProperties();
    if (!props) {
        RemoveState(ePS_Block, false);
        return 0;
    }
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor || actor->GetAnimID(0) != m_idBlockAnim)
        ChangeToAnim(m_idBlockAnim, 0,
                     props->GetParams().Float(PlayerWeaponPropertiesDef::BlockTransitionTime, 0.2f), -1.0f,
                     1.0f, false);
    const NodeController* channel = actor ? actor->GetNodeController(0) : nullptr;
    if (!(m_dwFlags & kBlocking) && !(channel && (channel->m_dwFlags & NodeController::kInTransition)))
        m_dwFlags |= kBlocking;
    const float dt = g_GameState.GetTimeStep();
    if (m_rBlockKnockElapsed >= 0.0f) {
        if (Object* attacker = m_olHitReactSource.GetObject()) {
            VECTOR3D away = m_pEngineObject->GetPosition() - attacker->GetPosition();
            const float speed =
                BlockKnockSpeed(m_rBlockKnockDistance, m_rBlockKnockTime, m_rBlockKnockElapsed);
            if (away.Mag2() > 0.0f && speed != 0.0f) {
                away.Normalize();
                m_pEngineObject->GetFrameDirty().position += away * (speed * dt);
            }
        }
        m_rBlockKnockElapsed += dt;
        if (m_rBlockKnockElapsed > m_rBlockKnockTime) m_rBlockKnockElapsed = -1.0f;
    }
    if (!g_pDeviceManager || !g_pDeviceManager->GetDigitalInput(&m_InputUser, kCmdBlock, eCaptureNewest)) {
        RemoveState(ePS_Block, false);
    } else {
        FollowRootMotionOverTheGround();
    }
    return 0;
}

int Player::BlockStateEnd() {
    m_rBlockKnockElapsed = -1.0f;
    m_dwFlags &= ~kBlocking;
    return 0;
}
