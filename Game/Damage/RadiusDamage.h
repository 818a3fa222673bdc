// RadiusDamage: a one-shot blast spawned at a point (usually from a missile's explosion list). In
// its Initialize it hurts every damageable object within its radius once, more near the centre,
// spawns its damage effect for each, and destroys itself; it never runs and is never saved.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class RadiusDamage : public QFLObject {
public:
    using Def = RadiusDamageDef;

    explicit RadiusDamage(Object* object);
    ~RadiusDamage() override;
    int Initialize(const ObjInitParams* params) override;

    // The share of the full blast an object `distance` world units from the centre takes, from 1
    // at the centre down to 0 at the radius (level units); negative when it lies at or beyond it.
    static float Falloff(float distance, float radiusLu);
    // The element count the collision sweep is asked for, so that it reaches the whole radius.
    static int SweepCells(float radiusLu);
};
