// WeaponGlow: makes a weapon glow while enemies of the listed kinds are near: a glow effect, a
// light and a looping sound on its owner, brighter the closer the nearest one. When none is near
// any more the glow fades out over its fade time and then goes.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class WeaponGlow : public QFLObject {
public:
    using Def = WeaponGlowDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit WeaponGlow(Object* object) : QFLObject(object) {}
    ~WeaponGlow() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    Object* GetGlow() { return m_olGlow.GetObject(); }
    Object* GetLight() { return m_olLight.GetObject(); }
    Object* GetOwner() { return m_olOwner.GetObject(); }
    float GetFadeTimer() const { return m_fFadeTimer; }
    int GetSound() const { return m_iSound; }
    // The squared distance from the owner to the nearest living enemy that counts.
    float NearestEnemy2(const VECTOR3D& from) const;

private:
    void StartGlow(Object* owner);
    void Apply(float alpha);

    ObjectLink m_olGlow;
    ObjectLink m_olLight;
    ObjectLink m_olOwner;
    float m_fFadeTimer = 0.0f;
    int m_iSound = 0;
};
