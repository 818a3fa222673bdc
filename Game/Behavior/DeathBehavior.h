// DeathBehavior: the root of a dying NPC. It plays the death animation once and holds its last
// frame, throws out the NPC's death items (at once, or at the animation's item event), lets a body
// killed in the air fall to the ground, and when the animation and the fall are over destroys the
// tree and shuts the NPC down for good.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataTypes.h"

class DeathBehavior : public Behavior {
public:
    using Def = DeathBehaviorDef;
    // The animation event that throws the death items.
    static constexpr unsigned int kMsgDeathItems = 151;

    DeathBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    void Start() override { Start(nullptr); }
    void Update() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void End() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "Death"; }

    void SpawnDeathItems(const VECTOR3D& position, const VECTOR3D& dropSpot);
    DataUnitID GetAnim() const { return m_idAnim; }
    bool ItemsSpawned() const { return m_fItemsSpawned != 0; }

private:
    int m_fItemsSpawned = 0;
    VECTOR3D m_vStartPosition;
    DataUnitID m_idAnim = 0;
    // Read from a saved game: the animation is not played again, so the items not thrown yet go
    // before the shut-down.
    int m_fResumed = 0;
    // How long the body of an NPC killed in the air has fallen (not saved: a loaded fall starts
    // its time again).
    float m_rFallTime = 0.0f;
    // Removes the fall child, the body on the ground or given up on.
    void EndFall();
};
