// Breakable: scenery that takes hits like a character (crates, barrels, doors made to be smashed).
// When its health runs out it spawns its destruction generator (debris and effects, aligned with
// the blow on request) and its item generator (loot), tells the objects it links to and goes.
#pragma once

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Breakable : public DamageableQFLObject {
public:
    using Def = BreakableDef;

    explicit Breakable(Object* object);
    ~Breakable() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;
    // Always 0.0, even for the blow that breaks it: a breakable shows no hit effects.
    float ProcessDamage(DamageInfo& info) override;
    virtual int BlowUp(VECTOR3D* direction, Object* destroyer);

    void SetDesiredDetectState();
    int SpawnDestructionGen(VECTOR3D* direction, Object* destroyer);
    int SpawnItemGen();
    int Destroy(Param_Message* message);

    // Where the destruction generator goes: the breakable's frame with unit axes, turned to look
    // along `direction` (its third axis against it) when one of some length is given.
    static SimpleFrame AlignedFrame(const SimpleFrame& frame, const VECTOR3D* direction);

private:
    static const MessageMap s_msgmap[];
};
