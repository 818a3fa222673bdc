// The gaze: the neck's extra rotation turns the head towards the point within the side and
// vertical limits, a fifth of a large turn an update and never more than the turn limit; the
// look-at behaviour starts it on a point or an object, turns the body when asked and the head
// cannot reach, and gives the neck back to the animation when it ends.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/Locomotion/LookAtBehavior.h"
#include "LocomotionTestSupport.h"

namespace locotest {
namespace {
namespace lookattest_cpp {

constexpr float kDeg = 3.14159265f / 180.0f;
constexpr int kHead = 2, kNeck = 1;

class LookAtTest : public LocomotionTest {
protected:
    Npc* Looker() {
        const int look = TemplateRow(LookAtBehaviorDef::kClassId, {});
        Npc* npc = MakeNpc(NpcRow(false, {{NPCDef::LookAt, look}}), VECTOR3D(10000, 0, 10000));
        npc->GetGazeSystem().SetUp(npc->GetEngineObject(), kHead, kNeck, 45.0f, 45.0f, 45.0f, 7.69f);
        return npc;
    }
    // A point level with the head, `degrees` to the right of straight ahead (-z).
    static VECTOR3D Beside(Npc* npc, float degrees) {
        const VECTOR3D head = npc->GetGazeSystem().GetHeadPosition();
        return head + VECTOR3D(std::sin(degrees * kDeg), 0.0f, -std::cos(degrees * kDeg)) * 5000.0f;
    }
    // The head's angle from straight ahead, in degrees (positive to the right).
    static float HeadAngle(Npc* npc) {
        const VECTOR3D w = npc->GetGazeSystem().GetLookDirection();
        return std::atan2(w.x, -w.z) / kDeg;
    }
};

TEST_F(LookAtTest, TheHeadTurnsAFifthOfTheWayWithinTheLimits) {
    Npc* npc = Looker();
    GazeSystem& gaze = npc->GetGazeSystem();
    EXPECT_NEAR(HeadAngle(npc), 0.0f, 1e-4f) << "it starts looking ahead";
    // 30 degrees away: 6 degrees this update (a fifth); 40 away: the 7.69 limit (a fifth is 8).
    struct Row {
        float target, before, after;
    };
    for (const Row& r : {Row{30.0f, 0.0f, 6.0f}, Row{46.0f, 6.0f, 13.69f}}) {
        gaze.LookAtPoint(Beside(npc, r.target > 45.0f ? 45.0f : r.target));
        ASSERT_NEAR(HeadAngle(npc), r.before, 1e-2f);
        gaze.Update();
        EXPECT_NEAR(HeadAngle(npc), r.after, 2e-2f) << "towards " << r.target;
        EXPECT_TRUE(gaze.IsInRange());
    }
    // Within the turn limit of the look it snaps onto the point.
    for (int i = 0; i < 20; ++i) gaze.Update();
    EXPECT_NEAR(HeadAngle(npc), 45.0f, 2e-2f);
    // Behind to the right: the forward part is held at the side limit, out of range, and the head
    // turns to the limit at most 7.69 degrees an update. Straight behind it looks ahead again.
    gaze.ClearNeckMat();
    gaze.LookAtPoint(Beside(npc, 135.0f));
    float last = HeadAngle(npc);
    for (int i = 0; i < 30; ++i) {
        gaze.Update();
        EXPECT_LE(std::fabs(HeadAngle(npc) - last), 7.69f + 1e-2f) << i;
        last = HeadAngle(npc);
        EXPECT_FALSE(gaze.IsInRange());
    }
    EXPECT_NEAR(last, 45.0f, 0.1f) << "the side limit";
    gaze.LookAtPoint(Beside(npc, 180.0f));
    for (int i = 0; i < 30; ++i) gaze.Update();
    EXPECT_NEAR(HeadAngle(npc), 0.0f, 0.1f);
    EXPECT_FALSE(gaze.IsInRange());
    // Up and ahead with an up limit of 60 degrees: the vertical part is bounded by its cosine
    // before the direction is made unit length, (0, 0.640, -0.768) giving (0, 0.5, -0.768).
    gaze.SetUp(npc->GetEngineObject(), kHead, kNeck, 60.0f, 45.0f, 45.0f, 7.69f);
    gaze.LookAtPoint(gaze.GetHeadPosition() + VECTOR3D(0.0f, 5000.0f, -6000.0f));
    for (int i = 0; i < 60; ++i) gaze.Update();
    const float z = 6000.0f / std::sqrt(5000.0f * 5000.0f + 6000.0f * 6000.0f);
    EXPECT_NEAR(gaze.GetLookDirection().y, 0.5f / std::sqrt(0.25f + z * z), 2e-3f);
    EXPECT_TRUE(gaze.IsInRange());
    // The neck controller carries the rotation until the gaze is released.
    NodeController* neck = npc->GetActor()->GetNodeController(kNeck);
    ASSERT_NE(neck, nullptr);
    EXPECT_EQ(neck->m_pObjectRelativeRotation, &gaze.GetNeckMat());
    gaze.ReleaseGaze();
    EXPECT_EQ(neck->m_pObjectRelativeRotation, nullptr);
    EXPECT_FALSE(gaze.IsActive());
    EXPECT_TRUE(gaze.IsSuspended());
    const float released = HeadAngle(npc);
    gaze.Update();
    EXPECT_EQ(HeadAngle(npc), released) << "a released gaze is not updated";
}

TEST_F(LookAtTest, AnObjectIsLookedAtOnItsBoxAndTheBodyTurnsWhenTheHeadCannot) {
    Npc* npc = Looker();
    GazeSystem& gaze = npc->GetGazeSystem();
    // A barrel (no character) at 80 percent: 30 percent of its box above its centre.
    Object* barrel = Place(Row(StaticObjectDef::kClassId), VECTOR3D(10000, 0, 4000), 900.0f, 2000.0f);
    LookAtInit look;
    look.object.SetObject(barrel);
    Drive(npc, [&](Harness& h) { h.AddChildBehavior(Id::kLookAt, kWholeBody, &look); });
    const VECTOR3D at =
        barrel->GetWorldSpaceBSphere().center + barrel->GetWorldSpaceBoundingBox().edge[1] * 0.3f;
    EXPECT_NEAR((gaze.GetGazePosition() - at).Mag(), 0.0f, 1e-2f);
    EXPECT_TRUE(gaze.IsActive());
    // Without the body flag a point behind only moves the head.
    look = LookAtInit();
    look.point = Beside(npc, 180.0f) + VECTOR3D(-1.0f, 0.0f, 0.0f);
    Harness* h = Drive(npc, [&](Harness& hh) { hh.AddChildBehavior(Id::kLookAt, kWholeBody, &look); });
    for (int i = 0; i < 5; ++i) {
        gaze.Update();
        Frame();
    }
    EXPECT_FALSE(h->Child(Id::kLookAt)->HaveChild(Id::kFaceTowards));
    // With it the body turns until it faces the point, and the FaceTowards child goes.
    look.flags = 1;
    h = Drive(npc, [&](Harness& hh) { hh.AddChildBehavior(Id::kLookAt, kWholeBody, &look); });
    auto* lookAt = static_cast<LookAtBehavior*>(h->Child(Id::kLookAt));
    EXPECT_FALSE(gaze.IsActive() && lookAt->IsTurning()) << "nothing turns before an update";
    gaze.Update();
    Frame();
    ASSERT_TRUE(lookAt->IsTurning());
    EXPECT_TRUE(lookAt->HaveChild(Id::kFaceTowards));
    int frames = 0;
    while (lookAt->IsTurning() && frames < 300) {
        gaze.Update();
        Frame();
        ++frames;
    }
    EXPECT_FALSE(lookAt->IsTurning()) << "the body never faced the point";
    EXPECT_FALSE(lookAt->HaveChild(Id::kFaceTowards));
    EXPECT_GT(npc->GetMovementSystem().GetMovementAxisVector().z, 0.0f) << "it turned round";
    // Its end gives the neck back to the animation.
    Drive(npc, nullptr);
    EXPECT_FALSE(gaze.IsActive());
    EXPECT_EQ(npc->GetActor()->GetNodeController(kNeck)->m_pObjectRelativeRotation, nullptr);
}

}  // namespace lookattest_cpp
}  // namespace
}  // namespace locotest
