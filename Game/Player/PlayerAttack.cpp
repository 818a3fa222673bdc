// The Attack state: the attack chain of the melee weapon in hand with its combo window, the two
// special attacks of forward taps, and the draw-and-attack while the sword is still put away. The
// animations' events arm and disarm the weapon and open and close the combo window.
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Animation.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Character/NpcShared.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/Weapons/MeleeWeapon.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

using Props = PlayerWeaponPropertiesDef;

constexpr unsigned int kMsgAttackStarting = 0x200b;
constexpr unsigned int kMsgArm = 100;
constexpr float kDegToRad = 0.017453292f;

// The 20-byte record of an attack starting: the attacker's link and the attack's template index.
struct AttackStartingMsg : GameMessage {
    AttackStartingMsg() : GameMessage(kMsgAttackStarting, nullptr) {}
    ObjectLink attacker;
    uint16_t pad = 0;
    int32_t attack = -1;
};
static_assert(sizeof(AttackStartingMsg) == 20);

// The 20-byte query whether an NPC lies on the ground: the sub-code at byte 12, the NPC's answer
// (non-zero when lying) at byte 16.
constexpr unsigned int kMsgNotice = 0x2008;
constexpr int kNoticeOnGround = 2;
struct OnGroundQuery : GameMessage {
    OnGroundQuery() : GameMessage(kMsgNotice, nullptr) {}
    int32_t subCode = kNoticeOnGround;
    int32_t answer = 0;
};
static_assert(sizeof(OnGroundQuery) == 20);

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

// The lunge runs up to the Arm event, so that the blow lands at the attack's reach; a victim
// closer than the reach gives a negative speed (the hero steps back). A victim straight above or
// below, less than a unit away across the ground, has no direction to lunge in.
const ObjectTemplate* Player::ChooseProneAttack(ObjectTemplate* props, Object* target) {
    NpcShared* npc = NpcShared::Get(target);
    const DamageableQFLObject* body = DamageableQFLObject::Get(target);
    if (!npc || !body) return nullptr;
    OnGroundQuery query;
    g_Message.Message(m_pEngineObject, target, &query, sizeof query, 7);
    if (query.answer == 0) return nullptr;
    VECTOR3D d = body->GetTargetPosition() - m_pEngineObject->GetWorldSpaceBSphere().center;
    d.y = 0.0f;
    const float dist = d.Mag();
    if (dist < 1.0f) return nullptr;
    const VECTOR3D dir = d * (1.0f / dist);
    const VECTOR3D facing = -m_pEngineObject->GetFrame().NAxis(2);
    if (facing.Dot(dir) <= -0.4f) return nullptr;
    const float range = target->GetParams().Float(NPCDef::ProneAttackDist, -1.0f) * 2048.0f;
    const int count = ListCount(props, Props::ProneAttacks);
    ObjectTemplate* attack = ListEntry(props, Props::ProneAttacks, std::rand() % count);
    if (!attack) return nullptr;
    ParamClass& p = attack->GetParams();
    const float reach = p.Float(AttackDef::Reach, 0.0f) * 2048.0f;
    if (!(range > 0.0f && dist - reach < range)) return nullptr;
    m_dwFlags |= kProneAttack;
    m_vLungeDir = dir;
    float armTime = 0.0f;
    Animation* anim = g_pAnimdb->GetAnimFromId(AnimOf(attack, AttackDef::AttackAnim));
    if (anim) armTime = anim->GetAnimationMessageTime(kMsgArm);
    m_rLungeTime = armTime * p.Float(AttackDef::AttackAnimSpeed, 1.0f);
    m_rLungeSpeed = m_rLungeTime > 0.0f ? (dist - reach) / m_rLungeTime : 0.0f;
    npc->PrepareForProneAttack(true);
    m_olTarget.SetObject(target);
    m_olProneVictim.SetObject(target);
    const float angle = p.Float(AttackDef::AttackAngle, 0.0f);
    if (angle != 0.0f) m_vLungeDir.Rotate(angle * kDegToRad, m_pEngineObject->GetFrame().NAxis(1));
    if (anim) anim->Release(0);
    return attack;
}

void Player::UpdateLunge() {
    Object* victim = m_olProneVictim.GetObject();
    Actor* actor = m_pEngineObject->GetActor();
    if (ContinueCombo() || !(m_dwFlags & kProneAttack) || !victim || !actor) return;
    actor->StripRootNodeTranslationAll(true);
    if (actor->GetAnimTime(0) > m_rLungeTime) return;
    m_pEngineObject->GetFrameDirty().position += m_vLungeDir * (m_rLungeSpeed * g_GameState.GetTimeStep());
    RotateToDir(m_vLungeDir,
                ParamFloat(PlayerDef::AimStateRotationSpeed, kPlayerDefault.aimStateRotationSpeed));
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
    } else {
        if (ListCount(props, Props::ProneAttacks) > 0) {
            if (!IsInState(ePS_Aim)) {
                target = FindNearestTarget(
                    ParamFloat(PlayerDef::MeleeAutoTargetDist, kPlayerDefault.meleeAutoTargetDist));
                m_olTarget.SetObject(target);
            }
            SetTarget(target);
            attack = ChooseProneAttack(props, target);
        }
        if (!attack) {
            if (m_eSpecialAttack == eSA_TapForward)
                attack = props->GetParams().Template(Props::TapForwardAttack);
            else if (m_eSpecialAttack == eSA_TapTapForward)
                attack = props->GetParams().Template(Props::TapTapForwardAttack);
            else
                attack = ListEntry(props, Props::AttackChain, 0);
        }
    }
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
    UpdateLunge();
    if (ContinueCombo()) {
        const int j = GetTransitionAnimIndex(playing);
        if (j != -1) {
            m_dwFlags &= ~(kCanCombo | kContinueCombo);
            return ComboAttackUpdate(j + 1, nullptr);
        }
    }
    if (!IsInState(ePS_Aim) && m_pCurrentAttack &&
        const_cast<ObjectTemplate*>(m_pCurrentAttack)->GetParams().Int(AttackDef::AutoTarget, 1) == 1)
        FaceNearestTarget(ParamFloat(PlayerDef::MeleeAutoTargetDist, kPlayerDefault.meleeAutoTargetDist),
                          ParamFloat(PlayerDef::AimStateRotationSpeed, kPlayerDefault.aimStateRotationSpeed));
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
    if (m_dwFlags & kProneAttack)
        if (NpcShared* victim = NpcShared::Get(m_olProneVictim.GetObject()))
            victim->PrepareForProneAttack(false);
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
    // The prone victim was taken out of collisions for the lunge, which ends here: the blade
    // must still reach it.
    weapon->SetProneVictim((m_dwFlags & kProneAttack) ? m_olProneVictim.GetObject() : nullptr);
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
