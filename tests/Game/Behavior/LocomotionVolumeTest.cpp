// Thirty NPCs crossing a field of crates back and forth for five minutes of game time: each one
// keeps reaching its goals and none fails. Here the NPCs have no colliders, so steering alone keeps
// crates and other NPCs off, to the extent measured here; CrowdCollisionTest holds bodies apart and
// out of crates with the collision systems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "LocomotionTestSupport.h"
#include "support/Volume.h"

namespace locotest {
namespace {
namespace locomotionvolumetest_cpp {

TEST_F(LocomotionTest, ThirtyNpcsCrossAFieldOfCratesForFiveMinutes) {
    std::srand(65);
    constexpr int kNpcs = 30, kFrames = testsupport::VolumeTurns(5 * 60 * 30);
    constexpr float kWest = -30000.0f, kEast = 30000.0f, kCrate = 1200.0f;
    const int crateRow = Row(StaticObjectDef::kClassId, {1});
    std::vector<Object*> crates;
    ObstacleAvoidanceBehavior::ForgetCandidates();
    for (int i = 0; i < 12; ++i) {
        crates.push_back(Place(
            crateRow, VECTOR3D(-8000.0f + 4000.0f * float(i % 4), 0, -12000.0f + 8000.0f * float(i / 4)),
            kCrate, kCrate));
        ObstacleAvoidanceBehavior::AddCandidate(crates.back());
    }
    const int row = NpcRow(false);
    struct Walker {
        Npc* npc;
        Harness* harness;
        bool east;
        int arrivals = 0, failures = 0;
    };
    std::vector<Walker> walkers;
    for (int i = 0; i < kNpcs; ++i) {
        const bool east = i % 2 == 0;
        const VECTOR3D at(east ? kWest : kEast, 0, -30000.0f + 2000.0f * float(i));
        Npc* npc = MakeNpc(row, at, 1800.0f);
        walkers.push_back({npc, nullptr, east});
    }
    // A MoveTo across the field, to a point on the far side level with the start.
    auto send = [&](Walker& w) {
        const VECTOR3D p = w.npc->GetEngineObject()->GetPosition();
        const VECTOR3D to(w.east ? kEast : kWest, 0, p.z);
        w.harness = Drive(w.npc, [to](Harness& h) {
            MoveToInit init;
            init.m_vPosition = to;
            init.m_rArrivalRadius = 2048.0f;
            h.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
        });
    };
    for (Walker& w : walkers) send(w);
    const float radius = Npc::GetColliderRadius(walkers[0].npc->GetEngineObject());
    float closest = 1e9f, intoCrate = 1e9f;
    for (int frame = 0; frame < kFrames; ++frame) {
        Frame();
        for (Walker& w : walkers) {
            if (w.harness->Count(Id::kMoveTo, Behavior::kFailed)) ++w.failures;
            if (w.harness->Count(Id::kMoveTo, Behavior::kFinished) ||
                w.harness->Count(Id::kMoveTo, Behavior::kFailed)) {
                ++w.arrivals;
                w.east = !w.east;
                send(w);
            }
        }
        if (frame % 10) continue;
        for (size_t i = 0; i < walkers.size(); ++i) {
            const VECTOR3D a = walkers[i].npc->GetEngineObject()->GetPosition();
            for (size_t j = i + 1; j < walkers.size(); ++j) {
                const VECTOR3D d = walkers[j].npc->GetEngineObject()->GetPosition() - a;
                closest = std::min(closest, std::sqrt(d.x * d.x + d.z * d.z));
            }
            for (Object* c : crates) {
                const VECTOR3D d = c->GetPosition() - a;
                intoCrate = std::min(intoCrate, std::max(std::fabs(d.x), std::fabs(d.z)));
            }
        }
    }
    int fewest = kFrames;
    for (const Walker& w : walkers) {
        EXPECT_EQ(w.failures, 0);
        fewest = std::min(fewest, w.arrivals);
    }
    // 60000 wu at up to 4 lu/s is about 7.5 s a crossing: every one gets across again and again.
    EXPECT_GE(fewest, 10 / testsupport::kVolumeDivisor);
    // Pushed off the crates' centres and each other's, though not clear of them.
    EXPECT_GT(intoCrate, 0.25f * kCrate);
    EXPECT_GT(closest, 0.05f * radius);
    RecordProperty("closest", std::to_string(closest));
    RecordProperty("intoCrate", std::to_string(intoCrate));
}

}  // namespace locomotionvolumetest_cpp
}  // namespace
}  // namespace locotest
