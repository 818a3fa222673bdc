// HostilityBehavior: the alert state of a hostile NPC. It listens while calm, starts a target
// chooser half a second after it starts and again shortly after each fight, says one of its
// detection lines when a fight begins, and tells its parent when the NPC engages and calms down.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

struct HostilityInit : BehaviorInit {
    ObjectLink detectionOrigin;  // whose position enemies are measured from
    VECTOR3D investigatePoint;   // zero: none
};

// What the calm child hears at its start: where the NPC stands and a point to look into at once.
struct ListenInit : BehaviorInit {
    VECTOR3D home;
    VECTOR3D investigatePoint;  // zero: none
};

class HostilityBehavior : public Behavior {
public:
    using Def = HostilityBehaviorDef;
    enum EState : unsigned int {
        kSoundPlayed = 1,
        kCalmChild = 2,
        kListenerAlerted = 4,
        kFighting = 8,
    };

    HostilityBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "Hostility"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;

    unsigned int GetState() const { return m_dwState; }
    float GetRestartCountdown() const { return m_rRestart; }
    Object* GetDetectionOrigin() { return m_olOrigin.GetObject(); }
    const VECTOR3D& GetHome() const { return m_vHome; }

private:
    void AddCalmChild(const VECTOR3D& investigatePoint);

    ObjectLink m_olOrigin;
    VECTOR3D m_vHome;
    float m_rRestart = -1.0f;
    unsigned int m_dwState = 0;
};
