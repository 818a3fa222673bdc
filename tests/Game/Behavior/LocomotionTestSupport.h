// NPCs that move: a character with ready, walk (1 lu/s) and run (4 lu/s) clips whose root carries
// the ground speed, NPC, MoveTo and MovementAnim template rows, NPCs with actors whose tree, move
// and ground step the test runs frame by frame, a root that hands a test behaviour in and keeps
// the reports it gets, and floor graphs built node by node.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/Anim/AnimTestSupport.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Behavior/Locomotion/ObstacleAvoidanceBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Nav/TrafficLightManager.h"
#include "Game/Npc/Npc.h"
#include "bench/DemoLandscape.h"
#include "support/GameObjectTestSupport.h"

namespace locotest {

using gametest::F;
using Id = NpcBehaviorManager::EBehaviorId;

inline unsigned int g_uiClock = 1000;
inline unsigned int Clock() { return g_uiClock; }

constexpr uint16_t kCharacter = 1, kLimbed = 2, kReady = 10, kWalk = 11, kRun = 12, kLaunch = 13, kFly = 14,
                   kLand = 15;
constexpr float kWalkSpeed = 2048.0f, kRunSpeed = 4.0f * 2048.0f;

// A child handed to the root: starts what the test says, keeps every report it is sent.
class Harness : public Behavior {
public:
    Harness(BehaviorManager* m, std::function<void(Harness&)> start)
        : Behavior(NpcBehaviorManager::kTest, kWholeBody, m), m_Start(std::move(start)) {}
    void Start() override {
        if (m_Start) m_Start(*this);
    }
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override {
        reports.push_back({child, message});
        if (onReport) onReport(child, message, result);
        return 1;
    }
    const char* GetString() const override { return "Harness"; }
    int Count(int child, int message) const {
        int n = 0;
        for (const auto& r : reports) n += r.first == child && r.second == message;
        return n;
    }
    Behavior* Child(int id) const {
        const int i = FindChild(id);
        return i == -1 ? nullptr : GetChild(i);
    }

    std::vector<std::pair<int, int>> reports;
    std::function<void(int, int, const BehaviorRetVal*)> onReport;

private:
    std::function<void(Harness&)> m_Start;
};

class LocomotionTest : public animtest::AnimFixture {
protected:
    static constexpr DatabaseID kRowDb = 0x71;

    void SetUp() override {
        AnimFixture::SetUp();
        AnimClock::Restore();  // the clips run on the game clock the frames step
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        using animtest::Motion;
        // Channels that are not their nodes' numbers: channel 0 is the last node.
        tools::CharacterDesc figure = animtest::Skeleton(3);
        figure.channels = {{2, {}}, {0, {}}, {1, {}}};
        Write({{kCharacter, animtest::CharacterUnit(figure)}, {kLimbed, LimbedUnit()}},
              {{kReady, Motion(3, 1.0f, 0.1f, 0.0f, 0.0f)},
               {kWalk, Motion(3, 1.0f, 0.1f, 0.0f, 1.0f)},
               {kRun, Motion(3, 0.5f, 0.1f, 0.0f, 2.0f)},
               {kLaunch, Motion(3, 0.3f, 0.1f, 0.0f, 0.0f, false, "launch")},
               {kFly, Motion(3, 0.5f, 0.1f, 0.0f, 0.0f, true, "fly")},
               {kLand, Motion(3, 0.3f, 0.1f, 0.0f, 0.0f, false, "land")}});
        for (uint16_t a : {kReady, kWalk, kRun, kLaunch, kFly, kLand}) {
            Animation* loaded = LoadAnimation(a);
            ASSERT_NE(loaded, nullptr);
            loaded->Release();
        }
        g_uiClock = 1000;
        SetMillisecondClock(&Clock);
        g_GameState.Pause(false, false);
        timers.Reset(true);
        g_GameState.UpdateTime();
        Step(33);
        g_PathfindingManager.Reset();
        MoveNodeObject::ClearNodeGraph();
        ObstacleAvoidanceBehavior::ForgetCandidates();
        m_iRootRow = Row(RootIdleBehaviorDef::kClassId);
        m_iAnimRow = TemplateRow(MovementAnimBehaviorDef::kClassId,
                                 {{MovementAnimBehaviorDef::ReadyAnim, int(animtest::Id(kReady))},
                                  {MovementAnimBehaviorDef::WalkAnim, int(animtest::Id(kWalk))},
                                  {MovementAnimBehaviorDef::RunAnim, int(animtest::Id(kRun))}});
        m_iMoveRow = TemplateRow(MoveToBehaviorDef::kClassId, {});
    }
    void TearDown() override {
        for (Npc* npc : m_Npcs) {
            Object* o = npc->GetEngineObject();
            delete npc;
            o->SetQFLObject(NullQFLObject::Get());
        }
        m_Npcs.clear();
        m_NpcActors.clear();  // their objects free them
        for (auto& o : m_Placed) {
            g_ObjectManager.RemoveFromDestroyQueue(o.get());
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
        }
        m_Placed.clear();
        g_ObjectManager.SetPlayerObject(nullptr);
        ObstacleAvoidanceBehavior::ForgetCandidates();
        MoveNodeObject::ClearNodeGraph();
        g_PathfindingManager.Reset();
        for (auto it = m_Dbs.rbegin(); it != m_Dbs.rend(); ++it) g_Templatedb.RemoveDatabase(*it);
        m_Dbs.clear();
        TemplateDataBase::SetDefinitionLookup(nullptr);
        SetMillisecondClock(nullptr);
        AnimFixture::TearDown();
    }

    // The test character with a channel for each node and a sphere on each, node 2's channel a
    // part that can be cut off (its vertices the mesh's render group 0).
    static tools::ModelUnitResources LimbedUnit() {
        tools::CharacterDesc c = animtest::Skeleton(3);
        for (int i = 0; i < 3; ++i) c.channels.push_back({i, {}});
        c.channels[2].parts = {0};
        c.spheres = {{1, 0, {0, 0, 0}, 0.5f, 0}, {0, 2, {0, 0, 0}, 0.2f, 1}, {0, 0, {0, 0, 0}, 0.2f, 2}};
        return animtest::CharacterUnit(c);
    }
    static void Step(unsigned int ms) {
        g_uiClock += ms;
        g_GameState.UpdateTime();
    }
    int Row(unsigned int classId, const std::vector<int>& values = {}) {
        const DatabaseID db = static_cast<DatabaseID>(kRowDb + m_Dbs.size());
        m_Dbs.push_back(db);
        return gametest::AddRow(db, classId, values);
    }
    // A row of the class at the registry's defaults but for the given (index, value) pairs.
    int TemplateRow(unsigned int classId, const std::vector<std::pair<int, int>>& values,
                    const std::vector<std::pair<int, std::vector<int>>>& lists = {}) {
        return Row(classId, gametest::TemplateValues(classId, values, lists));
    }
    // An NPC template naming the MoveTo and MovementAnim rows; on the graph when asked.
    int NpcRow(bool onGraph, const std::vector<std::pair<int, int>>& more = {}) {
        std::vector<std::pair<int, int>> v{{NPCDef::MoveTo, m_iMoveRow},
                                           {NPCDef::MovementAnim, m_iAnimRow},
                                           {NPCDef::UseNodeGraph, onGraph ? 1 : 0}};
        v.insert(v.end(), more.begin(), more.end());
        return TemplateRow(NPCDef::kClassId, v);
    }
    // An object of the row with a body `width` across and `height` tall standing at the point.
    Object* Place(int row, const VECTOR3D& at, float width = 900.0f, float height = 3400.0f) {
        m_Placed.push_back(std::make_unique<Object>());
        Object* o = m_Placed.back().get();
        SimpleFrame f;
        f.position = at;
        o->MakeObject(row, g_Templatedb(row), &f, true);
        const BoundingSphere sphere(VECTOR3D(0.0f, 0.5f * height, 0.0f), 0.5f * std::max(width, height));
        const BoundingBox box(VECTOR3D(-0.5f * width, 0.0f, -0.5f * width), VECTOR3D(width, 0.0f, 0.0f),
                              VECTOR3D(0.0f, height, 0.0f), VECTOR3D(0.0f, 0.0f, width));
        o->SetBoundingSphere(&sphere);
        o->SetBoundingBox(&box);
        return o;
    }
    // An NPC of the row with the test character, set up, idling in its root.
    Npc* MakeNpc(int row, const VECTOR3D& at, float height = 3400.0f, uint16_t character = kCharacter) {
        Object* o = Place(row, at, 900.0f, height);
        o->SetModelID(animtest::Id(character));
        o->SetFlags(1u);  // visible, so that its actor animates
        Actor* a = Actor::Create(o);
        m_NpcActors.push_back(a);
        Character* c = LoadCharacter(character);
        a->SetObject(o, c);
        if (c) c->Release();
        o->SetActor(a);
        auto* npc = new Npc(o);
        o->SetQFLObject(npc);
        m_Npcs.push_back(npc);
        g_QFLGlobals.m_NPCList.Add(o);
        npc->GetMovementSystem().Initialize(o, 4.0f * 2048.0f, 15.0f * 2048.0f, 0.1f * 2048.0f,
                                            15.0f * 2048.0f, 2.0f, 1.0f, 1.0f);
        npc->GetBehaviorManager().Initialize(o, -1, m_iRootRow);
        EXPECT_TRUE(npc->SetUp());
        return npc;
    }

public:
    static NpcBehaviorManager& Manager(Npc* npc) {
        return static_cast<NpcBehaviorManager&>(npc->GetBehaviorManager());
    }
    // Replaces the NPC's idle with a harness that starts what the test gives it.
    static Harness* Drive(Npc* npc, std::function<void(Harness&)> start) {
        Behavior* root = Manager(npc).GetRoot();
        root->ClearChildren();
        auto* h = new Harness(&Manager(npc), std::move(start));
        root->AddChildBehavior(h, nullptr);
        return h;
    }

protected:
    // One frame of `ms` for every NPC: the run step, then the end of the move and the edge.
    void Frame(unsigned int ms = 33) {
        Step(ms);
        g_PathfindingManager.Update();
        for (Npc* npc : m_Npcs) {
            npc->Run();
            if (Actor* a = npc->GetActor()) a->UpdateAnimationTimes();  // clips and their transitions advance
            npc->GetMovementSystem().FinishedFrame();
            if (npc->ParamInt(NPCDef::UseNodeGraph, 0)) npc->GetMovementSystem().UpdateCurrentEdge();
        }
    }
    // A floor node of the given side (lu) at each point, linked in a chain; returns the nodes.
    static std::vector<int> Chain(const std::vector<VECTOR3D>& points, float side = 8.0f) {
        std::vector<int> nodes;
        for (const VECTOR3D& p : points)
            nodes.push_back(MoveNodeObject::AddNode(p, side * 2048.0f, 0.0f, eMoveNodeFloor));
        for (size_t i = 1; i < nodes.size(); ++i) MoveNodeObject::AddLinkedEdge(nodes[i - 1], nodes[i]);
        MoveNodeObject::CompleteGraph();
        return nodes;
    }

    std::vector<Npc*> m_Npcs;
    std::vector<Actor*> m_NpcActors;
    std::vector<std::unique_ptr<Object>> m_Placed;
    std::vector<DatabaseID> m_Dbs;
    int m_iRootRow = -1, m_iAnimRow = -1, m_iMoveRow = -1;
};

// NPCs over the demo's own ground, run through their detect step as well as their run step.
class DemoGroundTest : public LocomotionTest {
protected:
    void SetUp() override {
        LocomotionTest::SetUp();
        g_Land.Reset();
        ASSERT_TRUE(LoadDemoLandscape(g_Land, {}, false));
    }
    void TearDown() override {
        g_Land.Reset();
        LocomotionTest::TearDown();
    }
    // The full frame of the NPCs: their run step and their ground step.
    void GroundFrame(unsigned int ms = 33) {
        Step(ms);
        for (Npc* npc : m_Npcs) {
            npc->Run();
            if (Actor* a = npc->GetActor()) a->UpdateAnimationTimes();
            npc->Detect();
        }
    }
    // The height of the floor below the point, or -1e9 where there is none.
    static float Ground(const VECTOR3D& at) {
        const int layer =
            g_Land.LayerBelow(-1, at + VECTOR3D(0, 10000, 0), GroundConstraintManager::kFloorMask);
        return layer == -1 ? -1e9f : g_Land.ActualHeight(layer, at.x, at.y + 10000.0f, at.z, 0, 0);
    }
};

}  // namespace locotest
