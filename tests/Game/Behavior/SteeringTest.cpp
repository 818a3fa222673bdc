// The steering behaviours' accelerations against their formulas: arrive, flanking, constrain,
// wander, separation, character and obstacle avoidance, with the edge cases that decide whether a
// push is queued at all; and the aim's pitch settling on the target.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Math/RotMat.h"
#include "Game/Behavior/Locomotion/AimBehavior.h"
#include "Game/Behavior/Locomotion/ArriveSteerBehavior.h"
#include "Game/Behavior/Locomotion/AvoidanceSteerInit.h"
#include "Game/Behavior/Locomotion/ConstrainSteerBehavior.h"
#include "Game/Behavior/Locomotion/FlankingSteerBehavior.h"
#include "Game/Behavior/Locomotion/WanderSteerBehavior.h"
#include "LocomotionTestSupport.h"

namespace locotest {
namespace {
namespace steeringtest_cpp {

// The one acceleration a steering child queues on its update, weight 1.
VECTOR3D Queued(Npc* npc, Behavior* b) {
    MovementSystem& m = npc->GetMovementSystem();
    m.Stop();
    b->Update();
    const VECTOR3D sum = m.SumAccelerations();
    m.Stop();
    return sum;
}

class SteeringTest : public LocomotionTest {
protected:
    Behavior* Add(Npc* npc, int id, BehaviorInit* init) {
        Behavior* added = nullptr;
        Drive(npc, [&](Harness& h) {
            h.AddChildBehavior(id, kWholeBody, init);
            added = h.Child(id);
        });
        return added;
    }
};

TEST_F(SteeringTest, ArriveAsksForTheChangeToTheCruisingVelocityInOneFrame) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    npc->GetAnimationManager().Initialize(animtest::Id(kReady), animtest::Id(kWalk), animtest::Id(kRun));
    const struct {
        float x, slowing;
        int state;
        float speed;
    } cases[] = {{20000, 1024, eMS_Running, kRunSpeed},
                 {20000, 0, eMS_Walking, kWalkSpeed},
                 {3000, 6000, eMS_Running, kRunSpeed * 0.5f},
                 {3000, 0, eMS_Running, kRunSpeed}};
    for (const auto& c : cases) {
        ArriveSteerInit init;
        init.m_rWeight = 1.0f;
        init.m_vPosition = VECTOR3D(c.x, 0, 0);
        init.m_rSlowingDistance = c.slowing;
        init.m_eMoveState = c.state;
        Behavior* arrive = Add(npc, Id::kArriveSteer, &init);
        const VECTOR3D a = Queued(npc, arrive);
        EXPECT_NEAR(a.x, c.speed * g_GameState.GetFrameRate(), 0.5f) << c.x << " " << c.slowing;
        EXPECT_FLOAT_EQ(a.z, 0.0f);
    }
    // Within the radius: the report, and a stop only when asked.
    for (int stop : {0, 1}) {
        ArriveSteerInit init;
        init.m_vPosition = VECTOR3D(100, 0, 0);
        init.m_fStopOnArrival = stop;
        npc->GetMovementSystem().SetVelocity(VECTOR3D(50, 0, 0));
        Harness* h = nullptr;
        h = Drive(npc, [&](Harness& hh) { hh.AddChildBehavior(Id::kArriveSteer, kWholeBody, &init); });
        h->Child(Id::kArriveSteer)->Update();
        EXPECT_EQ(h->Count(Id::kArriveSteer, Behavior::kFinished), 1);
        EXPECT_EQ(npc->GetMovementSystem().GetVelocity().x, stop ? 0.0f : 50.0f);
    }
    // Standing on the point: arrived, the facing kept.
    ArriveSteerInit on;
    on.m_rArrivalRadius = 0.0f;
    const VECTOR3D facing = npc->GetMovementSystem().GetDesiredFacing();
    Harness* h = Drive(npc, [&](Harness& hh) { hh.AddChildBehavior(Id::kArriveSteer, kWholeBody, &on); });
    h->Child(Id::kArriveSteer)->Update();
    EXPECT_EQ(h->Count(Id::kArriveSteer, Behavior::kFinished), 1);
    EXPECT_FALSE(std::isnan(npc->GetMovementSystem().GetDesiredFacing().x));
    EXPECT_EQ(npc->GetMovementSystem().GetDesiredFacing().z, facing.z);
}

TEST_F(SteeringTest, FlankingPushesToTheFlankSideFallingOffToTheRadius) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    Object* target = Place(Row(NPCDef::kClassId), VECTOR3D(0, 0, -4000));
    const struct {
        VECTOR3D offset;
        float radius;
        float expectX, expectZ;
    } cases[] = {
        // On the flank side already (c = -1): nothing.
        {VECTOR3D(0, 0, 1), 8000, 0, 0},
        // Beside: k = 1 x (1 - 0.5), along the offset.
        {VECTOR3D(1, 0, 0), 8000, 100 * 0.5f, 0},
        // Beyond the radius: nothing.
        {VECTOR3D(1, 0, 0), 3000, 0, 0},
    };
    for (const auto& c : cases) {
        FlankingSteerInit init;
        init.m_olTarget.SetObject(target);
        init.m_vOffset = c.offset;
        init.m_Settings = {1.0f, c.radius, 100.0f, 150.0f};
        const VECTOR3D a = Queued(npc, Add(npc, Id::kFlankingSteer, &init));
        EXPECT_NEAR(a.x, c.expectX, 0.01f);
        EXPECT_NEAR(a.z, c.expectZ, 0.01f);
    }
    // The rear push: offset straight away from the NPC (c = 1), k = min(1, 2) x 0.5, gain 1.5 x.
    FlankingSteerInit rear;
    rear.m_olTarget.SetObject(target);
    rear.m_vOffset = VECTOR3D(0, 0, -1);
    rear.m_Settings = {1.0f, 8000.0f, 100.0f, 0.0f};
    EXPECT_NEAR(Queued(npc, Add(npc, Id::kFlankingSteer, &rear)).Mag(), 0.5f * 150.0f, 0.01f);
    // At the target itself: no push and no division by zero.
    target->SetPosition(VECTOR3D());
    const VECTOR3D a = Queued(npc, Add(npc, Id::kFlankingSteer, &rear));
    EXPECT_EQ(a.Mag2(), 0.0f);
}

TEST_F(SteeringTest, ConstrainPullsHomeBetweenAndBeyondItsRadii) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    const float centreOffset = npc->GetEngineObject()->GetWorldSpaceBSphere().center.x;
    const struct {
        float inner, outer, dist, k;
    } cases[] = {{1, 3, 0.5f, -1}, {1, 3, 2, 0.5f}, {1, 3, 4, 1},
                 {2, 2, 2.5f, 1},  {3, 1, 3.5f, 1}, {3, 1, 2, -1}};
    for (const auto& c : cases) {
        ConstrainSteerInit init;
        init.m_rWeight = 1.0f;
        init.m_rInnerRadius = c.inner;
        init.m_rOuterRadius = c.outer;
        init.m_vCentre = VECTOR3D(centreOffset + c.dist * 2048.0f, 0, 0);
        const VECTOR3D a = Queued(npc, Add(npc, Id::kConstrainSteer, &init));
        if (c.k < 0)
            EXPECT_EQ(a.Mag2(), 0.0f) << c.dist;
        else
            EXPECT_NEAR(a.x, c.k * 204800.0f, 1.0f) << c.dist;
    }
}

TEST_F(SteeringTest, WanderWithoutRandomStepsSteersAlongTheNpcsOwnHeading) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    // Facing +x: the wander vector starts along the body's own forward axis, not the world's.
    npc->GetMovementSystem().SetDesiredFacing(VECTOR3D(1, 0, 0));
    npc->GetMovementSystem().InstantFaceDesiredFacingDirection();
    WanderSteerInit init;
    init.m_rWeight = 1.0f;
    init.m_rMaximalRate = 0.0f;
    Behavior* wander = Add(npc, Id::kWanderSteer, &init);
    for (int i = 0; i < 5; ++i) {
        const VECTOR3D a = Queued(npc, wander);
        EXPECT_NEAR(a.x, 40960.0f, 1.0f);
        EXPECT_NEAR(a.z, 0.0f, 1.0f);
    }
}

TEST_F(SteeringTest, SeparationReachesSixTimesTheRadiiAndPartsNpcsAtOnePoint) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    const float r = Npc::GetColliderRadius(npc->GetEngineObject());
    ASSERT_GT(r, 0.0f);
    const float sum = 2.0f * r;
    AvoidanceSteerInit init;
    init.m_rWeight = 1.0f;
    Behavior* sep = Add(npc, Id::kSeparationSteer, &init);
    Npc* other = MakeNpc(NpcRow(false), VECTOR3D(5.9f * sum, 0, 0));
    VECTOR3D a = Queued(npc, sep);
    EXPECT_NEAR(a.x, -40960.0f / 5.9f, 2.0f) << "strength sum / distance, away from it";
    other->GetEngineObject()->SetPosition(VECTOR3D(6.1f * sum, 0, 0));
    EXPECT_EQ(Queued(npc, sep).Mag2(), 0.0f);
    // A floor above is another floor.
    other->GetEngineObject()->SetPosition(
        VECTOR3D(sum, 4.5f * npc->GetEngineObject()->GetWorldSpaceRadius(), 0));
    EXPECT_EQ(Queued(npc, sep).Mag2(), 0.0f);
    // At one point they still part.
    other->GetEngineObject()->SetPosition(VECTOR3D());
    a = Queued(npc, sep);
    EXPECT_NEAR(a.Mag(), 40960.0f, 1.0f);
    // A dead NPC is no one to keep away from.
    other->GetEngineObject()->SetPosition(VECTOR3D(sum, 0, 0));
    other->TakeDamage(1000.0f);
    EXPECT_EQ(Queued(npc, sep).Mag2(), 0.0f);
}

TEST_F(SteeringTest, ObstacleAvoidanceSideStepsMarkedObstaclesAheadOnly) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    AvoidanceSteerInit init;
    init.m_rWeight = 1.0f;
    Behavior* avoid = Add(npc, Id::kObstacleAvoidance, &init);
    EXPECT_TRUE(npc->IsObstacleAvoidanceOn());
    const float y = npc->GetEngineObject()->GetWorldSpaceBSphere().center.y;
    Object* crate = Place(Row(StaticObjectDef::kClassId, {1}), VECTOR3D(0, 0, -3000), 1000.0f, 1000.0f);
    Object* unmarked = Place(Row(StaticObjectDef::kClassId, {0}), VECTOR3D(300, 0, -2000), 1000.0f, 1000.0f);
    ObstacleAvoidanceBehavior::ForgetCandidates();
    ObstacleAvoidanceBehavior::AddCandidate(crate);
    ObstacleAvoidanceBehavior::AddCandidate(unmarked);
    EXPECT_EQ(ObstacleAvoidanceBehavior::GetCandidates().Count(), 1) << "an unmarked object is never avoided";
    (void)y;
    // Standing still: no look-ahead, nothing avoided.
    EXPECT_EQ(Queued(npc, avoid).Mag2(), 0.0f);
    MovementSystem& m = npc->GetMovementSystem();
    // Moving at a crate placed at x, z: the push it gives.
    auto pushFrom = [&](float x, float z) {
        Object* c = Place(Row(StaticObjectDef::kClassId, {1}), VECTOR3D(x, 0, z), 1000.0f, 1000.0f);
        ObstacleAvoidanceBehavior::ForgetCandidates();
        ObstacleAvoidanceBehavior::AddCandidate(c);
        m.Stop();
        m.SetVelocity(VECTOR3D(0, 0, -1000));
        avoid->Update();
        const VECTOR3D a = m.SumAccelerations();
        m.Stop();
        return a;
    };
    // Dead ahead: a full push to a fixed side.
    VECTOR3D a = pushFrom(0, -3000);
    EXPECT_NEAR(a.Mag(), 122880.0f, 1.0f) << "dead ahead pushes fully";
    EXPECT_NEAR(a.z, 0.0f, 1.0f);
    // Just off the axis to the right: pushed left, nearly fully; to the left: pushed right.
    EXPECT_LT(pushFrom(100, -3000).x, -100000.0f);
    EXPECT_GT(pushFrom(-100, -3000).x, 100000.0f);
    // Far to the side the push falls off with the lateral distance, on either side alike.
    const float right = pushFrom(1600, -3000).Mag(), left = pushFrom(-1600, -3000).Mag();
    EXPECT_GT(right, 0.0f);
    EXPECT_LT(right, 100000.0f);
    EXPECT_NEAR(left, right, 1.0f);
    // Behind, or beyond the look-ahead: nothing.
    EXPECT_EQ(pushFrom(100, 3000).Mag2(), 0.0f);
    EXPECT_EQ(pushFrom(0, -12000).Mag2(), 0.0f);
    m.Stop();
    npc->GetBehaviorManager().ClearBehaviors();
    EXPECT_FALSE(npc->IsObstacleAvoidanceOn());
}

TEST_F(SteeringTest, TheAimSettlesOnTheTargetsPitchFromAStartPitch) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    RotMat aim;
    const VECTOR3D from = npc->GetEngineObject()->GetPosition();
    AimInit init;
    init.m_iNumBones = 0;  // read as one
    init.m_rMinPitch = -1.0f;
    init.m_rMaxPitch = 1.0f;
    init.m_rMinTargetPitch = -1.2f;
    init.m_rMaxTargetPitch = 1.2f;
    init.m_rStartPitch = 0.2f;
    init.m_pAimMatrix = &aim;
    init.m_vTarget = from + VECTOR3D(0, 3000, -6000);
    AimRetVal last;
    Harness* h = Drive(npc, [&](Harness& hh) { hh.AddChildBehavior(Id::kAim, kWholeBody, &init); });
    h->onReport = [&](int child, int message, const BehaviorRetVal* r) {
        if (child == Id::kAim && message == Behavior::kFinished) last = *static_cast<const AimRetVal*>(r);
    };
    auto* behavior = dynamic_cast<AimBehavior*>(h->Child(Id::kAim));
    ASSERT_NE(behavior, nullptr);
    for (int i = 0; i < 120 && h->Count(Id::kAim, Behavior::kFinished) == 0; ++i) Frame();
    ASSERT_EQ(h->Count(Id::kAim, Behavior::kFinished), 1) << "the shot comes";
    EXPECT_NEAR(behavior->GetPitch(), std::atan2(3000.0f, 6000.0f), 0.011f);
    EXPECT_FLOAT_EQ(last.m_vTarget.y, init.m_vTarget.y);
    // Outside the aimable pitch: report 2.
    init.m_vTarget = from + VECTOR3D(0, 30000, -100);
    h = Drive(npc, [&](Harness& hh) { hh.AddChildBehavior(Id::kAim, kWholeBody, &init); });
    Frame();
    EXPECT_GE(h->Count(Id::kAim, Behavior::kFailed), 1);
}

// The aim channel names a channel, not a node: the aim starts from that channel's node.
TEST_F(SteeringTest, TheAimChannelIsMappedToItsNode) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    const Actor* actor = npc->GetActor();
    EXPECT_EQ(AimBehavior::NodeOfChannel(actor, 0), 2);
    EXPECT_EQ(AimBehavior::NodeOfChannel(actor, 2), 1);
    EXPECT_EQ(AimBehavior::NodeOfChannel(actor, -1), -1) << "the view position";
    EXPECT_EQ(AimBehavior::NodeOfChannel(actor, 3), -1) << "a channel the figure lacks";
    EXPECT_EQ(AimBehavior::NodeOfChannel(nullptr, 0), -1);
}

}  // namespace steeringtest_cpp
}  // namespace
}  // namespace locotest
