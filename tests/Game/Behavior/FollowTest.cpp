// A follower on a straight graph: it waits while the path to its target is short, runs after it
// once the path is long and stops short of it by the arrival distance; it gives up beyond the
// break-off distance (never with -1), reports a dead target, steps out of the way of a target
// walking at it, and beckons with its idle while it looks at the one beckoned to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/BeckonBehavior.h"
#include "Game/Behavior/FollowBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "LocomotionTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace locotest {
namespace {
namespace followtest_cpp {

using FollowDef = FollowBehaviorDef;
using testsupport::SavedField;
constexpr int kTargetInstance = 7;

float Flat(const VECTOR3D& a, const VECTOR3D& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class FollowTest : public LocomotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocomotionTest::SetUp());
        std::srand(34);  // the pauses between searches draw from it
        g_pLevelObj->Reset();
        Chain({VECTOR3D(0, 0, 0), VECTOR3D(20480, 0, 0), VECTOR3D(40960, 0, 0), VECTOR3D(61440, 0, 0)});
        m_iIdleRow = TemplateRow(IdleBehaviorDef::kClassId, {});
        m_iLookRow = TemplateRow(LookAtBehaviorDef::kClassId, {});
    }
    void TearDown() override {
        g_pLevelObj->Reset();
        LocomotionTest::TearDown();
    }
    // The target, an NPC of its own, placed as the level's instance the follow template names.
    Npc* Target(const VECTOR3D& at, int row = -1, int instance = kTargetInstance) {
        Npc* target = MakeNpc(row == -1 ? NpcRow(true) : row, at, 1800.0f);
        const int slot = g_pLevelObj->Allocate(1);
        g_pLevelObj->SetId(slot, instance);
        g_pLevelObj->SetObject(slot, target->GetEngineObject());
        return target;
    }
    // A follower on the graph whose follow template holds the given (index, value) pairs, its
    // follow started under a harness that keeps its reports.
    Npc* Follower(const VECTOR3D& at, const std::vector<std::pair<int, int>>& follow = {},
                  int instance = kTargetInstance) {
        std::vector<std::pair<int, int>> values{{FollowDef::FollowTarget, instance}};
        values.insert(values.end(), follow.begin(), follow.end());
        const int row = TemplateRow(FollowDef::kClassId, values);
        Npc* npc = MakeNpc(TemplateRow(NPCDef::kClassId,
                                       {{NPCDef::MoveTo, m_iMoveRow},
                                        {NPCDef::MovementAnim, m_iAnimRow},
                                        {NPCDef::Idle, m_iIdleRow},
                                        {NPCDef::LookAt, m_iLookRow},
                                        {NPCDef::UseNodeGraph, 1}},
                                       {{NPCDef::OverriddenBehaviors, {row}}}),
                           at, 1800.0f);
        m_pHarness = Drive(npc, [](Harness& h) { h.AddChildBehavior(Id::kFollow, kWholeBody, nullptr); });
        return npc;
    }
    FollowBehavior* Follow() const { return static_cast<FollowBehavior*>(m_pHarness->Child(Id::kFollow)); }
    bool Has(int id) const {
        FollowBehavior* f = Follow();
        return f && f->HaveChild(id);
    }

    Harness* m_pHarness = nullptr;
    int m_iIdleRow = -1, m_iLookRow = -1;
};

TEST_F(FollowTest, ItWaitsNearItsTargetAndRunsAfterItOnceThePathIsLong) {
    Npc* target = Target(VECTOR3D(8192, 0, 0));
    Npc* npc = Follower(VECTOR3D(0, 0, 0));
    ASSERT_NE(Follow(), nullptr);
    EXPECT_EQ(Follow()->GetTarget(), target->GetEngineObject());
    // 4 level units of path, below the 10 that set it off: it idles where it stands, searching
    // again every half second to second.
    int searches = 0;
    for (int i = 0; i < 90; ++i) {
        const float before = Follow()->GetPathTimer();
        Frame();
        searches += Follow()->GetPathTimer() > before;  // a search came back and set the next
        ASSERT_FALSE(Has(Id::kMoveTo)) << "frame " << i;
    }
    EXPECT_TRUE(Has(Id::kIdle));
    EXPECT_GE(searches, 2);
    EXPECT_LT(Flat(npc->GetEngineObject()->GetPosition(), VECTOR3D(0, 0, 0)), 1.0f);

    // The target goes 30 level units off: the next search finds the path long, the follower runs
    // after it along the graph and stops within 5 level units of path, idling again.
    const VECTOR3D far(61440, 0, 0);
    target->GetEngineObject()->SetPosition(far);
    bool ran = false;
    int frame = 0;
    for (; frame < 1500 && !(ran && !Has(Id::kMoveTo)); ++frame) {
        Frame();
        if (Has(Id::kMoveTo)) {
            ran = true;
            EXPECT_FALSE(Has(Id::kIdle)) << "no waiting child while it approaches";
        }
    }
    ASSERT_TRUE(ran);
    ASSERT_FALSE(Has(Id::kMoveTo)) << "still going after " << frame << " frames";
    const float left = Flat(npc->GetEngineObject()->GetPosition(), far);
    EXPECT_LE(left, 5.0f * 2048.0f + 400.0f);
    EXPECT_GT(left, 2048.0f) << "it stops short of the target, not on it";
    EXPECT_TRUE(Has(Id::kIdle));
    const VECTOR3D stopped = npc->GetEngineObject()->GetPosition();
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_LT(Flat(npc->GetEngineObject()->GetPosition(), stopped), 1.0f);
    EXPECT_EQ(m_pHarness->Count(Id::kFollow, Behavior::kFailed), 0);
    RecordProperty("frames", std::to_string(frame));
}

TEST_F(FollowTest, BreakingOffAndADeadTarget) {
    const struct Case {
        const char* what;
        float breakOff;  // level units
        bool dead;
        int finished, failed;
        bool keepsTarget;
    } cases[] = {
        {"beyond the break-off distance it gives up the target", 1.0f, false, 0, 1, false},
        {"-1 never breaks off", -1.0f, false, 0, 0, true},
        {"0 never breaks off either", 0.0f, false, 0, 0, true},
        {"a dead target is reported every frame", -1.0f, true, 10, 0, true},
    };
    // Each pair on its own stretch of the graph, far from the others.
    std::vector<Harness*> harnesses;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float x = 20480.0f * static_cast<float>(i);
        const int instance = kTargetInstance + static_cast<int>(i);
        Npc* target = Target(VECTOR3D(x + 8192.0f, 0, 0), -1, instance);
        if (cases[i].dead) target->SetHealth(0.0f);
        Follower(VECTOR3D(x, 0, 0), {{FollowDef::BreakOffRadius, F(cases[i].breakOff)}}, instance);
        harnesses.push_back(m_pHarness);
    }
    for (int i = 0; i < 10; ++i) Frame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        m_pHarness = harnesses[i];
        EXPECT_EQ(m_pHarness->Count(Id::kFollow, Behavior::kFinished), c.finished);
        EXPECT_EQ(m_pHarness->Count(Id::kFollow, Behavior::kFailed), c.failed);
        EXPECT_EQ(Follow()->GetTarget() != nullptr, c.keepsTarget);
        EXPECT_TRUE(Has(Id::kIdle)) << "it waits either way";
    }
}

// The target walks straight at the waiting follower, which stands a little off its line: it
// steps the target's box width and half a level unit aside, away from the line, and waits there
// again.
TEST_F(FollowTest, ATargetWalkingAtTheFollowerMakesItStepAside) {
    // It walks straight through, avoiding no one.
    using MoveDef = MoveToBehaviorDef;
    const int straight = TemplateRow(MoveDef::kClassId, {{MoveDef::CharacterAvoidanceWeight, F(0.0f)},
                                                         {MoveDef::SeparationWeight, F(0.0f)}});
    Npc* walker = Target(
        VECTOR3D(26000, 0, 0),
        TemplateRow(NPCDef::kClassId, {{NPCDef::MoveTo, straight}, {NPCDef::MovementAnim, m_iAnimRow}}));
    Harness* walk = Drive(walker, [](Harness& h) {
        MoveToInit init;
        init.m_vPosition = VECTOR3D(10000, 0, 0);
        init.m_rArrivalRadius = 512.0f;
        init.m_eMoveState = eMS_Walking;
        init.m_fFollowNodeGraph = 0;
        h.AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    });
    Npc* npc = Follower(VECTOR3D(20480, 0, 300));
    bool stepped = false;
    float aside = 0.0f;
    for (int i = 0; i < 200 && !stepped; ++i) {
        Frame();
        stepped = (Follow()->GetFlags() & FollowBehavior::kSideStep) != 0;
    }
    ASSERT_TRUE(stepped) << "the walker is at " << walker->GetEngineObject()->GetPosition().x;
    EXPECT_TRUE(Has(Id::kMoveTo));
    EXPECT_FALSE(Has(Id::kIdle));
    for (int i = 0; i < 100; ++i) {
        Frame();
        aside = std::max(aside, npc->GetEngineObject()->GetPosition().z);
    }
    // Its goal lies the walker's box width (the first edge of the box) and half a level unit off,
    // on its own (+z) side; it stops within 1,024 of it.
    const float e = walker->GetEngineObject()->GetBoundingBox().edge[0].x;
    EXPECT_GT(aside, 300.0f + e - 100.0f);
    EXPECT_LT(aside, 300.0f + e + 1024.0f + 300.0f);
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(Follow()->GetFlags() & FollowBehavior::kSideStep, 0u) << "the step ends within 3 s";
    EXPECT_TRUE(Has(Id::kIdle));
    EXPECT_GE(walk->reports.size(), 1u);
}

TEST_F(FollowTest, ABeckonLooksAtItsTargetAndPassesTheGesturesUp) {
    Npc* target = Target(VECTOR3D(8192, 0, 0));
    Npc* npc =
        MakeNpc(TemplateRow(NPCDef::kClassId, {{NPCDef::Idle, m_iIdleRow}, {NPCDef::LookAt, m_iLookRow}}),
                VECTOR3D(0, 0, 0), 1800.0f);
    Harness* h = Drive(npc, [target](Harness& hh) {
        BeckonInit init;
        init.m_olTarget.SetObject(target->GetEngineObject());
        hh.AddChildBehavior(Id::kBeckon, kWholeBody, &init);
    });
    Behavior* beckon = h->Child(Id::kBeckon);
    ASSERT_NE(beckon, nullptr);
    EXPECT_TRUE(beckon->HaveChild(Id::kLookAt));
    EXPECT_TRUE(beckon->HaveChild(Id::kIdle));
    // The idle's gesture reports go up unchanged; other reports stop at the beckon.
    beckon->InternalMessage(Id::kIdle, Behavior::kEngaged, nullptr);
    beckon->InternalMessage(Id::kIdle, Behavior::kFinished, nullptr);
    beckon->InternalMessage(Id::kLookAt, Behavior::kFinished, nullptr);
    EXPECT_EQ(h->Count(Id::kBeckon, Behavior::kEngaged), 1);
    EXPECT_EQ(h->Count(Id::kBeckon, Behavior::kFinished), 1);
}

TEST_F(FollowTest, ItsRecordIsTheFlagsTheSearchTimerAndTheApproachDistance) {
    FollowBehavior fresh(Id::kFollow, kWholeBody, nullptr);
    struct Record : QFLObject {
        explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
        int Save(DataResource* r) override { return b.Save(r), 0; }
        int Load(DataResource* r) override { return b.Load(nullptr, r), 0; }
        Behavior& b;
    } record(fresh);
    testsupport::ExpectSaveRoundTrip(record, {
                                                 SavedField::Int("flags", 0x5),
                                                 SavedField::Float("path timer", 0.75f),
                                                 SavedField::Float("approach distance", 40960.0f),
                                             });
    EXPECT_EQ(fresh.GetFlags(), 0x5u);
    EXPECT_FLOAT_EQ(fresh.GetApproachDist(), 40960.0f);
}

}  // namespace followtest_cpp
}  // namespace
}  // namespace locotest
