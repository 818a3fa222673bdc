// Inverse kinematics on a bent chain of five nodes, each bone 204.8 units: chains of two, three
// and four nodes reach their goals with their bone lengths kept, out-of-reach goals, the ease in
// and out, the chain checks and coinciding nodes.
#include <array>
#include <cmath>

#include "AnimTestSupport.h"

namespace {
namespace actorsolvetest_cpp {

using namespace animtest;

constexpr float kBone = kBentChainBone;

class ActorSolveTest : public AnimFixture {
protected:
    static void ExpectNear(const VECTOR3D& a, const VECTOR3D& b, float tol) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }
    static void ExpectBonesKept(Actor* a) {
        for (int i = 1; i < 5; ++i)
            EXPECT_NEAR((Pos(a, i) - Pos(a, i - 1)).Mag(), kBone, 0.05f) << "bone " << i;
    }
};

TEST_F(ActorSolveTest, ChainsOfTwoThreeAndFourNodesReachTheirGoals) {
    WriteBentChain();
    struct Case {
        const char* what;
        int j0, j1, j2, j3;
        VECTOR3D goal;  // object space; the object sits at (100, 0, -50), unturned
        int status;
        bool endOnGoal;
    };
    const Case cases[] = {
        // One bone turns its end onto the line to the goal.
        {"one bone", 3, 4, -1, -1, VECTOR3D(300.0f, 500.0f, 100.0f), 3, false},
        {"two bones", 2, 3, 4, -1, VECTOR3D(200.0f, 450.0f, 120.0f), 3, true},
        {"two bones, near", 2, 3, 4, -1, VECTOR3D(-90.0f, 560.0f, 60.0f), 3, true},
        {"three bones, swing", 1, 2, 3, 4, VECTOR3D(450.0f, 300.0f, -200.0f), 3, true},
        {"three bones as two", 1, 2, 3, 4, VECTOR3D(-60.0f, 520.0f, 80.0f), 3, true},
        {"two bones, bent away from the goal", 2, 3, 4, -1, VECTOR3D(240.0f, 450.0f, 0.0f), 3, true},
        // The bend's plane turns almost half round: by what it takes, not by a half turn.
        {"two bones, across the bend just off its plane", 2, 3, 4, -1, VECTOR3D(202.673f, 413.504f, -1.095f),
         3, true},
        {"two bones, too far", 2, 3, 4, -1, VECTOR3D(2000.0f, 0.0f, 0.0f), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = MakeActor(1);
        Object* o = a->GetObject();
        o->SetPosition(VECTOR3D(100.0f, 0.0f, -50.0f));
        ASSERT_TRUE(a->AnimateCharacter(true));
        const VECTOR3D before = Pos(a, 4);
        const int endNode = c.j3 != -1 ? c.j3 : (c.j2 != -1 ? c.j2 : c.j1);
        ASSERT_EQ(a->SolveTo(0.0f, At(c.goal + o->GetPosition()), c.j0, c.j1, c.j2, c.j3), endNode);
        ASSERT_TRUE(a->AnimateCharacter(true));
        EXPECT_EQ(a->GetSolveStatus(endNode), c.status);
        ExpectBonesKept(a);
        if (c.endOnGoal) ExpectNear(Pos(a, 4), c.goal, 0.05f);
        if (c.status == 1) ExpectNear(Pos(a, 4), before, 1e-3f);
        if (std::string(c.what) == "one bone") {
            VECTOR3D dir = Pos(a, 4) - Pos(a, 3), want = c.goal - Pos(a, 3);
            dir.Normalize();
            want.Normalize();
            EXPECT_NEAR(dir.Dot(want), 1.0f, 1e-5f);
        }
        if (std::string(c.what) == "three bones as two") {
            // The top node is not turned: node 2 stays where the pose puts it.
            const RotMat& f = a->GetNodeController(1)->m_FixedRotation;
            EXPECT_FLOAT_EQ(f.m[0][0], 1.0f);
            EXPECT_FLOAT_EQ(f.m[1][1], 1.0f);
        }
        // Frames stay finite and the pose holds frame after frame.
        const VECTOR3D solved = Pos(a, 4);
        for (int f = 0; f < 3; ++f) ASSERT_TRUE(a->AnimateCharacter(true));
        ExpectNear(Pos(a, 4), solved, 0.05f);
    }
}

TEST_F(ActorSolveTest, AGoalAtTheFullReachStraightensTheArm) {
    WriteBentChain();
    Actor* a = MakeActor(1);
    ASSERT_TRUE(a->AnimateCharacter(true));
    const VECTOR3D top = Pos(a, 2);
    const VECTOR3D goal = top + VECTOR3D(0.6f, 0.8f, 0.0f) * (2.0f * kBone);
    ASSERT_EQ(a->SolveTo(0.0f, At(goal), 2, 3, 4, -1), 4);
    ASSERT_TRUE(a->AnimateCharacter(true));
    EXPECT_EQ(a->GetSolveStatus(4), 3);
    ExpectNear(Pos(a, 3), top + VECTOR3D(0.6f, 0.8f, 0.0f) * kBone, 0.1f);
    ExpectNear(Pos(a, 4), goal, 0.1f);
}

TEST_F(ActorSolveTest, EaseInHoldAndEaseBack) {
    WriteBentChain();
    Actor* a = MakeActor(1);
    ASSERT_TRUE(a->AnimateCharacter(true));
    const VECTOR3D rest = Pos(a, 4);
    const VECTOR3D goal(150.0f, 480.0f, 100.0f);
    AnimClock::Inject(10.0f, 1.0f / 30.0f);
    ASSERT_EQ(a->SolveTo(2.0f, At(goal), 2, 3, 4, -1), 4);
    AnimClock::Inject(11.0f, 1.0f / 30.0f);  // halfway: w = 0.5
    ASSERT_TRUE(a->AnimateCharacter(true));
    EXPECT_EQ(a->GetSolveStatus(4), 0);
    const SolveRecord& s = a->GetSolveRecord(0);
    const float halfAngle = s.angles[2];
    EXPECT_NE(halfAngle, 0.0f);
    EXPECT_GT((Pos(a, 4) - goal).Mag(), 1.0f);
    AnimClock::Inject(12.5f, 1.0f / 30.0f);
    ASSERT_TRUE(a->AnimateCharacter(true));
    EXPECT_EQ(a->GetSolveStatus(4), 3);
    EXPECT_NEAR(a->GetSolveRecord(0).angles[2], 2.0f * halfAngle, 1e-4f);
    ExpectNear(Pos(a, 4), goal, 0.05f);
    // The target moves: the chain follows at the next frame.
    const VECTOR3D moved = goal + VECTOR3D(-40.0f, 10.0f, 30.0f);
    EXPECT_EQ(a->UpdateSolveFrame(4, At(moved)), 1);
    EXPECT_EQ(a->UpdateSolveFrame(3, At(moved)), 0);
    ASSERT_TRUE(a->AnimateCharacter(true));
    ExpectNear(Pos(a, 4), moved, 0.05f);
    // Back over the same two seconds, then released; the nodes stay claimed until reset.
    EXPECT_EQ(a->SolveBack(4, 99.0f), 1);
    EXPECT_EQ(a->SolveBack(4, 0.0f), 0);
    EXPECT_EQ(a->GetSolveStatus(4), 2);
    AnimClock::Inject(13.5f, 1.0f / 30.0f);
    ASSERT_TRUE(a->AnimateCharacter(true));
    EXPECT_EQ(a->GetNodeController(2)->m_iFixedRotationMode, 2);
    const float mid = (Pos(a, 4) - rest).Mag();
    EXPECT_GT(mid, 1.0f);
    EXPECT_LT(mid, (moved - rest).Mag());
    AnimClock::Inject(14.6f, 1.0f / 30.0f);
    ASSERT_TRUE(a->AnimateCharacter(true));
    EXPECT_EQ(a->GetSolveStatus(4), 4);
    EXPECT_EQ(a->GetNodeController(2)->m_iFixedRotationMode, 0);
    ExpectNear(Pos(a, 4), rest, 1e-3f);
    EXPECT_EQ(a->SolveTo(0.0f, At(goal), 3, 4, -1, -1), 0);
    EXPECT_EQ(a->ResetSolve(4), 1);
    EXPECT_EQ(a->ResetSolve(4), 0);
    EXPECT_EQ(a->GetSolveStatus(4), 5);
    EXPECT_EQ(a->SolveTo(0.0f, At(goal), 3, 4, -1, -1), 4);
}

TEST_F(ActorSolveTest, ZeroDurationSnapsAndReleasesAtTheNextUnSolve) {
    WriteBentChain();
    Actor* a = MakeActor(1);
    const VECTOR3D goal(150.0f, 480.0f, 100.0f);
    ASSERT_EQ(a->SolveTo(0.0f, At(goal), 2, 3, 4, -1), 4);
    ASSERT_TRUE(a->AnimateCharacter(true));
    EXPECT_EQ(a->GetSolveStatus(4), 3);
    EXPECT_EQ(a->SolveBack(4, 0.0f), 1);
    ASSERT_TRUE(a->AnimateCharacter(true));
    EXPECT_EQ(a->GetSolveStatus(4), 4);
}

TEST_F(ActorSolveTest, ChainChecks) {
    WriteBentChain(true);
    Actor* a = MakeActor(1);
    const SimpleFrame goal = At(VECTOR3D(0.0f, 500.0f, 0.0f));
    EXPECT_EQ(a->SolveTo(0.0f, goal, 3, 4, -1, -1), 0);  // node 4 has no channel
    EXPECT_EQ(a->SolveTo(0.0f, goal, 2, 1, -1, -1), 0);  // does not descend
    EXPECT_EQ(a->SolveTo(0.0f, goal, 0, 2, -1, 3), 3);   // j2 unused: the chain is 0, 2, 3
    EXPECT_EQ(a->GetSolveRecord(0).nodeCount, 3);
    EXPECT_EQ(a->GetSolveRecord(0).nodes[2], 0);
    EXPECT_EQ(a->GetSolveStatus(0), 5);                  // the top node names no solve
    EXPECT_EQ(a->SolveTo(0.0f, goal, 2, 3, -1, -1), 0);  // node 2 is taken
    EXPECT_EQ(a->SolveRelativeTo(0.0f, goal, 1, 3, -1, -1), 0);
    a->ResetAllSolves();
    EXPECT_EQ(a->GetNumSolves(), 0);
    EXPECT_EQ(a->SolveRelativeTo(0.0f, goal, 1, 3, -1, -1), 3);
    EXPECT_EQ(a->GetSolveRecord(0).relative, 1);
}

TEST_F(ActorSolveTest, CoincidingNodesAndGoalsGiveNoNaN) {
    WriteBentChain();
    Actor* a = MakeActor(1);
    ASSERT_TRUE(a->AnimateCharacter(true));
    // A goal on the top joint, on the middle joint, and a relative goal of no offset.
    const VECTOR3D goals[] = {Pos(a, 2), Pos(a, 3), Pos(a, 1)};
    for (const VECTOR3D& g : goals) {
        ASSERT_EQ(a->SolveTo(0.0f, At(g), 1, 2, 3, 4), 4);
        for (int f = 0; f < 2; ++f) ASSERT_TRUE(a->AnimateCharacter(true));
        for (int n = 0; n < 5; ++n) {
            const VECTOR3D p = Pos(a, n);
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << n;
        }
        ExpectBonesKept(a);
        a->ResetAllSolves();
    }
    ASSERT_EQ(a->SolveRelativeTo(0.0f, At(VECTOR3D(0.0f, 0.0f, 0.0f)), 2, 3, 4, -1), 4);
    ASSERT_TRUE(a->AnimateCharacter(true));
    for (int n = 0; n < 5; ++n) ASSERT_TRUE(std::isfinite(Pos(a, n).x));
}

// Two legs under one root (nodes 1-2-3 and 4-5-6, hips 0.1 level units either side, each bone
// 0.2 down, the knees bent forward): both solved in the same frame, each foot stands on its own
// goal frame after frame, and with the root lowered the legs bend to keep them there.
TEST_F(ActorSolveTest, TwoLegsUnderOneRootEachReachTheirGoalEveryFrame) {
    tools::CharacterDesc c;
    c.sphere = {0, 1, 0, 2};
    c.box = {-1, 0, -1, 2, 0, 0, 0, 2, 0, 0, 0, 2};
    c.vertexCount = 7;
    c.nodes.resize(7);
    const int firstChild[7] = {1, 2, 3, 0, 5, 6, 0};
    for (int i = 0; i < 7; ++i) {
        c.nodes[static_cast<size_t>(i)].firstChild = firstChild[i];
        c.nodes[static_cast<size_t>(i)].envelopes = {{{i, 1.0f}}};
        c.channels.push_back({i, {}});
    }
    c.nodes[1].nextSibling = 4;
    c.lods.resize(1);
    c.lods[0].meshes.push_back({0, 0, 0, 7, 0, 1});
    c.animations.push_back(Id(1));
    c.spheres.push_back({0, 0, {0, 0, 0}, 0.5f, 0});
    tools::AnimationDesc stand;
    stand.name = "stand";
    const std::array<float, 3> offsets[7] = {{0.0f, 0.45f, 0.0f}, {0.1f, 0.0f, 0.0f},  {0.0f, -0.2f, 0.0f},
                                             {0.0f, -0.2f, 0.0f}, {-0.1f, 0.0f, 0.0f}, {0.0f, -0.2f, 0.0f},
                                             {0.0f, -0.2f, 0.0f}};
    for (int i = 0; i < 7; ++i) {
        tools::AnimTrackDesc t;
        t.constant = offsets[i];
        tools::AnimKeyDesc key;
        key.rotation = i == 2 || i == 5 ? std::array<float, 4>{std::sin(0.2f), 0.0f, 0.0f, std::cos(0.2f)}
                                        : std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f};
        t.keys.push_back(key);
        stand.tracks.push_back(t);
    }
    Write({{1, CharacterUnit(c)}}, {{1, stand}});
    if (Animation* anim = LoadAnimation(1)) anim->Release();
    Actor* a = MakeActor(1);
    ASSERT_TRUE(a->AnimateCharacter(true));
    // One foot up a step, the other down one, as across a slope.
    const VECTOR3D left = Pos(a, 3) + VECTOR3D(0.0f, 60.0f, 0.0f),
                   right = Pos(a, 6) + VECTOR3D(0.0f, -12.0f, 0.0f);
    ASSERT_EQ(a->SolveTo(0.0f, At(left), 1, 2, 3, -1), 3);
    ASSERT_EQ(a->SolveTo(0.0f, At(right), 4, 5, 6, -1), 6);
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        if (f == 2) a->SetRootDrop(40.0f);
        ASSERT_TRUE(a->AnimateCharacter(true));
        EXPECT_NEAR(Pos(a, 0).y, 0.45f * 2048.0f - (f >= 2 ? 40.0f : 0.0f), 0.01f);
        ExpectNear(Pos(a, 3), left, 0.1f);
        ExpectNear(Pos(a, 6), right, 0.1f);
        for (int knee : {2, 5}) {
            EXPECT_NEAR((Pos(a, knee) - Pos(a, knee - 1)).Mag(), 0.2f * 2048.0f, 0.05f);
            EXPECT_NEAR((Pos(a, knee + 1) - Pos(a, knee)).Mag(), 0.2f * 2048.0f, 0.05f);
        }
    }
}

}  // namespace actorsolvetest_cpp
}  // namespace
