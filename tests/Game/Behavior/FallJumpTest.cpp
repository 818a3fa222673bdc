// Falls, jumps, scurrying and ceiling-floor changes over the demo's own ground: a fall that lands
// and gives the tree back, a jump without a take-off clip, one cut short, one loaded in the air,
// the scurry's pauses and its saved home, and a transition without a launch clip.
#include <gtest/gtest.h>

#include "Game/Behavior/Locomotion/CeilingFloorTransitionBehavior.h"
#include "Game/Behavior/Locomotion/JumpBehavior.h"
#include "Game/Behavior/Locomotion/ScurryBehavior.h"
#include "LocomotionTestSupport.h"
#include "Shared/DataResource.h"

namespace locotest {
namespace {
namespace falljumptest_cpp {

// South-west end of the demo's graph: open, level ground.
const VECTOR3D kOpenGround(8192.0f, 0.0f, 6144.0f);

using FallJumpTest = DemoGroundTest;

TEST_F(FallJumpTest, AFallLandsOnTheGroundAndGivesTheTreeBack) {
    const int fall = TemplateRow(FallBehaviorDef::kClassId, {});
    Npc* npc = MakeNpc(NpcRow(false, {{NPCDef::FallBehavior, fall}}), kOpenGround + VECTOR3D(0, 8000, 0));
    const float ground = Ground(kOpenGround);
    ASSERT_GT(ground, -1e8f);
    // Its detect pass finds no ground within reach and starts the fall root.
    GroundFrame();
    ASSERT_NE(Manager(npc).GetRoot(), nullptr);
    EXPECT_STREQ(Manager(npc).GetRoot()->GetString(), "Fall");
    EXPECT_TRUE(npc->GetMovementSystem().IsFalling());
    int frames = 0;
    while (frames < 300 && Manager(npc).GetRoot() && Manager(npc).GetPushedRoot()) {
        GroundFrame();
        ++frames;
    }
    EXPECT_LT(frames, 300);
    EXPECT_STREQ(Manager(npc).GetRoot()->GetString(), "RootIdle") << "the previous tree is back";
    EXPECT_FALSE(npc->GetMovementSystem().IsFalling());
    EXPECT_NEAR(npc->GetEngineObject()->GetPosition().y, ground, 420.0f);
    EXPECT_TRUE(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain);
}

TEST_F(FallJumpTest, AJumpWithoutATakeOffLaunchesAtOnceAndLands) {
    const int jump =
        TemplateRow(JumpBehaviorDef::kClassId, {{JumpBehaviorDef::InAirAnim, int(animtest::Id(kFly))},
                                                {JumpBehaviorDef::LandAnim, int(animtest::Id(kLand))},
                                                {JumpBehaviorDef::FWVelocity, F(2.0f)},
                                                {JumpBehaviorDef::UpVelocity, F(4.0f)}});
    Npc* npc = MakeNpc(NpcRow(false), kOpenGround + VECTOR3D(0, Ground(kOpenGround), 0));
    GroundFrame();
    const VECTOR3D start = npc->GetEngineObject()->GetPosition();
    Manager(npc).PushRootBehavior();
    Manager(npc).ChangeRootBehaviorFromTemplate(jump, nullptr, nullptr);
    auto* j = dynamic_cast<JumpBehavior*>(Manager(npc).GetRoot());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->GetPhase(), JumpBehavior::kInAir);
    EXPECT_TRUE(j->HaveChild(Id::kSimpleFall)) << "falling from the launch on";
    EXPECT_NEAR(npc->GetMovementSystem().GetVelocity().y, 4.0f * 2048.0f, 1.0f);
    EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunAlways);
    float highest = start.y;
    bool landed = false;
    for (int i = 0; i < 300 && Manager(npc).GetRoot() == j; ++i) {
        GroundFrame();
        highest = std::max(highest, npc->GetEngineObject()->GetPosition().y);
        if (Manager(npc).GetRoot() == j && j->GetPhase() == JumpBehavior::kLanding) landed = true;
    }
    EXPECT_TRUE(landed);
    EXPECT_GT(highest, start.y + 1000.0f);
    EXPECT_NE(Manager(npc).GetRoot(), j) << "popped after the landing clip";
    EXPECT_LT(npc->GetEngineObject()->GetPosition().z, start.z - 1000.0f) << "carried forward, along -z";
    EXPECT_FALSE(npc->GetMovementSystem().IsFalling());
    EXPECT_NE(npc->GetEngineObject()->RunState(), Object::kRunAlways) << "its holds given back";
}

TEST_F(FallJumpTest, AJumpCutShortOrLoadedInTheAirLeavesNoHoldOrFallBehind) {
    const int jump =
        TemplateRow(JumpBehaviorDef::kClassId, {{JumpBehaviorDef::TakeOffAnim, int(animtest::Id(kLaunch))}});
    Npc* npc = MakeNpc(NpcRow(false), kOpenGround + VECTOR3D(0, Ground(kOpenGround), 0));
    GroundFrame();
    const unsigned int runState = npc->GetEngineObject()->RunState();
    // Cut short while taking off: no falling state, no hold left.
    Manager(npc).PushRootBehavior();
    Manager(npc).ChangeRootBehaviorFromTemplate(jump, nullptr, nullptr);
    EXPECT_TRUE(npc->GetMovementSystem().IsFalling());
    Manager(npc).PopRootBehavior();
    EXPECT_FALSE(npc->GetMovementSystem().IsFalling());
    EXPECT_EQ(npc->GetEngineObject()->RunState(), runState);
    // A record of phase 1 comes back in the air, falling, with its holds; its end gives them back.
    std::vector<unsigned char> buffer(16);
    DataResource out(eDataResourceWrite, 0, buffer.data(), 16, false);
    out.Write(int(JumpBehavior::kInAir));
    auto* loaded = new JumpBehavior(Id::kJump, kWholeBody, &Manager(npc));
    loaded->SetTemplate(jump);
    Behavior* root = Manager(npc).GetRoot();
    root->ClearChildren();
    root->AddChildBehavior(loaded, nullptr);
    loaded->ClearChildren();
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    EXPECT_EQ(loaded->Load(npc->GetEngineObject(), &in), 1);
    EXPECT_EQ(loaded->GetPhase(), JumpBehavior::kInAir);
    EXPECT_TRUE(loaded->HaveChild(Id::kSimpleFall));
    EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunAlways);
    root->ClearChildren();
    EXPECT_EQ(npc->GetEngineObject()->RunState(), runState);
}

TEST_F(FallJumpTest, ScurryPausesItsDrawnNumberOfTimesAndKeepsItsHomeAcrossASave) {
    using SD = ScurryBehaviorDef;
    const struct {
        int minPlays, maxPlays, expect;
    } cases[] = {{3, 3, 3}, {2, 1, 2}};  // a maximum below the minimum counts as the minimum
    for (const auto& c : cases) {
        const int scurry = TemplateRow(SD::kClassId,
                                       {{SD::ScurryMinTime, F(0.2f)},
                                        {SD::ScurryMaxTime, F(0.2f)},
                                        {SD::ScurryMinPlays, c.minPlays},
                                        {SD::ScurryMaxPlays, c.maxPlays},
                                        {SD::ConstrainOuterRadius, F(4.0f)}},
                                       {{SD::ScurryAnimation, {int(animtest::Id(kLand))}}});
        Npc* npc = MakeNpc(NpcRow(false), kOpenGround + VECTOR3D(0, Ground(kOpenGround), 0));
        Manager(npc).ChangeRootBehaviorFromTemplate(scurry, nullptr, nullptr);
        auto* s = dynamic_cast<ScurryBehavior*>(Manager(npc).GetRoot());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetPlaysLeft(), c.expect);
        EXPECT_TRUE(s->HaveChild(Id::kConstrainSteer));
        EXPECT_TRUE(s->HaveChild(Id::kWanderSteer));
        int plays = 0;
        bool wasPlaying = false;
        for (int i = 0; i < 200 && plays < c.expect + 1; ++i) {
            GroundFrame();
            const bool playing = s->HaveChild(Id::kPlayAnim);
            if (playing && !wasPlaying) ++plays;
            wasPlaying = playing;
            if (!playing && plays == c.expect) break;
        }
        EXPECT_EQ(plays, c.expect);
        // Saved and loaded after it wandered, home is where it started.
        const VECTOR3D home = s->GetHome();
        std::vector<unsigned char> buffer(64);
        DataResource out(eDataResourceWrite, 0, buffer.data(), 64, false);
        EXPECT_EQ(s->Save(&out), 1);
        npc->GetEngineObject()->SetPosition(npc->GetEngineObject()->GetPosition() + VECTOR3D(3000, 0, 0));
        auto* again = new ScurryBehavior(Id::kScurry, kWholeBody, &Manager(npc));
        again->SetTemplate(scurry);
        Behavior* root = Manager(npc).GetRoot();
        root->AddChildBehavior(again, nullptr);
        again->ClearChildren();
        DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
        again->Load(npc->GetEngineObject(), &in);
        EXPECT_FLOAT_EQ(again->GetHome().x, home.x);
        EXPECT_FLOAT_EQ(again->GetHome().z, home.z);
        Manager(npc).ClearBehaviors();
    }
}

TEST_F(FallJumpTest, ATransitionWithoutALaunchClipMovesByTheBoxAndFlies) {
    const int tr = TemplateRow(CeilingFloorTransitionBehaviorDef::kClassId, {});
    const int refused = TemplateRow(CeilingFloorTransitionBehaviorDef::kClassId,
                                    {{CeilingFloorTransitionBehaviorDef::FloorToCeilingSpeed, F(0.0f)}});
    Npc* npc = MakeNpc(NpcRow(false), kOpenGround + VECTOR3D(0, Ground(kOpenGround), 0));
    npc->SetCeilingWalking(true);
    const VECTOR3D before = npc->GetEngineObject()->GetPosition();
    const float drop = npc->GetEngineObject()->GetWorldSpaceBoundingBox().edge[1].y;
    CeilingFloorTransitionBehavior* t = nullptr;
    // Down from the ceiling.
    Harness* down = Drive(npc, [&](Harness& hh) {
        CeilingFloorTransitionInit init;
        init.m_fToCeiling = 0;
        auto* b = new CeilingFloorTransitionBehavior(Id::kCeilingFloorTransition, kWholeBody, &Manager(npc));
        b->SetTemplate(tr);
        hh.AddChildBehavior(b, &init);
        t = b;
    });
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(npc->GetEngineObject()->GetPosition().y, before.y - drop, 1.0f);
    EXPECT_TRUE(t->IsLaunched());
    EXPECT_TRUE(t->HaveChild(Id::kSimpleFall));
    EXPECT_FALSE(npc->IsCeilingWalking());
    EXPECT_EQ(npc->GetMovementSystem().GetVelocity().y, 0.0f) << "down: no upward speed, gravity does it";
    EXPECT_TRUE(npc->GetNpcFlags() & Npc::kTransitioningToFloor);
    down->ClearChildren();
    EXPECT_FALSE(npc->GetNpcFlags() & Npc::kTransitioningToFloor);
    // Up with no speed would fly for good: refused.
    Harness* up = Drive(npc, [&](Harness& hh) {
        CeilingFloorTransitionInit init;
        init.m_fToCeiling = 1;
        auto* b = new CeilingFloorTransitionBehavior(Id::kCeilingFloorTransition, kWholeBody, &Manager(npc));
        b->SetTemplate(refused);
        hh.AddChildBehavior(b, &init);
    });
    EXPECT_EQ(up->Count(Id::kCeilingFloorTransition, Behavior::kFailed), 1);
}

}  // namespace falljumptest_cpp
}  // namespace
}  // namespace locotest
