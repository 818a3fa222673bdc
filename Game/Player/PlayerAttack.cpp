// The Attack state: the attack chain of the melee weapon in hand with its combo window, the two
// special attacks of forward taps, and the draw-and-attack while the sword is still put away. The
// animations' events arm and disarm the weapon and open and close the combo window.
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/Weapons/MeleeWeapon.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

using Props = PlayerWeaponPropertiesDef;

constexpr unsigned int kMsgAttackStarting = 0x200b;

// The 20-byte record of an attack starting: the attacker's link and the attack's template index.
struct AttackStartingMsg : GameMessage {
    AttackStartingMsg() : GameMessage(kMsgAttackStarting, nullptr) {}
    ObjectLink attacker;
    uint16_t pad = 0;
    int32_t attack = -1;
};
static_assert(sizeof(AttackStartingMsg) == 20);

ObjectTemplate* ListEntry(ObjectTemplate* props, int param, int index) {
    if (!props || index < 0) return nullptr;
    int count = 0;
    const int* list = props->GetParams().List(param, &count);
    if (!list || index >= count) return nullptr;
    return g_Templatedb(list[index]);
}

int ListCount(ObjectTemplate* props, int param) {
    int count = 0;
    if (props) props->GetParams().List(param, &count);
    return count;
}

DataUnitID AnimOf(const ObjectTemplate* attack, int param) {
    return attack ? static_cast<DataUnitID>(const_cast<ObjectTemplate*>(attack)->GetParams().Int(param, 0))
                  : DataUnitID(0);
}

// The attack's speed: AttackAnimSpeed, give or take AttackAnimPerturbation.
float AttackSpeed(const ObjectTemplate* attack) {
    ParamClass& p = const_cast<ObjectTemplate*>(attack)->GetParams();
    const float speed = p.Float(AttackDef::AttackAnimSpeed, 1.0f);
    const float d = p.Float(AttackDef::AttackAnimPerturbation, 0.0f);
    const float u = static_cast<float>(std::rand() / (RAND_MAX + 1.0));
    return speed + u * (2.0f * d) - d;
}

}  // namespace

void Player::TellAttackStarting(Object* target, const ObjectTemplate* attack) {
    if (!target || !attack) return;
    AttackStartingMsg m;
    m.attacker.SetObject(m_pEngineObject);
    m.attack = g_Templatedb.GetIndexFromId(attack->GetTemplateId());
    g_Message.Message(m_pEngineObject, target, &m, sizeof m, 7);
}

void Player::PlayAttack(const ObjectTemplate* attack) {
    ChangeToAnim(AnimOf(attack, AttackDef::AttackAnim), 0, -1.0f, -1.0f, AttackSpeed(attack), false);
    FollowRootMotionOverTheGround();
}

int Player::AttackStateStart() {
    ObjectTemplate* props = nullptr;
    for (int at = m_Inventory.GetNextOf(0, kMeleeWeaponClass); at != -1;
         at = m_Inventory.GetNextOf(at + 1, kMeleeWeaponClass)) {
        int sword = -1, quantity = 0;
        m_Inventory.GetItemInfo(at, sword, quantity);
        if (sword == -1) break;
        props = GetWeaponProperties(sword);
        if (props) break;
    }
    if (!props) {
        RemoveState(ePS_Attack, false);
        return 0;
    }
    Object* target = m_olTarget.GetObject();
    Object* weapon = m_olWeapon.GetObject();
    const ObjectTemplate* attack = nullptr;
    if (!MeleeWeapon::Is(weapon)) {
        m_eWeaponToEquip = static_cast<int>(kMeleeWeaponClass);
        attack = props->GetParams().Template(Props::DrawAttack);
    } else if (m_eSpecialAttack == eSA_TapForward) {
        attack = props->GetParams().Template(Props::TapForwardAttack);
    } else if (m_eSpecialAttack == eSA_TapTapForward) {
        attack = props->GetParams().Template(Props::TapTapForwardAttack);
    } else {
        attack = ListEntry(props, Props::AttackChain, 0);
    }
    // Prone attacks wait for characters that answer whether they lie on the ground.
    if (!attack && m_eSpecialAttack != eSA_None) attack = ListEntry(props, Props::AttackChain, 0);
    if (!attack) {
        RemoveState(ePS_Attack, false);
        return -9;
    }
    m_pCurrentAttack = attack;
    TellAttackStarting(target, attack);
    if (AnimOf(attack, AttackDef::AttackAnim) == 0) {
        RemoveState(ePS_Attack, false);
        return -9;
    }
    PlayAttack(attack);
    return 0;
}

int Player::ComboAttackUpdate(int index, ObjectTemplate* props) {
    if (!props) props = GetWeaponProperties();
    if (!props) return -9;
    const ObjectTemplate* attack = ListEntry(props, Props::AttackChain, index);
    if (!attack || AnimOf(attack, AttackDef::AttackAnim) == 0) return -9;
    m_pCurrentAttack = attack;
    PlayAttack(attack);
    TellAttackStarting(m_olTarget.GetObject(), attack);
    return 0;
}

int Player::GetTransitionAnimIndex(DataUnitID anim) const {
    ObjectTemplate* props = GetWeaponProperties();
    const int count = ListCount(props, Props::AttackChain);
    for (int i = 0; i < count; ++i) {
        const ObjectTemplate* attack = ListEntry(props, Props::AttackChain, i);
        if (attack && AnimOf(attack, AttackDef::TransitionAnim) == anim) return i;
    }
    return -1;
}

int Player::AttackStateUpdate() {
    if (!m_olWeapon.GetObject()) return 0;
    Actor* actor = m_pEngineObject->GetActor();
    const DataUnitID playing = actor ? actor->GetAnimID(0) : DataUnitID(0);
    if (playing != 0 && GetTransitionAnimIndex(playing) != -1 && g_pjsMove.GetAmplitude() > 0.5f) {
        RemoveState(ePS_Attack, false);
        return 0;
    }
    if (!m_olWeapon.GetObject()) {
        g_pDebug->GetOutput()->Error("No weapons equipped, but we are in AttackStateUpdate!!! Not Good!\n");
        RemoveState(ePS_Attack, false);
        return 0;
    }
    if (IsInState(ePS_Aim)) {
        if (Object* target = m_olTarget.GetObject()) {
            VECTOR3D d = target->GetPosition() - m_pEngineObject->GetPosition();
            d.y = 0.0f;
            if (d.Mag2() > 0.0f) {
                d.Normalize();
                RotateToDir(
                    d, ParamFloat(PlayerDef::AimStateRotationSpeed, kPlayerDefault.aimStateRotationSpeed));
            }
        }
    }
    if (!actor || actor->IsAnimDone(0)) {
        ObjectTemplate* props = GetWeaponProperties();
        if (!props) {
            RemoveState(ePS_Attack, false);
            return -9;
        }
        const int count = ListCount(props, Props::AttackChain);
        for (int i = 0; i < count; ++i) {
            const ObjectTemplate* attack = ListEntry(props, Props::AttackChain, i);
            if (!attack || AnimOf(attack, AttackDef::AttackAnim) != playing) continue;
            if (ContinueCombo()) {
                m_dwFlags &= ~(kCanCombo | kContinueCombo);
                if (i + 1 < count) return ComboAttackUpdate(i + 1, props);
            }
            // No request, or one after the last of the chain (dropped): the recovery follows.
            const DataUnitID transition = AnimOf(attack, AttackDef::TransitionAnim);
            if (transition != 0) {
                ChangeToAnim(transition, 0, -1.0f, -1.0f, 1.0f, false);
                return 0;
            }
        }
        RemoveState(ePS_Attack, false);
        return 0;
    }
    if (ContinueCombo()) {
        const int j = GetTransitionAnimIndex(playing);
        if (j != -1) {
            m_dwFlags &= ~(kCanCombo | kContinueCombo);
            return ComboAttackUpdate(j + 1, nullptr);
        }
    }
    // Facing the nearest enemy comes with targeting.
    return 0;
}

void Player::DisarmWeapon(const Object* weapon) {
    if (MeleeWeapon* w = MeleeWeapon::Get(weapon)) {
        w->SetAttackTemplate(nullptr);
        w->Disarm();
    }
}

int Player::AttackStateEnd() {
    DisarmWeapon(m_olWeapon.GetObject());
    for (int i = 0; i < m_daUnarmedWeapons.Count(); ++i) DisarmWeapon(m_daUnarmedWeapons[i].GetObject());
    m_rAimTimer = 0.0f;
    m_pCurrentAttack = nullptr;
    if (Actor* actor = m_pEngineObject->GetActor()) actor->StripRootNodeTranslationAll(false);
    m_dwFlags &= ~kProneAttack;
    return 0;
}

MeleeWeapon* Player::WeaponOnChannel(Param_Message* message, int* result) {
    const AnimEventMessage* m = FromAnimEvent(message);
    if (!m) {
        *result = -6;
        return nullptr;
    }
    Actor* actor = m_pEngineObject->GetActor();
    MeleeWeapon* weapon = MeleeWeapon::Get(actor ? actor->GetAttachedObjectByNode(m->node) : nullptr);
    *result = weapon ? 0 : -9;
    return weapon;
}

int Player::ReceiveArmMsg(Param_Message* message) {
    if (!IsInState(ePS_Attack)) return 0;
    int result = 0;
    MeleeWeapon* weapon = WeaponOnChannel(message, &result);
    if (!weapon) return result;
    weapon->SetAttackTemplate(m_pCurrentAttack);
    weapon->Arm();
    return 0;
}

int Player::ReceiveDisarmMsg(Param_Message* message) {
    int result = 0;
    MeleeWeapon* weapon = WeaponOnChannel(message, &result);
    if (!weapon) return result;
    weapon->SetAttackTemplate(nullptr);
    weapon->Disarm();
    return 0;
}

int Player::ReceiveAllowComboMsg(Param_Message*) {
    m_dwFlags |= kCanCombo;
    return 0;
}

int Player::ReceiveDisallowComboMsg(Param_Message*) {
    m_dwFlags &= ~kCanCombo;
    return 0;
}
