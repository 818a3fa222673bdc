// ColliderObject: the game side of a walking object's invisible collision proxy. It remembers its
// owner and passes every collision it receives on to the owner, so what the proxy touches is
// handled as if the owner had touched it.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class ColliderObject : public QFLObject {
public:
    static constexpr unsigned int kClassId = ColliderDef::kClassId;
    using Def = ColliderDef;

    explicit ColliderObject(Object* object) : QFLObject(object) {}
    ~ColliderObject() override { m_Owner.ReleaseObject(); }
    int Initialize(const ObjInitParams* params) override;
    int ReceiveCollision(Param_Collide* collision) override;
    int RestoreMethod() const override { return kRestoreLeaveOut; }

    // The owner, or null; a link whose object is gone reads as null.
    Object* GetOwner() { return m_Owner.GetObject(); }

private:
    ObjectLink m_Owner;
};

// Sets up the collision service's collide filter for the game, once per run (the engine's game
// state remembers it): every definition tested by default but those of the system, debug,
// powerup, special-effect, damage-effect and light-source types; detectors and invisible statics
// are found while hidden.
void InitCollideFilter();
