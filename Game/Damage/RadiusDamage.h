// RadiusDamage: a one-shot blast spawned at a point (usually from a missile's explosion list). In
// its Initialize it hurts every damageable object within its radius once, more near the centre,
// spawns its damage effect for each, and destroys itself; it never runs and is never saved.
#pragma once

#include "Engine/Collide/Collision.h"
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
    // Everything of the victims' object types the collision sweep finds around the blast on the
    // layer: the candidates Falloff then sorts by distance.
    static void SweepForVictims(Object* blast, float radiusLu, int layer, CollideList& list);
};
