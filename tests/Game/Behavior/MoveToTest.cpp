// Moving to a point: straight for a free NPC, over the movement graph for a bound one, the search
// failures and their one retry on the other surface, re-planning when the target changes region,
// the movement animation in step with the ground speed, the move's saved record, and facing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/Locomotion/FindPathBehavior.h"
#include "Game/Behavior/Locomotion/FollowPathBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/MovementAnimBehavior.h"
#include "LocomotionTestSupport.h"
#include "Shared/DataResource.h"

namespace locotest {
namespace {
namespace movetotest_cpp {

float Flat(const VECTOR3D& a, const VECTOR3D& b) {
    const VECTOR3D d = a - b;
    return std::sqrt(d.x * d.x + d.z * d.z);
}

Harness* MoveTo(Npc* npc, const VECTOR3D& to, float radius = 1024.0f, int state = eMS_Running) {
    return LocomotionTest::Drive(npc, [=](Harness& h) {
        MoveToInit init;
        init.m_vPosition = to;
        init.m_rArrivalRadius = radius;
        init.m_eMoveState = state;
        h.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    });
}

TEST_F(LocomotionTest, AFreeNpcGoesStraightToThePointAndStopsThere) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    const VECTOR3D goal(16384.0f, 0.0f, -8192.0f);
    Harness* h = MoveTo(npc, goal);
    EXPECT_EQ(h->Count(Id::kMoveTo, MoveToBehavior::kFollowing), 1) << "following from the start";
    float fastest = 0.0f;
    int frame = 0;
    for (; frame < 600 && h->Count(Id::kMoveTo, Behavior::kFinished) == 0; ++frame) {
        Frame();
        fastest = std::max(fastest, npc->GetMovementSystem().GetLastFrameSpeed());
        // Straight: never off the line from the start to the goal by more than a little.
        const VECTOR3D p = npc->GetEngineObject()->GetPosition();
        const float across = std::fabs(p.x * goal.z - p.z * goal.x) / Flat(goal, VECTOR3D());
        ASSERT_LT(across, 300.0f) << "frame " << frame;
    }
    ASSERT_EQ(h->Count(Id::kMoveTo, Behavior::kFinished), 1);
    EXPECT_LE(Flat(npc->GetEngineObject()->GetPosition(), goal), 1024.0f + 300.0f);
    EXPECT_GT(fastest, 0.8f * kRunSpeed) << "at the run clip's ground speed";
    EXPECT_LT(fastest, 1.05f * kRunSpeed);
    // Stopped on arrival, and the run switched back to the ready clip.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(npc->GetMovementSystem().GetMovementState(), eMS_Stopped);
    EXPECT_EQ(npc->GetActor()->GetAnimID(0), animtest::Id(kReady));
}

TEST_F(LocomotionTest, TheWalkClipPlaysAtTheGroundSpeedItCarries) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    MoveTo(npc, VECTOR3D(0.0f, 0.0f, -40960.0f), 1024.0f, eMS_Walking);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(npc->GetMovementSystem().GetMovementState(), eMS_Walking);
    EXPECT_EQ(npc->GetActor()->GetAnimID(0), animtest::Id(kWalk));
    const float speed = npc->GetMovementSystem().GetLastFrameSpeed();
    EXPECT_NEAR(speed, kWalkSpeed, 0.05f * kWalkSpeed);
    EXPECT_NEAR(npc->GetActor()->GetAnimSpeed(0), speed / kWalkSpeed, 0.01f) << "the feet keep to the ground";
    // The thresholds: walking up to 0.4, running from 0.6 of the run clip's speed.
    EXPECT_FLOAT_EQ(npc->GetMovementSystem().GetWalkFactor(), 0.4f);
    EXPECT_FLOAT_EQ(npc->GetMovementSystem().GetRunFactor(), 0.6f);
    EXPECT_FLOAT_EQ(npc->GetMovementSystem().GetDesiredSpeed(), kRunSpeed);
}

TEST_F(LocomotionTest, ABoundNpcFollowsTheGraphRoundTheCorner) {
    // An L: east 12 lu, then north 12 lu; the straight line would cut the corner.
    const std::vector<int> nodes =
        Chain({VECTOR3D(0, 0, 0), VECTOR3D(24576, 0, 0), VECTOR3D(24576, 0, -24576)}, 6.0f);
    Npc* npc = MakeNpc(NpcRow(true), MoveNodeObject::GetPosition(nodes[0]));
    ASSERT_NE(npc->GetMovementSystem().GetCurrentEdge(), -1);
    const VECTOR3D goal = MoveNodeObject::GetPosition(nodes[2]);
    Harness* h = MoveTo(npc, goal);
    bool nearCorner = false;
    for (int frame = 0; frame < 900 && h->Count(Id::kMoveTo, Behavior::kFinished) == 0; ++frame) {
        Frame();
        const VECTOR3D p = npc->GetEngineObject()->GetPosition();
        ASSERT_NE(npc->GetMovementSystem().GetCurrentEdge(), -1) << "frame " << frame;
        ASSERT_TRUE(MoveNodeObject::IsInEdgeRegion(npc->GetMovementSystem().GetCurrentEdge(), p, 0.0f, false))
            << "on the graph at frame " << frame;
        nearCorner |= Flat(p, MoveNodeObject::GetPosition(nodes[1])) < 6144.0f;
    }
    EXPECT_GE(h->Count(Id::kMoveTo, Behavior::kFinished), 1);
    EXPECT_EQ(h->Count(Id::kMoveTo, Behavior::kFailed), 0);
    EXPECT_TRUE(nearCorner) << "round the corner, not across";
    EXPECT_LE(Flat(npc->GetEngineObject()->GetPosition(), goal), 1024.0f + 400.0f);
}

TEST_F(LocomotionTest, AFailedSearchIsRetriedOnceOnTheOtherSurface) {
    Chain({VECTOR3D(0, 0, 0), VECTOR3D(24576, 0, 0)});
    const struct {
        int endSurface, floor, ceiling;
        bool retried;
        int surfaceAfter;
    } cases[] = {
        {0, 1, 0, false, 0}, {2, 1, 0, true, 1}, {2, 0, 1, false, 2}, {1, 1, 1, true, 2}, {1, 1, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("end surface " + std::to_string(c.endSurface));
        Npc* npc = MakeNpc(NpcRow(true), VECTOR3D());
        MoveToBehavior* move = nullptr;
        Harness* h = Drive(npc, [&](Harness& hh) {
            MoveToInit init;
            init.m_vPosition = VECTOR3D(24576, 0, 0);
            init.m_iEndSurface = c.endSurface;
            init.m_fFloorEdges = c.floor;
            init.m_fCeilingEdges = c.ceiling;
            hh.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
            move = dynamic_cast<MoveToBehavior*>(hh.Child(Id::kMoveTo));
        });
        ASSERT_NE(move, nullptr);
        move->InternalMessage(Id::kFindPath, Behavior::kFailed, nullptr);
        EXPECT_EQ(h->Count(Id::kMoveTo, Behavior::kFailed), c.retried ? 0 : 1);
        EXPECT_EQ(move->IsPlanWanted(), c.retried);
        EXPECT_EQ(move->GetEndSurface(), c.surfaceAfter);
        move->InternalMessage(Id::kFindPath, Behavior::kFailed, nullptr);
        EXPECT_EQ(h->Count(Id::kMoveTo, Behavior::kFailed), c.retried ? 1 : 2)
            << "a second failure is reported";
    }
}

TEST_F(LocomotionTest, TheTargetWalkingIntoTheNextRegionAsksForANewPath) {
    const std::vector<int> nodes =
        Chain({VECTOR3D(0, 0, 0), VECTOR3D(24576, 0, 0), VECTOR3D(49152, 0, 0), VECTOR3D(73728, 0, 0)}, 6.0f);
    Npc* npc = MakeNpc(NpcRow(true), MoveNodeObject::GetPosition(nodes[0]));
    Object* target = Place(Row(NPCDef::kClassId), VECTOR3D(36864, 0, 0));
    int replans = 0, remain = -1;
    float when = -1.0f, elapsed = 0.0f;
    Harness* h = Drive(npc, [&](Harness& hh) {
        MoveToInit init;
        init.m_olTarget.SetObject(target);
        init.m_rArrivalRadius = 2048.0f;
        hh.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    });
    // The harness sees the MoveTo's reports; the follower's report reaches the MoveTo.
    MoveToBehavior* move = dynamic_cast<MoveToBehavior*>(h->Child(Id::kMoveTo));
    ASSERT_NE(move, nullptr);
    for (int frame = 0; frame < 60 && !move->HaveChild(Id::kFollowPath); ++frame) Frame();
    ASSERT_TRUE(move->HaveChild(Id::kFollowPath));
    auto* follow = dynamic_cast<FollowPathBehavior*>(move->GetChild(move->FindChild(Id::kFollowPath)));
    ASSERT_NE(follow, nullptr);
    ASSERT_FALSE(follow->GetPath().IsEmpty());
    const int following = h->Count(Id::kMoveTo, MoveToBehavior::kFollowing);
    // The target steps on to the far region.
    target->SetPosition(VECTOR3D(61440, 0, 0));
    for (int frame = 0; frame < 40 && replans == 0; ++frame) {
        Frame();
        elapsed += 0.033f;
        if (move->IsPlanWanted() || move->HaveChild(Id::kFindPath)) {
            ++replans;
            when = elapsed;
            remain = follow->GetPath().IsEmpty() ? 0 : 1;
        }
    }
    ASSERT_EQ(replans, 1);
    EXPECT_LE(when, 0.6f + 0.04f);
    EXPECT_EQ(remain, 1);
    EXPECT_TRUE(move->HaveChild(Id::kFollowPath)) << "the old follower walks on meanwhile";
    for (int frame = 0; frame < 60 && h->Count(Id::kMoveTo, MoveToBehavior::kFollowing) == following; ++frame)
        Frame();
    EXPECT_EQ(h->Count(Id::kMoveTo, MoveToBehavior::kFollowing), following + 1) << "following the new path";
}

TEST_F(LocomotionTest, ASavedMoveComesBackWithEveryFieldOfItsStart) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    MoveToInit init;
    init.m_vPosition = VECTOR3D(1, 2, 3);
    init.m_vOffset = VECTOR3D(4, 5, 6);
    init.m_rArrivalRadius = 777.0f;
    init.m_eMoveState = eMS_Walking;
    init.m_Flanking = {0.5f, 9000.0f, 100.0f, 150.0f};
    init.m_fSlowDown = 0;
    init.m_fFloorEdges = 0;
    init.m_fCeilingEdges = 1;
    init.m_fFollowNodeGraph = 0;
    init.m_fStopOnArrival = 0;
    init.m_fArrivalByPathLength = 1;
    init.m_iEndSurface = 2;
    MoveToBehavior* move = nullptr;
    Drive(npc, [&](Harness& h) {
        h.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
        move = dynamic_cast<MoveToBehavior*>(h.Child(Id::kMoveTo));
    });
    ASSERT_NE(move, nullptr);
    std::vector<unsigned char> buffer(4096), second(4096);
    DataResource out(eDataResourceWrite, 0, buffer.data(), 4096, false);
    EXPECT_EQ(move->Save(&out), 1) << "no children follow";
    const unsigned int size = out.BytesWritten();
    MoveToBehavior* again = nullptr;
    Drive(npc, [&](Harness& h) {
        again = new MoveToBehavior(Id::kMoveTo, kWholeBody, &Manager(npc));
        again->SetTemplate(m_iMoveRow);
        h.AddChildBehavior(again, nullptr);
    });
    DataResource in(eDataResourceRead, 0, buffer.data(), size, false);
    EXPECT_EQ(again->Load(npc->GetEngineObject(), &in), 1);
    EXPECT_EQ(in.BytesRead(), size);
    DataResource out2(eDataResourceWrite, 0, second.data(), 4096, false);
    again->Save(&out2);
    ASSERT_EQ(out2.BytesWritten(), size);
    EXPECT_EQ(std::memcmp(second.data(), buffer.data(), size), 0);
    EXPECT_EQ(again->GetEndSurface(), 2) << "a ceiling walker plans as before";
}

TEST_F(LocomotionTest, FaceTowardsReportsOnceTheBodyFacesThePoint) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    // Objects face -z: a point straight ahead is faced already, before the add returns.
    int reportsDuringAdd = -1;
    Harness* h = Drive(npc, [&](Harness& hh) {
        FaceTowardsInit init;
        init.m_vTarget = VECTOR3D(0, 0, -5000);
        hh.AddChildBehavior(Id::kFaceTowards, kWholeBody, &init);
        reportsDuringAdd = hh.Count(Id::kFaceTowards, Behavior::kFinished);
    });
    EXPECT_EQ(reportsDuringAdd, 1);
    // A point to the right: the body turns at its turn limits and reports when within a degree.
    h = Drive(npc, [&](Harness& hh) {
        FaceTowardsInit init;
        init.m_vTarget = VECTOR3D(5000, 0, 0);
        hh.AddChildBehavior(Id::kFaceTowards, kWholeBody, &init);
    });
    EXPECT_EQ(h->Count(Id::kFaceTowards, Behavior::kFinished), 0);
    int frames = 0;
    while (frames < 120 && h->Count(Id::kFaceTowards, Behavior::kFinished) == 0) {
        Frame();
        ++frames;
    }
    ASSERT_EQ(h->Count(Id::kFaceTowards, Behavior::kFinished), 1);
    EXPECT_GT(frames, 3) << "turned over frames, not at once";
    const VECTOR3D axis = npc->GetMovementSystem().GetMovementAxisVector();
    EXPECT_GT(axis.x, std::cos(2.0f * 0.0174533f));
    // Keep facing: follows a moving point and never reports.
    Object* target = Place(Row(NPCDef::kClassId), VECTOR3D(0, 0, 5000));
    h = Drive(npc, [&](Harness& hh) {
        FaceTowardsInit init;
        init.m_olTarget.SetObject(target);
        init.m_fKeepFacing = 1;
        hh.AddChildBehavior(Id::kFaceTowards, kWholeBody, &init);
    });
    for (int i = 0; i < 150; ++i) Frame();
    EXPECT_GT(npc->GetMovementSystem().GetMovementAxisVector().z, 0.99f);
    EXPECT_TRUE(h->reports.empty());
}

}  // namespace movetotest_cpp
}  // namespace
}  // namespace locotest
