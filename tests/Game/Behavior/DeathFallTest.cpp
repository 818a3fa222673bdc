// An NPC killed in the air over the demo's ground: its body falls and lands before the NPC shuts
// down; killed on the ground it does not fall; killed where no ground lies below, its fall ends
// after a bounded time and it shuts down all the same.
#include <gtest/gtest.h>

#include "Game/Behavior/DeathBehavior.h"
#include "LocomotionTestSupport.h"

namespace locotest {
namespace {
namespace deathfalltest_cpp {

// South-west end of the demo's graph: open, level ground.
const VECTOR3D kOpenGround(8192.0f, 0.0f, 6144.0f);

class DeathFallTest : public DemoGroundTest {
protected:
    void SetUp() override {
        DemoGroundTest::SetUp();
        m_iDeathRow = TemplateRow(DeathBehaviorDef::kClassId, {},
                                  {{DeathBehaviorDef::DeathAnim, {int(animtest::Id(kLand))}}});
    }
    // The NPC dies where it is; returns the frames until it is shut down (-1: not within `most`).
    int Die(Npc* npc, int most) {
        DeathInit init;
        init.anim = animtest::Id(kLand);
        Manager(npc).ChangeRootBehaviorFromTemplate(m_iDeathRow, &init, nullptr);
        for (int frame = 0; frame < most; ++frame) {
            if (npc->IsShutdown()) return frame;
            GroundFrame();
        }
        return npc->IsShutdown() ? most : -1;
    }
    static bool Falls(Npc* npc) {
        Behavior* root = Manager(npc).GetRoot();
        return root && root->HaveChild(NpcBehaviorManager::kSimpleFall);
    }

    int m_iDeathRow = -1;
};

TEST_F(DeathFallTest, KilledInTheAirTheBodyLandsBeforeTheNpcShutsDown) {
    const float ground = Ground(kOpenGround);
    ASSERT_GT(ground, -1e8f);
    Npc* npc = MakeNpc(NpcRow(false), kOpenGround + VECTOR3D(0, ground + 8000.0f, 0));
    GroundFrame();
    DeathInit init;
    init.anim = animtest::Id(kLand);
    Manager(npc).ChangeRootBehaviorFromTemplate(m_iDeathRow, &init, nullptr);
    ASSERT_STREQ(Manager(npc).GetRoot()->GetString(), "Death");
    EXPECT_TRUE(Falls(npc));
    EXPECT_TRUE(npc->GetMovementSystem().IsFalling());
    int frames = 0;
    while (frames < 300 && !npc->IsShutdown()) {
        GroundFrame();
        ++frames;
    }
    EXPECT_LT(frames, 300);
    EXPECT_TRUE(npc->IsShutdown());
    EXPECT_NEAR(npc->GetEngineObject()->GetPosition().y, ground, 420.0f) << "on the ground, not in the air";
    EXPECT_FALSE(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain)
        << "a dead body keeps the ground constraint off";
}

TEST_F(DeathFallTest, KilledOnTheGroundItDoesNotFall) {
    Npc* npc = MakeNpc(NpcRow(false), kOpenGround + VECTOR3D(0, Ground(kOpenGround), 0));
    GroundFrame();
    DeathInit init;
    init.anim = animtest::Id(kLand);
    Manager(npc).ChangeRootBehaviorFromTemplate(m_iDeathRow, &init, nullptr);
    EXPECT_FALSE(Falls(npc));
    EXPECT_FALSE(npc->GetMovementSystem().IsFalling());
    const int frames = Die(npc, 100);
    EXPECT_GE(frames, 0);
}

TEST_F(DeathFallTest, WithNoGroundBelowTheFallEndsAndTheNpcShutsDown) {
    const VECTOR3D off(-400000.0f, 0.0f, -400000.0f);
    ASSERT_LT(Ground(off), -1e8f) << "nothing below";
    Npc* npc = MakeNpc(NpcRow(false), off);
    GroundFrame();
    DeathInit init;
    init.anim = animtest::Id(kLand);
    Manager(npc).ChangeRootBehaviorFromTemplate(m_iDeathRow, &init, nullptr);
    ASSERT_TRUE(Falls(npc));
    int frames = 0;
    while (frames < 400 && !npc->IsShutdown()) {
        GroundFrame();
        ++frames;
    }
    // Five seconds of falling, then the held death pose.
    EXPECT_GT(frames, 140);
    EXPECT_LT(frames, 400);
    EXPECT_TRUE(npc->IsShutdown());
    EXPECT_FALSE(npc->GetMovementSystem().IsFalling());
    const float y = npc->GetEngineObject()->GetPosition().y;
    for (int i = 0; i < 30; ++i) GroundFrame();
    EXPECT_EQ(npc->GetEngineObject()->GetPosition().y, y) << "it falls no further";
}

}  // namespace deathfalltest_cpp
}  // namespace
}  // namespace locotest
