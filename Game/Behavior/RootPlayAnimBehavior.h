// RootPlayAnimBehavior: plays the designer's list of animations, at random or in order, a given
// number of times or for a given time, one PlayAnim child at a time. A root behaviour, and the
// animation a waypoint plays on arrival.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class RootPlayAnimBehavior : public Behavior {
public:
    using Def = RootPlayAnimBehaviorDef;

    RootPlayAnimBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    void Start() override;
    void Update() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "RootPlayAnim"; }

    int GetPlayed() const { return m_iPlayed; }
    float GetLifetime() const { return m_rLifetime; }

private:
    int m_iPlayed = 0;
    float m_rLifetime = 0.0f;
    int m_fStartNext = 0;
};
