// DamageInfo: the one record every hit is described by. The dealer builds it on its stack with the
// defaults, fills what it knows and hands it to the target's ProcessDamage, which returns the damage
// it really took (0.0 or less: the hit did nothing visible). A character copies it into a DamageMsg
// it sends itself, from which its damage history and hit reaction are driven.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectLink.h"

// The kinds of damage; the designers' texts are "Unspecified,Projectile,Melee,Explosive,Mechanism,Fire".
enum EDamageSource : int32_t {
    eDamageUnspecified = 0,
    eDamageProjectile = 1,
    eDamageMelee = 2,
    eDamageExplosive = 3,
    eDamageMechanism = 4,
    eDamageFire = 5,
};

// Message numbers of the damage path.
enum : unsigned int {
    kMsgDamage = 0x2001,         // DamageMsg, a character to itself
    kMsgAttackBlocked = 0x2004,  // a blocking victim to the attacker
    kMsgMeleeStruck = 0x2005,    // a melee weapon to each damageable object it struck
};

struct DamageInfo {
    int32_t m_bCanBeBlocked = 0;
    float m_fBlockPushDist = 0.0f;  // world units a blocking victim is pushed back
    float m_fBlockPushTime = 0.0f;  // seconds over which the push happens
    float m_fDamage = 0.0f;         // health points; every dealer sets it
    float m_fStunTime = 0.0f;       // 0: no stun
    float m_fHitReactStrength = 0.0f;
    int32_t m_iHitSphere = -1;  // struck sphere of the victim's character, -1 unknown
    ObjectLink m_Attacker;      // who answers for the hit (wielder, shooter, spawner)
    ObjectLink m_Damager;       // what carried it (weapon, missile, stream, mechanism)
    VECTOR3D m_vHitPoint = VECTOR3D::vZero;
    VECTOR3D m_vImpactDir = VECTOR3D::vZero;  // not normalised
    EDamageSource m_eSource = eDamageUnspecified;
    int32_t m_iSpecialHitReact = -1;  // template index of a "Special Hit Reaction", -1 none

    Object* GetAttacker() { return m_Attacker.GetObject(); }
    Object* GetDamager() { return m_Damager.GetObject(); }
};

// The damage message: the header, then a full copy of the record.
struct DamageMsg : GameMessage {
    DamageMsg() : GameMessage(kMsgDamage, nullptr) {}
    explicit DamageMsg(const DamageInfo& info) : GameMessage(kMsgDamage, nullptr), m_Info(info) {}
    DamageInfo m_Info;
};

// Sends the copy of `info` from its attacker (none when the link is empty) to `victim`, with the
// message's own size and flags 1.
int SendDamageMsg(Object* victim, DamageInfo& info);
