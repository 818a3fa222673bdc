// MeleeWeapon: the item a character swings (swords, clubs). Equipping binds it to its wielder,
// stowing takes its object out of the world. Between Arm and Disarm (a swing) each detect pass
// sweeps the weapon's leaf bounding spheres from where they stood at the previous pass to where
// they stand now and strikes every object crossed, each at most once a swing.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"
#include "Shared/Dynarray.h"

class ObjectTemplate;

class MeleeWeapon : public Item {
public:
    using Def = MeleeWeaponDef;

    struct LeafSphere {
        VECTOR3D centre;
        float radius;
    };

    explicit MeleeWeapon(Object* object) : Item(object) {}
    ~MeleeWeapon() override;

    int Detect() override;
    int Load(DataResource* resource) override;
    int ProcessDropped() override;
    int ProcessEquipped(Object* wielder) override;
    int ProcessStowed(Object*) override;

    void Arm();
    void Disarm();
    bool IsArmed() const { return m_bArmed != 0; }
    // A victim lying prone is out of the world's collisions: the armed sweep lets this one in,
    // until the next Disarm.
    void SetProneVictim(Object* victim) { m_olProneVictim.SetObject(victim); }
    Object* GetProneVictim() { return m_olProneVictim.GetObject(); }
    void SetAttackTemplate(const ObjectTemplate* attack) { m_pAttack = attack; }
    const ObjectTemplate* GetAttackTemplate() const { return m_pAttack; }
    float GetDamage() const;
    int GetSecondWeaponTemplate() const;
    int GetNumHits() { return m_daHitList.Count(); }
    Object* GetHit(int i) { return m_daHitList[i].GetObject(); }

    // The armed pass: gathers the leaf spheres and, from the second pass of a swing on, sweeps them.
    void MeleeWeaponDetect();
    // The sound, noise and effects of a blade meeting an object; scenery gets them too. -9 when
    // the weapon has no effect of its own.
    int SpawnDamageEffects(Object* struck, float radius, const VECTOR3D& start, const VECTOR3D& delta);
    // The struck surface's material effect and sound: -6 without a loaded model, materials or a
    // texture in the struck slot, -13 when no material answers for the texture.
    int SpawnMaterialPropEffect(Object* struck, float radius, const VECTOR3D* start, const VECTOR3D* delta);

    static bool Is(const Object* object);
    static MeleeWeapon* Get(const Object* object);

    static int s_idShowArmingCheat;
    static int s_idShowDetectingCheat;

private:
    // Appends the weapon's leaf spheres in world space to `out`; false when there is nothing to
    // sweep this pass (model not loaded, no spheres).
    bool CollectLeafSpheres(DynamicArray<LeafSphere, 4>& out);
    void Sweep(const DynamicArray<LeafSphere, 4>& leaves);
    void StrikeObject(Object* struck, const VECTOR3D& exitPoint, float radius, const VECTOR3D& start,
                      const VECTOR3D& delta);
    void ShowArming(bool armed);

    DynamicArray<ObjectLink, 4> m_daHitList;
    DynamicArray<LeafSphere, 4> m_daPrevSpheres;
    int m_bArmed = 0;
    const ObjectTemplate* m_pAttack = nullptr;
    ObjectLink m_olTracer;
    ObjectLink m_olProneVictim;
};
