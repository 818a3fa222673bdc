// A character's locomotion: the movement system's sums, limits, turns and states, and the ground
// constraint that keeps it on the floor.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Collide/Collider.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Collide/CollideTestSupport.h"
#include "Game/Nav/GroundConstraintManager.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Nav/MovementSystem.h"
#include "Shared/DataResource.h"
#include "support/SaveRoundTrip.h"

namespace collidetest {
namespace {
namespace movementtest_cpp {

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

constexpr float kLu = 2048.0f;

class MovementTest : public CollideTest {
protected:
    void SetUp() override {
        CollideTest::SetUp();
        MoveNodeObject::ClearNodeGraph();
        g_uiNow = 1000;
        SetMillisecondClock(&Now);
        g_GameState.Pause(false, false);
        timers.Reset(true);
        g_GameState.UpdateTime();
        Step(33);
    }
    void TearDown() override {
        MoveNodeObject::ClearNodeGraph();
        SetMillisecondClock(nullptr);
        CollideTest::TearDown();
    }
    static void Step(unsigned int ms) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
    }
    // A character at the place facing -z, with the NPC's default physics and a desired speed.
    Object* Character(MovementSystem& m, const VECTOR3D& at = VECTOR3D(8192, 0, 8192), float desired = kLu) {
        Object* o = Place(nullptr, at, kDoorRow, 100.0f);
        m.Initialize(o, 4 * kLu, 15 * kLu, 0.1f * kLu, 15 * kLu, 2.0f, 1.0f, 1.0f);
        m.SetDesiredSpeed(desired);
        return o;
    }
    // One frame as the NPC runs it: generate, apply, finish, then the clock.
    static VECTOR3D Frame(MovementSystem& m) {
        const VECTOR3D d = m.GenerateMovement();
        m.ApplyMovement(d);
        m.FinishedFrame();
        Step(33);
        return d;
    }
};

TEST_F(MovementTest, AStandingCharacterStartsAboveOneAndAHalfTimesTheMinimumSpeed) {
    MovementSystem m;
    Character(m);
    EXPECT_FLOAT_EQ(m.GetStopThreshold(), 0.5f * 0.1f * kLu);
    EXPECT_FLOAT_EQ(m.GetStartThreshold(), 1.5f * 0.1f * kLu);
    // Speed set each frame, state and whether it moved afterwards.
    struct Case {
        float speed;
        EMovementState state;
        bool moved;
    } cases[] = {
        {250.0f, eMS_Stopped, false},  // below the start threshold of 307.2
        {320.0f, eMS_Stopped, true},   // moves; the state follows the frame's measured speed next
        {320.0f, eMS_Walking, true},
        {150.0f, eMS_Walking, true},  // a moving character goes on down to half the minimum speed
        {100.0f, eMS_Stopped, false},
    };
    for (const Case& c : cases) {
        m.SetVelocity(VECTOR3D(0, 0, -c.speed));
        const VECTOR3D d = Frame(m);
        EXPECT_EQ(m.GetMovementState(), c.state) << c.speed;
        EXPECT_EQ(d.Mag2() > 0.0f, c.moved) << c.speed;
    }
}

TEST_F(MovementTest, AccelerationsAreWeightedCappedAndLimitTheSpeed) {
    MovementSystem m;
    Character(m);
    m.AddNewAcceleration(VECTOR3D(1000, 500, 0), 2.0f);
    m.AddNewAcceleration(VECTOR3D(0, 0, -1000), 1.0f);
    EXPECT_EQ(m.SumAccelerations(), VECTOR3D(2000, 0, -1000));
    // Far above the cap of 4 lu/s^2: the velocity grows by at most that much per second.
    for (int i = 0; i < 40; ++i) {
        m.AddNewAcceleration(VECTOR3D(0, 0, -100000), 1.0f);
        const float before = m.GetVelocity().Mag();
        Frame(m);
        EXPECT_EQ(m.NumAccelerations(), 0);
        EXPECT_LE(m.GetVelocity().Mag(), before + 4 * kLu * 0.034f + 0.5f);
        EXPECT_LE(m.GetVelocity().Mag(), kLu + 0.5f);
        EXPECT_EQ(m.GetVelocity().y, 0.0f);
    }
    EXPECT_NEAR(m.GetVelocity().Mag(), kLu, 0.5f);
    EXPECT_EQ(m.GetMovementState(), eMS_Running);
    // Between the walk and the run factor of the desired speed a runner keeps running.
    m.SetDesiredSpeed(kLu / 0.5f);
    Frame(m);
    EXPECT_EQ(m.GetMovementState(), eMS_Running);
}

TEST_F(MovementTest, ALargeTurnWhileAlmostStillTurnsInPlaceAndStops) {
    MovementSystem m;
    Object* o = Character(m);
    m.SetDesiredFacing(VECTOR3D(1, 0, 0));
    const VECTOR3D d = m.GenerateMovement();
    EXPECT_EQ(d, VECTOR3D());
    EXPECT_EQ(m.GetMovementState(), eMS_Stopped);
    // From rest the turn may grow only by the turn acceleration: pi x 2 rev/s^2 x dt^2.
    const float dt = g_GameState.GetTimeStep();
    EXPECT_NEAR(std::fabs(m.GetLastTurnAngle()), 3.1415925f * 2.0f * dt * dt, 1e-5f);
    EXPECT_NEAR(std::fabs(m.GetTurnRate()), 2.0f * std::fabs(m.GetLastTurnAngle()) / dt, 1e-3f);
    m.ApplyMovement(d);
    // The body turned towards +x by that much.
    const VECTOR3D forward = -o->GetFrame().GetAxis(2);
    EXPECT_GT(forward.x, 0.0f);
    EXPECT_NEAR(std::atan2(forward.x, -forward.z), std::fabs(m.GetLastTurnAngle()), 1e-4f);
    // Frame by frame it comes round to face +x and stays there.
    for (int i = 0; i < 60; ++i) Frame(m);
    const VECTOR3D now = -o->GetFrame().GetAxis(2);
    EXPECT_NEAR(now.x, 1.0f, 1e-3f);
    EXPECT_EQ(m.GetMovementAxisVector().Dot(VECTOR3D(1, 0, 0)) > 0.999f, true);
}

TEST_F(MovementTest, FallingDropsTheQueueAndFallsAtMostAtTheFallingSpeed) {
    MovementSystem m;
    Character(m);
    struct Case {
        bool ceiling;
        bool gravityOff;
        float sign;
    } cases[] = {{false, false, -1.0f}, {true, false, 1.0f}, {false, true, 0.0f}};
    for (const Case& c : cases) {
        m.Stop();
        m.SetFalling(true);
        m.SetCeilingWalking(c.ceiling);
        m.SetGravityOff(c.gravityOff);
        for (int i = 0; i < 90; ++i) {
            m.AddNewAcceleration(VECTOR3D(50000, 0, 0), 1.0f);
            Frame(m);
        }
        EXPECT_EQ(m.GetVelocity().x, 0.0f);
        EXPECT_NEAR(m.GetVelocity().y, c.sign * 15 * kLu, 1.0f) << c.ceiling << c.gravityOff;
    }
}

TEST_F(MovementTest, AFrameWithoutTimeNeitherMovesNorTurns) {
    MovementSystem m;
    Character(m);
    m.SetVelocity(VECTOR3D(400, 0, 0));
    m.SetDesiredFacing(VECTOR3D(1, 0, 0));
    Step(0);
    ASSERT_EQ(g_GameState.GetTimeStep(), 0.0f);
    EXPECT_EQ(m.GenerateMovement(), VECTOR3D());
    EXPECT_EQ(m.GetVelocity(), VECTOR3D(400, 0, 0));
    EXPECT_EQ(m.GetTurnRate(), 0.0f);
    EXPECT_TRUE(std::isfinite(m.GetLastFrameSpeed()));
}

TEST_F(MovementTest, AxesSwapTheFacingsAndStatesHaveNames) {
    MovementSystem m;
    Character(m);
    m.SetDesiredFacing(VECTOR3D(0, 0, -2));
    struct Case {
        EMovementDirection to;
        VECTOR3D facing;
    } cases[] = {
        {eMD_NegativeZ, VECTOR3D(0, 0, -1)},  // the current axis: nothing changes
        {eMD_PositiveZ, VECTOR3D(0, 0, 1)},   // opposite
        {eMD_NegativeX, VECTOR3D(-1, 0, 0)},  // 1 to 2: (-z, 0, x)
        {eMD_NegativeZ, VECTOR3D(0, 0, -1)},  // 2 to 0: (-z, 0, x)
    };
    for (const Case& c : cases) {
        m.SetMovementAxis(c.to);
        EXPECT_EQ(m.GetMovementDirection(), c.to);
        EXPECT_NEAR((m.GetFacing() - c.facing).Mag(), 0.0f, 1e-6f) << c.to;
    }
    EXPECT_STREQ(MovementSystem::GetMovementStateString(eMS_TurningRight), "eMS_TurningRight");
    EXPECT_STREQ(MovementSystem::GetMovementStateString(7), "Invalid");
}

TEST_F(MovementTest, TheCurrentEdgeFollowsTheCharacterOverTheGraph) {
    const int a = MoveNodeObject::AddNode(VECTOR3D(4096, 0, 4096), kLu, 0, eMoveNodeFloor);
    const int b = MoveNodeObject::AddNode(VECTOR3D(20480, 0, 4096), kLu, 0, eMoveNodeFloor);
    const int c = MoveNodeObject::AddNode(VECTOR3D(20480, 0, 20480), kLu, 0, eMoveNodeFloor);
    MoveNodeObject::AddLinkedEdge(a, b);
    MoveNodeObject::AddLinkedEdge(b, c);
    MoveNodeObject::CompleteGraph();
    MovementSystem m;
    Object* o = Character(m, VECTOR3D(10000, 0, 4096));
    ASSERT_TRUE(m.InitCurrentEdge());
    const int first = m.GetCurrentEdge();
    EXPECT_EQ(MoveNodeObject::GetEdge(first)->m_iFrom, a);
    Move(o, VECTOR3D(20480, 0, 12000));
    m.UpdateCurrentEdge();
    EXPECT_EQ(MoveNodeObject::GetEdge(m.GetCurrentEdge())->m_iFrom, b);
    EXPECT_EQ(MoveNodeObject::GetEdge(m.GetCurrentEdge())->m_iTo, c);
    // An edge of a save that does not fit this graph is dropped.
    m.SetCurrentEdge(99);
    m.UpdateCurrentEdge();
    EXPECT_NE(m.GetCurrentEdge(), 99);
}

// The movement system as the game object that saves it.
class MoverObject : public QFLObject {
public:
    explicit MoverObject(Object* o) : QFLObject(o) {}
    int Save(DataResource* r) override {
        m.Save(r);
        return 0;
    }
    int Load(DataResource* r) override {
        m.Load(r, m_pEngineObject);
        return 0;
    }
    MovementSystem m;
};

TEST_F(MovementTest, TheMovementSystemComesBackFromItsSavedRecord) {
    Object* o = Place(nullptr, VECTOR3D(100, 0, 100), kDoorRow, 100.0f);
    MoverObject fresh(o);
    using F = testsupport::SavedField;
    std::vector<F> fields = {F::Link("owner", o)};
    const char* vectors[] = {"velocity", "desired facing", "facing", "start axis"};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) fields.push_back(F::Float(vectors[i], static_cast<float>(i * 3 + k + 1)));
    fields.push_back(F::Int("movement direction", 2));
    fields.push_back(F::Int("current edge", 5));
    fields.push_back(F::Int("flag A", 1));
    fields.push_back(F::Int("falling", 1));
    fields.push_back(F::Int("flag B", 1));
    const char* floats[] = {"last turn angle",
                            "turn rate",
                            "spare value",
                            "maximum speed",
                            "maximum acceleration",
                            "stop threshold",
                            "start threshold",
                            "maximum turn speed",
                            "maximum turn acceleration",
                            "speed scale",
                            "walk factor",
                            "run factor",
                            "desired speed",
                            "slow timer",
                            "slow factor"};
    for (int i = 0; i < 15; ++i) fields.push_back(F::Float(floats[i], 10.5f + static_cast<float>(i)));
    fields.push_back(F::Int("movement state", eMS_Running));
    fields.push_back(F::Float("gravity", 3000.0f));
    fields.push_back(F::Float("gravity factor", 0.5f));
    fields.push_back(F::Float("maximum falling speed", 9000.0f));
    for (const char* v : {"start position", "frame displacement"})
        for (int k = 0; k < 3; ++k) fields.push_back(F::Float(v, 100.0f + static_cast<float>(k)));
    testsupport::ExpectSaveRoundTrip(fresh, fields);
}

// ---- The ground constraint --------------------------------------------------------------------

TEST_F(MovementTest, TheGroundConstraintSnapsWithinItsReachAndLiftsOutOfTheGround) {
    struct Case {
        float height;
        uint32_t flags;
        float after;
        bool beyond;
    } cases[] = {
        {300.0f, GroundConstraintManager::kConstrain, 0.0f, false},
        {500.0f, GroundConstraintManager::kConstrain, 500.0f, true},
        {-200.0f, GroundConstraintManager::kConstrain, 0.0f, false},
        {-200.0f, 0, 0.0f, false},   // falling but sunk in: lifted onto the floor
        {300.0f, 0, 300.0f, false},  // falling above the floor: left to fall
        {-200.0f, GroundConstraintManager::kDontLift, -200.0f, false},
    };
    for (const Case& c : cases) {
        Object* o = Place(nullptr, VECTOR3D(8192, c.height, 8192), kDoorRow, 100.0f);
        GroundConstraintManager g(o, 0.76604f, 0.4f, 409.6f);
        g.SetFlags(c.flags);
        g.GroundConstraint(ModelWalkingArgs());
        EXPECT_NEAR(o->GetPosition().y, c.after, 0.01f) << c.height << " flags " << c.flags;
        EXPECT_EQ((g.GetFlags() & GroundConstraintManager::kBeyondSnapDistance) != 0, c.beyond) << c.height;
        EXPECT_EQ(g.GetFloorNorm(), VECTOR3D(0, 1, 0));
        EXPECT_EQ(g.IsNearGround(), !c.beyond);
    }
}

TEST_F(MovementTest, OffTheLandscapeTheGroundIsOutOfReachAndALoadKeepsTheFlags) {
    Object* o = Place(nullptr, VECTOR3D(-30000, 100, -30000), kDoorRow, 100.0f);
    GroundConstraintManager g(o, 0.76604f, 0.4f, 409.6f);
    g.GroundConstraint(ModelWalkingArgs());
    EXPECT_NE(g.GetFlags() & GroundConstraintManager::kBeyondSnapDistance, 0u);
    EXPECT_FALSE(g.IsNearGround());
    EXPECT_NEAR(o->GetPosition().y, 100.0f, 0.01f);

    // A ceiling walker that was falling comes back from its save as it was.
    g.SetCeilingWalking(true);
    g.SetFlag(GroundConstraintManager::kConstrain, false);
    EXPECT_EQ(g.GetFloorNorm(), VECTOR3D(0, -1, 0));
    std::vector<unsigned char> buffer(256);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    g.Save(&out);
    EXPECT_EQ(out.BytesWritten(), 16u);
    GroundConstraintManager h(o, 0.5f, 0.2f, 100.0f);
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    h.Load(&in, o);
    EXPECT_EQ(h.GetFlags(), GroundConstraintManager::kCeilingWalking);
    EXPECT_FLOAT_EQ(h.GetSnapDistance(), 409.6f);
    EXPECT_FLOAT_EQ(h.GetWalker()->GetWalkablePolySlope(), 0.76604f);
    EXPECT_EQ(h.GetFloorNorm(), VECTOR3D(0, -1, 0));
}

}  // namespace movementtest_cpp
}  // namespace
}  // namespace collidetest
