// The hero's ranged attack: the bow taken in hand (by its retrieve clip or at once), the fire clip,
// the pressure of the fire button, and the shot on the clip's Fire event, at the locked target
// while aiming or at the aim point. Each shot spends one of the bow's arrows from the inventory.
#include "Engine/Anim/Actor.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/Player.h"
#include "Game/Weapons/RangedWeapon.h"

namespace {

constexpr int kCmdFire = 1054;

bool IsRangedWeapon(const Object* weapon) {
    const ObjectTemplate* row = weapon ? g_Templatedb(weapon->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == Player::kRangedWeaponClass;
}

void Print(const char* text) {
    if (g_pDebug && g_pDebug->GetOutput()) g_pDebug->GetOutput()->Print("%s", text);
}

}  // namespace

int Player::RangeAttackStateStart() {
    const int at = m_Inventory.GetNextOf(0, kRangedWeaponClass);
    int weaponTemplate = -1, quantity = 0;
    if (at != -1) m_Inventory.GetItemInfo(at, weaponTemplate, quantity);
    if (weaponTemplate == -1) return -6;
    ObjectTemplate* props = GetWeaponProperties(weaponTemplate);
    int anim = 0;
    if (props) {
        ParamClass& p = props->GetParams();
        anim = p.Int(IsInState(ePS_Freelook) ? PlayerWeaponPropertiesDef::FireAnimFP
                                             : PlayerWeaponPropertiesDef::FireAnim,
                     0);
        if (!IsRangedWeapon(m_olWeapon.GetObject())) {
            const ObjectTemplate* row = g_Templatedb(weaponTemplate);
            if (row && row->GetModelId() != DataUnitID()) {
                // The retrieve clip's Equip event takes the bow out; the shot waits for the next press.
                m_eWeaponToEquip = static_cast<int>(kRangedWeaponClass);
                anim = p.Int(PlayerWeaponPropertiesDef::RetrieveWpnAnim, 0);
                if (anim == 0) {
                    Print("Player is missing retrieve ranged weapon animation!");
                    return -6;
                }
            } else if (!EquipWeapon(weaponTemplate)) {
                Print("Player was unable to equip ranged weapon!");
                return -6;
            }
        }
        ChangeToAnimBlended(static_cast<DataUnitID>(anim), 1.0f, DataUnitID(), 0.0f, 0, -1.0f, 0.0f, 1.0f,
                            false);
    }
    m_rFirePressure = 0.0f;
    return 0;
}

int Player::RangeAttackStateUpdate() {
    if (g_pDeviceManager) {
        const float v = g_pDeviceManager->GetAnalogInput(&m_InputUser, kCmdFire, eCaptureMax);
        if (v > m_rFirePressure) m_rFirePressure = v;
    }
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor || actor->IsAnimDone(0)) {
        if (!m_olWeapon.GetObject() && g_pDebug && g_pDebug->GetOutput())
            g_pDebug->GetOutput()->Error(
                "No weapons equipped, but we are in RangettackStateUpdate!!! Not Good!\n");
        RemoveState(ePS_RangesAttack, false);
    }
    return 0;
}

int Player::RangeAttackStateEnd() {
    ChangeToAnim(GetReadyAnim(), 0, 0.1f, -1.0f, 1.0f, false);
    return 0;
}

int Player::FireRangedWeapon() {
    Object* weapon = m_olWeapon.GetObject();
    if (!IsRangedWeapon(weapon)) return 0;
    // A bow without its game object has nothing to shoot with.
    RangedWeapon* bow = RangedWeapon::Get(weapon);
    if (!bow) return 0;
    const int ammo = bow->GetAmmoTemplate();
    if (ammo != -1) {
        if (m_Inventory.GetItemQuantity(ammo) < 1) {
            bow->PlayEmptyAmmoSound();
            return 0;
        }
        m_Inventory.Remove(ammo, 1);
    }
    Object* target = m_olTarget.GetObject();
    if (IsInState(ePS_Aim) && target && !IsInState(ePS_Freelook)) {
        bow->StartFire(target, nullptr, m_rFirePressure, false, 1.0f);
        return 0;
    }
    VECTOR3D aim = IsInState(ePS_Freelook) ? GetReticuleAim() : GetAimedStateTargetPos();
    bow->StartFire(nullptr, &aim, m_rFirePressure, true, 1.0f);
    return 0;
}
