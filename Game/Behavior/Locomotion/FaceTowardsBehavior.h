// FaceTowardsBehavior: turns the NPC's body about the vertical towards an object or a point and
// reports 1 once it faces it within one degree, or keeps facing it without reporting.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"

struct FaceTowardsInit : BehaviorInit {
    ObjectLink m_olTarget;  // empty: face the point
    VECTOR3D m_vTarget;
    int m_fKeepFacing = 0;  // never report, keep facing
};

class FaceTowardsBehavior : public Behavior {
public:
    static constexpr float kFacingTolerance = 0.01745329f;

    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "FaceTowards"; }

    const VECTOR3D& GetTarget() const { return m_vTarget; }

private:
    ObjectLink m_olTarget;
    VECTOR3D m_vTarget;
    int m_fKeepFacing = 0;
};
