// WeaponEffect: the base of the effects a weapon spawns to decorate itself while it is held or
// swung (its ice, its trail). It keeps the weapon it belongs to and is saved with it.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"

class WeaponEffect : public QFLObject {
public:
    explicit WeaponEffect(Object* object) : QFLObject(object) {}
    ~WeaponEffect() override { m_olWeapon.ReleaseObject(); }
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    // Restored as its weapon is when that is a melee weapon, else with the level.
    int RestoreMethod() const override;

    Object* GetWeapon() { return m_olWeapon.GetObject(); }
    void ReleaseWeapon() { m_olWeapon.ReleaseObject(); }

protected:
    ObjectLink m_olWeapon;
};
