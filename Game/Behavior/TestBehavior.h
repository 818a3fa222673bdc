// TestBehavior: a root for trying the locomotion out: the NPC first changes between floor and
// ceiling, then runs back and forth between its start and a point 19 level units along world x.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/Behavior/Behavior.h"

class TestBehavior : public Behavior {
public:
    static constexpr float kTripLength = 38912.0f;
    static constexpr float kArrival = 2048.0f;

    using Behavior::Behavior;
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    const char* GetString() const override { return "Test"; }
    int Save(DataResource*) override { return 1; }
    int Load(Object*, DataResource*) override {
        Start();
        return 1;
    }

    const VECTOR3D& GetHome() const { return m_vHome; }
    bool GoesAway() const { return m_fGoAway != 0; }

private:
    VECTOR3D m_vHome;
    int m_fGoAway = 0;
};
