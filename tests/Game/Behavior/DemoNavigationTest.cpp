// NPCs bound to the demo level's movement graph, on its own ground, moved by their behaviour trees
// through the path search's turns: one sent from beyond the pond walks round it, through the
// doorway and up the ramp and stops where it was sent; one sent to the hero walks to it along the
// graph, round a figure standing on the ramp and a crate in its way, and faces it once there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Game/Behavior/Locomotion/CeilingFloorTransitionBehavior.h"
#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Nav/DemoGraphSupport.h"
#include "LocomotionTestSupport.h"

namespace locotest {
namespace {
namespace demonavigationtest_cpp {

float Flat(const VECTOR3D& a, const VECTOR3D& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class DemoNavigationTest : public DemoGroundTest, public demograph::DemoGraph {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DemoGroundTest::SetUp());
        std::srand(61);  // the follower's check intervals draw from it
        ASSERT_NO_FATAL_FAILURE(Build());
    }
    // The game's order: the search turns, then each NPC's run and its detect step (collision, the
    // ground constraint, the graph edge).
    void NavFrame() {
        Step(33);
        g_PathfindingManager.Update();
        for (Npc* npc : m_Npcs) {
            npc->Run();
            if (Actor* a = npc->GetActor()) {
                a->UpdateAnimationTimes();
                // What the model loader's set-up does for a drawn object: the animated sphere,
                // under which the ground constraint probes, follows the body.
                a->UpdateWorldSphere();
            }
            npc->Detect();
        }
    }
    Npc* OnTheGround(int row, VECTOR3D at) {
        at.y = Ground(at);
        return MakeNpc(row, at, 1800.0f);
    }
    // Every frame: on the ground, on the graph and inside the region of its edge, or no further
    // out than `slack`.
    static void ExpectOnTheGraph(Npc* npc, int frame, float slack = 0.0f) {
        const int edge = npc->GetMovementSystem().GetCurrentEdge();
        ASSERT_NE(edge, -1) << "frame " << frame;
        const VECTOR3D p = npc->GetEngineObject()->GetPosition();
        ASSERT_TRUE(MoveNodeObject::IsInEdgeRegion(edge, p, -slack, false)) << "frame " << frame;
        ASSERT_EQ(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kBeyondSnapDistance,
                  0u)
            << "frame " << frame;
        ASSERT_NEAR(p.y, Ground(p), 420.0f) << "frame " << frame;
    }
};

TEST_F(DemoNavigationTest, SentFromBeyondThePondAnNpcWalksRoundItUpTheRampAndStopsThere) {
    Npc* npc = OnTheGround(NpcRow(true), NodeAt(206));
    const VECTOR3D goal = NodeAt(216);
    Harness* h = Drive(npc, [goal](Harness& hh) {
        MoveToInit init;
        init.m_vPosition = goal;
        init.m_rArrivalRadius = 1024.0f;
        init.m_eMoveState = eMS_Walking;
        hh.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    });
    std::set<int> passed;
    float highest = -1e9f;
    int frame = 0;
    for (; frame < 6000 && h->Count(Id::kMoveTo, Behavior::kFinished) == 0; ++frame) {
        NavFrame();
        ASSERT_NO_FATAL_FAILURE(ExpectOnTheGraph(npc, frame));
        const VECTOR3D p = npc->GetEngineObject()->GetPosition();
        highest = std::max(highest, p.y);
        for (const auto& [id, n] : node)
            if (Flat(p, MoveNodeObject::GetPosition(n)) < 2048.0f) passed.insert(id);
    }
    ASSERT_EQ(h->Count(Id::kMoveTo, Behavior::kFinished), 1) << "not there after " << frame << " frames";
    EXPECT_EQ(h->Count(Id::kMoveTo, Behavior::kFailed), 0);
    EXPECT_LE(Flat(npc->GetEngineObject()->GetPosition(), goal), 1024.0f + 400.0f);
    // Round the pond on one side or the other, through the doorway, past the ramp's foot and its
    // middle: never across the water.
    EXPECT_TRUE((passed.count(200) && passed.count(201)) || (passed.count(207) && passed.count(203)));
    for (int id : {202, 210, 212, 213, 214, 215}) EXPECT_TRUE(passed.count(id)) << "node " << id;
    EXPECT_GT(highest, 2000.0f) << "up the ramp";
    // It stands where it stopped.
    const VECTOR3D stopped = npc->GetEngineObject()->GetPosition();
    for (int i = 0; i < 60; ++i) NavFrame();
    EXPECT_LT(Flat(npc->GetEngineObject()->GetPosition(), stopped), 1.0f);
    EXPECT_EQ(npc->GetMovementSystem().GetMovementState(), eMS_Stopped);
    RecordProperty("frames", std::to_string(frame));
}

TEST_F(DemoNavigationTest, SentToTheHeroAnNpcWalksRoundTheFigureAndTheCrateAndFacesIt) {
    // The hero at the top of the ramp; the walker in the middle zone. Its way goes up the ramp
    // between the demo's two figures, standing where the level puts them, past a crate the NPCs
    // avoid at the ramp's foot.
    VECTOR3D heroAt = NodeAt(216) + VECTOR3D(0, 0, 1200);
    heroAt.y = Ground(heroAt);
    Object* hero = Place(Row(StaticObjectDef::kClassId, {0}), heroAt);
    std::vector<Npc*> figures;
    for (int id : {70, 71}) {
        const tools::LevelInstance* in = Instance(id);
        ASSERT_NE(in, nullptr);
        figures.push_back(OnTheGround(NpcRow(true), DemoGraph::At(*in)));
    }
    constexpr float kCrate = 1200.0f;
    VECTOR3D crateAt = NodeAt(213) + (NodeAt(214) - NodeAt(213)) * 0.5f;
    crateAt.y = Ground(crateAt);
    Object* crate = Place(Row(StaticObjectDef::kClassId, {1}), crateAt, kCrate, kCrate);
    ObstacleAvoidanceBehavior::AddCandidate(crate);

    Npc* npc = OnTheGround(NpcRow(true), NodeAt(212));
    bool faced = false;
    Harness* h = Drive(npc, [hero](Harness& hh) {
        MoveToInit init;
        init.m_olTarget.SetObject(hero);
        init.m_rArrivalRadius = 2048.0f;
        init.m_eMoveState = eMS_Walking;
        hh.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    });
    h->onReport = [&](int child, int message, const BehaviorRetVal*) {
        if (child == Id::kMoveTo && message == Behavior::kFinished) {
            FaceTowardsInit init;
            init.m_olTarget.SetObject(hero);
            h->ChangeChildBehavior(Id::kFaceTowards, kWholeBody, &init);
        }
        if (child == Id::kFaceTowards && message == Behavior::kFinished) faced = true;
    };
    const float radii = 2.0f * Npc::GetColliderRadius(npc->GetEngineObject());
    float nearestFigure = 1e9f, intoCrate = 1e9f;
    int frame = 0;
    for (; frame < 2000 && !faced; ++frame) {
        NavFrame();
        // These bodies have no colliders, so the collision layer's walls along the graph edge do
        // not hold them in: the avoidance of the figures may push one out by up to its radius.
        ASSERT_NO_FATAL_FAILURE(ExpectOnTheGraph(npc, frame, 0.5f * radii));
        const VECTOR3D p = npc->GetEngineObject()->GetPosition();
        for (Npc* f : figures)
            nearestFigure = std::min(nearestFigure, Flat(p, f->GetEngineObject()->GetPosition()));
        intoCrate = std::min(intoCrate, std::max(std::fabs(p.x - crateAt.x), std::fabs(p.z - crateAt.z)));
    }
    ASSERT_TRUE(faced) << "after " << frame << " frames: " << h->reports.size() << " reports";
    EXPECT_EQ(h->Count(Id::kMoveTo, Behavior::kFailed), 0);
    const VECTOR3D p = npc->GetEngineObject()->GetPosition();
    EXPECT_LE(Flat(p, heroAt), 2048.0f + 400.0f) << "it came to the hero";
    VECTOR3D toHero = heroAt - p;
    toHero.y = 0.0f;
    toHero.Normalize();
    const VECTOR3D facing = -npc->GetEngineObject()->GetFrame().GetAxis(2);
    EXPECT_GT(facing.x * toHero.x + facing.z * toHero.z, std::cos(2.0f * 3.14159265f / 180.0f))
        << "facing the hero";
    // Arrived, it stands: a move to stop at its goal leaves the NPC no speed to glide on with.
    const VECTOR3D stopped = p;
    for (int i = 0; i < 30; ++i) NavFrame();
    EXPECT_LT(Flat(npc->GetEngineObject()->GetPosition(), stopped), 1.0f) << "it stands by the hero";
    EXPECT_GT(nearestFigure, radii) << "round the figures, not through them";
    EXPECT_GT(intoCrate, 0.5f * kCrate) << "round the crate, not through it";
    for (size_t i = 0; i < figures.size(); ++i)
        EXPECT_LT(Flat(figures[i]->GetEngineObject()->GetPosition(), DemoGraph::At(*Instance(i ? 71 : 70))),
                  1.0f)
            << "the figures stand";
    RecordProperty("frames", std::to_string(frame));
    RecordProperty("nearestFigure", std::to_string(nearestFigure));
    RecordProperty("intoCrate", std::to_string(intoCrate));
}

// A ceiling walker sent from the middle zone to the far end of the cave roof's underside: along
// the floor to the node below the roof, up at the change (its launch, flight and landing clips),
// then along the underside, held to it, and stopping there.
TEST_F(DemoNavigationTest, SentOntoTheCaveRoofAnNpcChangesToTheUndersideAndWalksIt) {
    using Def = CeilingFloorTransitionBehaviorDef;
    const int change = TemplateRow(Def::kClassId, {{Def::FloorToCeilingLaunch, int(animtest::Id(kLaunch))},
                                                   {Def::FloorToCeilingFly, int(animtest::Id(kFly))},
                                                   {Def::FloorToCeilingLand, int(animtest::Id(kLand))}});
    const int row = TemplateRow(
        NPCDef::kClassId,
        {{NPCDef::MoveTo, m_iMoveRow}, {NPCDef::MovementAnim, m_iAnimRow}, {NPCDef::UseNodeGraph, 1}},
        {{NPCDef::OverriddenBehaviors, {change}}});
    Npc* npc = OnTheGround(row, NodeAt(212));
    const VECTOR3D goal = NodeAt(603);
    Harness* h = Drive(npc, [goal](Harness& hh) {
        MoveToInit init;
        init.m_vPosition = goal;
        init.m_rArrivalRadius = 1024.0f;
        init.m_eMoveState = eMS_Walking;
        init.m_fCeilingEdges = 1;
        init.m_iEndSurface = 2;
        hh.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    });
    const float roof = NodeAt(601).y;
    std::vector<std::string> phases;  // each change of the whole-body clip
    int frame = 0, firstOnCeiling = -1;
    for (; frame < 4000 && h->Count(Id::kMoveTo, Behavior::kFinished) == 0; ++frame) {
        NavFrame();
        const VECTOR3D p = npc->GetEngineObject()->GetPosition();
        if (npc->IsCeilingWalking() && firstOnCeiling == -1 &&
            !(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kBeyondSnapDistance) &&
            std::fabs(p.y - roof) < 420.0f)
            firstOnCeiling = frame;
        if (firstOnCeiling != -1) {
            // Hanging from the underside the rest of the way.
            ASSERT_TRUE(npc->IsCeilingWalking()) << "frame " << frame;
            ASSERT_NEAR(p.y, roof, 420.0f) << "frame " << frame;
        } else {
            ASSERT_LT(p.y, roof + 420.0f) << "frame " << frame;
        }
        const DataUnitID clip = npc->GetActor()->GetAnimID(0);
        for (uint16_t c : {kLaunch, kFly, kLand})
            if (clip == animtest::Id(c) && (phases.empty() || phases.back() != std::to_string(c)))
                phases.push_back(std::to_string(c));
    }
    ASSERT_EQ(h->Count(Id::kMoveTo, Behavior::kFinished), 1)
        << "not there after " << frame << " frames; on the ceiling from frame " << firstOnCeiling;
    EXPECT_EQ(h->Count(Id::kMoveTo, Behavior::kFailed), 0);
    EXPECT_NE(firstOnCeiling, -1);
    EXPECT_EQ(phases, (std::vector<std::string>{std::to_string(kLaunch), std::to_string(kFly),
                                                std::to_string(kLand)}));
    const VECTOR3D p = npc->GetEngineObject()->GetPosition();
    EXPECT_LE(Flat(p, goal), 1024.0f + 400.0f);
    EXPECT_NEAR(p.y, roof, 420.0f);
    RecordProperty("frames", std::to_string(frame));
}

}  // namespace demonavigationtest_cpp
}  // namespace
}  // namespace locotest
