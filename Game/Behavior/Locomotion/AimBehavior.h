// AimBehavior: aims a ranged attack: turns the body to the target with a FaceTowards child and
// bends a set of bones up or down through a rotation its caller owns; reports 1 with the aimed
// point once body and pitch are on target, 2 while the target lies outside the aimable pitch.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Shared/Dynarray.h"

class Actor;
class RotMat;

struct AimInit : BehaviorInit {
    DynamicArrayND<int, 0> m_daChannels;  // the bones that take the pitch; -1 entries are skipped
    int m_iNumBones = 1;                  // each bone takes the pitch divided by this
    float m_rMinPitch = 0.0f;             // the applied pitch stays within these (radians)
    float m_rMaxPitch = 0.0f;
    float m_rMinTargetPitch = 0.0f;  // the target pitch the NPC can aim at
    float m_rMaxTargetPitch = 0.0f;
    float m_rStartPitch = 0.0f;  // applied at the start; the base the target pitch is measured from
    int m_iAimNode = -1;         // the channel whose node the aim starts from (-1: the view position)
    RotMat* m_pAimMatrix = nullptr;
    ObjectLink m_olTarget;
    VECTOR3D m_vTarget;
};

struct AimRetVal : BehaviorRetVal {
    VECTOR3D m_vTarget;
};

class AimBehavior : public Behavior {
public:
    static constexpr float kOnTarget = 0.01f;

    using Behavior::Behavior;
    void Start(BehaviorInit* init) override;
    void Update() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int Save(DataResource*) override { return 0; }
    int Load(Object*, DataResource*) override { return 0; }
    const char* GetString() const override { return "Aim"; }

    void UpdateTargetPosition();
    VECTOR3D GetTargetAimVecNorm();
    // The skeleton node of one of the actor's channels: -1 without a character, for -1 or for a
    // channel the character lacks. Channel numbers are not node numbers.
    static int NodeOfChannel(const Actor* actor, int channel);

    float GetPitch() const { return m_rPitch; }
    float GetStartYaw() const { return m_rStartYaw; }
    const VECTOR3D& GetTarget() const { return m_vTarget; }

private:
    float YawToTarget();

    DynamicArrayND<int, 0> m_daChannels;
    int m_iNumBones = 1;
    float m_rMinPitch = 0.0f;
    float m_rMaxPitch = 0.0f;
    float m_rMinTargetPitch = 0.0f;
    float m_rMaxTargetPitch = 0.0f;
    float m_rPitch = 0.0f;
    float m_rBasePitch = 0.0f;
    int m_iAimNode = -1;
    ObjectLink m_olTarget;
    VECTOR3D m_vTarget;
    float m_rStartYaw = 0.0f;
    RotMat* m_pAimMatrix = nullptr;
};
