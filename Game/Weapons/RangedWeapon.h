// RangedWeapon: the item a character shoots with (bows, slings). A shot is the spawning of two
// object generators at a launch frame: the effect generator along the weapon, and the missile
// generator along the aimed and spread frame, whose objects are the missiles. Around that it
// shows a dummy projectile in the holder's hand before the shot, keeps the tracer rhythm, plays
// its own animations and ejects spent ammunition. Ammunition counts live in the inventory.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"

class RangedWeapon : public Item {
public:
    using Def = RangedWeaponDef;
    static constexpr int kMsgFire = 102;
    static constexpr int kMsgAmmoEject = 103;

    explicit RangedWeapon(Object* object);
    ~RangedWeapon() override;

    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int AddToInventory(Object* character) override;
    int ProcessEquipped(Object* character) override;
    int ProcessStowed(Object* character) override;

    int GetProjectileTemplate() const;
    int GetAmmoTemplate() const;
    int GetMaxAmmo() const { return ParamInt(Def::MaxAmmo, 6); }
    int GetSecondWeaponTemplate() const { return ParamInt(Def::SecondWeapon, -1); }
    float GetRefireTimeout() const { return ParamFloat(Def::RefireRate, 0.0f); }
    int PlayEmptyAmmoSound(int unused = 0);
    int SetToIdle();

    void SpawnProjectileAndAttachToCharacter(Object* character, int channel);
    void KillSpawnedAttachedProjectile(Object* character, int channel);
    int StartFire(Object* target, VECTOR3D* aimPoint, float velocityScale, bool firstPersonCone,
                  float coneScale);
    int Fire(Param_Message* message);
    int StartReload();
    int Reload(Param_Message* message);

    Object* GetHeldDummy() { return m_olHeldDummy.GetObject(); }
    int GetDummyChannel() const { return m_iDummyChannel; }
    int GetTracerCountdown() const { return m_iTracerCountdown; }

    static bool Is(const Object* object);
    static RangedWeapon* Get(const Object* object);

    static const MessageMap s_msgmap[];

private:
    // Plays an animation parameter on a channel of the weapon's own actor; nothing without one.
    void PlayOwn(int animParam, int channel);
    // The held dummy, destroyed when the owner still carries it on the dummy channel.
    void DestroyHeldDummy(bool moveWeaponOntoIt);

    int m_bFirstPersonCone = 0;
    int m_iDummyChannel = 0;
    int m_iTracerCountdown = -1;
    float m_fVelocityScale = 1.0f;
    float m_fConeScale = 0.0f;
    VECTOR3D m_vAimPoint;
    ObjectLink m_olFireTarget;
    ObjectLink m_olHeldDummy;
};
