// BouncingObject: a missile that bounces off what it hits instead of exploding. Each impact
// reflects its velocity about the surface with damping from its own parameters and the surface's
// material, plays a soft or hard bounce sound that quietens with every bounce, and adds tumbling.
// It comes to rest when too slow (optionally upright, optionally exploding), and its life ends in
// an explosion or a fade.
#pragma once

#include "Game/Weapons/Missile.h"

class BouncingObject : public Missile {
public:
    using Def = BouncingObjectDef;

    explicit BouncingObject(Object* object) : Missile(object) {}

    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    // One bounce; the explosion itself is Missile::Explode.
    int Explode(Param_Collide* collision, const VECTOR3D* point) override;

    int GetBounceCount() const { return m_iBounceCount; }
    float GetFade() const { return m_fFade; }
    // The handle of the last bounce sound played, 0 when none played.
    int GetLastBounceSound() const { return m_hLastBounceSound; }

    static bool Is(const Object* object);
    static BouncingObject* Get(const Object* object);

private:
    // Turns the resting object's chosen axis to the world's up.
    void OrientAtRest();

    int m_iBounceCount = 0;
    float m_fFade = 0.0f;
    int m_hLastBounceSound = 0;
};
