// Routes of linked waypoints: a dead end finishes the walk, a fork never leads back the way the NPC
// came, an exact waypoint takes the NPC out of the world for a one-second blend onto it, the start
// and the resumption after a fight follow the template, and a leader waits for its followers,
// beckoning, until they have caught up and a gesture has ended.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/BeckonBehavior.h"
#include "Game/Behavior/WaypointBehavior.h"
#include "Game/Npc/Waypoint.h"
#include "LocomotionTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace locotest {
namespace {
namespace waypointtest_cpp {

using WB = WaypointBehaviorDef;
using WP = WaypointDef;
using testsupport::SavedField;

// A game object that keeps the numbers of the messages it receives.
class Inbox : public QFLObject {
public:
    explicit Inbox(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        numbers.push_back(m->message->GetMsgValue() & 0xffffu);
        if (onMessage) onMessage();
        return 0;
    }
    std::vector<unsigned int> numbers;
    std::function<void()> onMessage;
};

class WaypointTest : public LocomotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocomotionTest::SetUp());
        std::srand(83);
        g_pLevelObj->Reset();
        m_iIdleRow = TemplateRow(IdleBehaviorDef::kClassId, {});
        m_iLookRow = TemplateRow(LookAtBehaviorDef::kClassId, {});
    }
    void TearDown() override {
        for (auto& inbox : m_Inboxes) inbox->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Inboxes.clear();
        g_pLevelObj->Reset();
        LocomotionTest::TearDown();
    }
    // A placed object registered as the level's instance `id`.
    Object* Instance(Object* o, int id) {
        const int slot = g_pLevelObj->Allocate(1);
        g_pLevelObj->SetId(slot, id);
        g_pLevelObj->SetObject(slot, o);
        return o;
    }
    // A waypoint at the point, instance `id`, its template at the defaults but for `values`.
    Object* Wp(int id, const VECTOR3D& at, const std::vector<std::pair<int, int>>& values = {}) {
        return Instance(Place(TemplateRow(WP::kClassId, values), at, 100.0f, 100.0f), id);
    }
    static void Link(Object* from, Object* to) { from->GetLinks().AddLink(to); }
    Inbox* MakeInbox(const VECTOR3D& at) {
        Object* o = Place(Row(StaticObjectDef::kClassId), at);
        m_Inboxes.push_back(std::make_unique<Inbox>(o));
        o->SetQFLObject(m_Inboxes.back().get());
        return m_Inboxes.back().get();
    }
    // An NPC whose waypoint template holds the values, its route started under a harness.
    Npc* Walker(const VECTOR3D& at, const std::vector<std::pair<int, int>>& values,
                const std::vector<std::pair<int, std::vector<int>>>& lists = {}) {
        const int row = TemplateRow(WB::kClassId, values, lists);
        Npc* npc = MakeNpc(TemplateRow(NPCDef::kClassId,
                                       {{NPCDef::MoveTo, m_iMoveRow},
                                        {NPCDef::MovementAnim, m_iAnimRow},
                                        {NPCDef::Idle, m_iIdleRow},
                                        {NPCDef::LookAt, m_iLookRow}},
                                       {{NPCDef::OverriddenBehaviors, {row}}}),
                           at);
        m_pHarness = Drive(npc, [](Harness& h) { h.AddChildBehavior(Id::kWaypoint, kWholeBody, nullptr); });
        return npc;
    }
    WaypointBehavior* Route() const {
        return static_cast<WaypointBehavior*>(m_pHarness->Child(Id::kWaypoint));
    }
    bool Has(int id) const { return Route() && Route()->HaveChild(id); }
    // Frames until the current waypoint changes or the route reports; at most `limit`.
    int UntilNextWaypoint(int limit = 400) {
        Object* at = Route() ? Route()->GetWaypoint() : nullptr;
        const int finished = m_pHarness->Count(Id::kWaypoint, Behavior::kFinished);
        for (int i = 0; i < limit; ++i) {
            Frame();
            if (!Route() || Route()->GetWaypoint() != at ||
                m_pHarness->Count(Id::kWaypoint, Behavior::kFinished) != finished)
                return i;
        }
        return limit;
    }

    Harness* m_pHarness = nullptr;
    int m_iIdleRow = -1, m_iLookRow = -1;
    std::vector<std::unique_ptr<Inbox>> m_Inboxes;
};

float Flat(const VECTOR3D& a, const VECTOR3D& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST_F(WaypointTest, ADeadEndFinishesTheRouteAndEachWaypointSendsItsMessage) {
    // The first waypoint sends nothing (message 0); the second sends the default 1 to all it links
    // to, the first waypoint included, which ignores it.
    Object* w1 = Wp(1, VECTOR3D(0, 0, 0), {{WP::SuccessMsg, 0}});
    Object* w2 = Wp(2, VECTOR3D(8192, 0, 0));
    Inbox* first = MakeInbox(VECTOR3D(0, 0, 40000));
    Inbox* second = MakeInbox(VECTOR3D(0, 0, 40000));
    Link(w1, w2);
    Link(w1, first->GetEngineObject());
    Link(w2, w1);
    Link(w2, second->GetEngineObject());
    Npc* npc = Walker(VECTOR3D(-4096, 0, 0), {{WB::WaypointObj, 1}});
    ASSERT_NE(Route(), nullptr);
    EXPECT_EQ(Route()->GetWaypoint(), w1);
    EXPECT_TRUE(Has(Id::kMoveTo));
    EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunAlways) << "a route runs out of view too";
    UntilNextWaypoint();
    EXPECT_EQ(Route()->GetWaypoint(), w2);
    EXPECT_TRUE(first->numbers.empty());
    UntilNextWaypoint();
    EXPECT_EQ(m_pHarness->Count(Id::kWaypoint, Behavior::kFinished), 1) << "the only way on leads back";
    EXPECT_EQ(second->numbers, std::vector<unsigned int>{1u});
    EXPECT_LT(Flat(npc->GetEngineObject()->GetPosition(), w2->GetPosition()), 0.7f * 2048.0f + 300.0f);
}

TEST_F(WaypointTest, AForkNeverLeadsBackTheWayTheNpcCame) {
    // A hub with three spokes, each spoke linking back to the hub, and a non-waypoint on the hub.
    Object* hub = Wp(1, VECTOR3D(0, 0, 0));
    const VECTOR3D spokes[] = {VECTOR3D(8192, 0, 0), VECTOR3D(-4096, 0, 7094), VECTOR3D(-4096, 0, -7094)};
    std::vector<Object*> ends;
    for (int i = 0; i < 3; ++i) {
        ends.push_back(Wp(2 + i, spokes[i], {{WP::CloseEnoughRadius, F(0.5f)}}));
        Link(hub, ends.back());
        Link(ends.back(), hub);
    }
    Link(hub, MakeInbox(VECTOR3D(0, 0, 40000))->GetEngineObject());
    // The choice itself: from the hub after spoke 0, only spokes 1 and 2, both in time.
    WaypointBehavior probe(Id::kWaypoint, kWholeBody, nullptr);
    std::set<Object*> seen;
    for (int i = 0; i < 200; ++i) {
        Object* next = probe.GetNextWaypoint(hub, ends[0]);
        ASSERT_TRUE(next == ends[1] || next == ends[2]);
        seen.insert(next);
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(probe.GetNextWaypoint(ends[0], hub), nullptr) << "a spoke's only way on leads back";
    EXPECT_EQ(probe.GetNextWaypoint(ends[0], nullptr), hub);

    // Walking it: the spoke after each pass of the hub is never the one before it. A spoke is a
    // dead end, so the route ends there; the test sends the NPC back to the hub each time.
    Walker(VECTOR3D(0, 0, 0), {{WB::WaypointObj, 1}});
    std::vector<Object*> visited;
    int passes = 0;
    for (int leg = 0; leg < 60 && passes < 12; ++leg) {
        const int finished = m_pHarness->Count(Id::kWaypoint, Behavior::kFinished);
        UntilNextWaypoint();
        if (m_pHarness->Count(Id::kWaypoint, Behavior::kFinished) != finished) {
            ASSERT_NE(Route()->GetWaypoint(), hub) << "the hub always goes on";
            Route()->GotoWaypoint(hub);
        }
        Object* now = Route()->GetWaypoint();
        if (visited.empty() || visited.back() != now) visited.push_back(now);
        if (now == hub) ++passes;
    }
    ASSERT_GE(passes, 6);
    for (size_t i = 2; i < visited.size(); ++i) {
        if (visited[i - 1] != hub) continue;
        EXPECT_NE(visited[i], visited[i - 2]) << "pass " << i;
    }
}

TEST_F(WaypointTest, AnExactWaypointBlendsTheNpcOntoItOverOneSecondOutOfTheWorld) {
    Object* w1 = Wp(1, VECTOR3D(8192, 0, 0), {{WP::ExactLocation, 1}});
    Object* w2 = Wp(2, VECTOR3D(16384, 0, 0));
    w1->GetFrameDirty().SetRotationAngles(0.0f, 1.5707964f, 0.0f);  // turned a quarter round
    Inbox* inbox = MakeInbox(VECTOR3D(0, 0, 40000));
    Link(w1, w2);
    Link(w1, inbox->GetEngineObject());
    Npc* npc = Walker(VECTOR3D(0, 0, 0), {{WB::WaypointObj, 1}});
    // Where the NPC stands as the message goes, before it sets off for the next waypoint.
    ::Frame sent;
    bool placedWhenSent = false;
    inbox->onMessage = [&] {
        sent = npc->GetEngineObject()->GetFrame();
        placedWhenSent = Route()->GetPlaceState() == WaypointBehavior::kPlaced;
    };
    for (int i = 0; i < 400 && Route()->GetPlaceState() != WaypointBehavior::kPlacing; ++i) Frame();
    ASSERT_EQ(Route()->GetPlaceState(), WaypointBehavior::kPlacing);
    EXPECT_FALSE(Has(Id::kMoveTo));
    int frames = 0;
    for (; frames < 60 && Route()->GetPlaceState() == WaypointBehavior::kPlacing; ++frames) {
        SCOPED_TRACE(frames);
        EXPECT_NE(npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable, 0u);
        EXPECT_EQ(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain, 0u);
        EXPECT_NE(npc->GetNpcFlags() & Npc::kOverrideMovement, 0u);
        EXPECT_TRUE(inbox->numbers.empty()) << "the message waits for the placement";
        Frame();
    }
    // One second of 33 ms frames, then the frame at 0.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 33);
    EXPECT_TRUE(placedWhenSent);
    EXPECT_NEAR(sent.position.x, 8192.0f, 1.0f);
    EXPECT_NEAR(sent.position.z, 0.0f, 1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(sent.m[r][c], w1->GetFrame().m[r][c], 1e-3f);
    EXPECT_EQ(npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable, 0u);
    EXPECT_NE(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain, 0u);
    EXPECT_EQ(npc->GetNpcFlags() & Npc::kOverrideMovement, 0u);
    EXPECT_EQ(inbox->numbers, std::vector<unsigned int>{1u});
    EXPECT_EQ(Route()->GetWaypoint(), w2);
    EXPECT_TRUE(Has(Id::kMoveTo));
}

TEST_F(WaypointTest, TheStartAndTheResumptionAfterAFightFollowTheTemplate) {
    // A straight route, linked forwards only, 4 level units apart.
    std::vector<Object*> w;
    for (int i = 0; i < 5; ++i) {
        w.push_back(Wp(1 + i, VECTOR3D(8192.0f * static_cast<float>(i), 0, 0)));
        if (i) Link(w[i - 1], w[i]);
    }
    {
        SCOPED_TRACE("\"InitialMethod\" No: the nearest of the chain, not the named one");
        Walker(VECTOR3D(16000, 0, 3000), {{WB::WaypointObj, 1}, {WB::InitialMethod, 0}});
        EXPECT_EQ(Route()->GetWaypoint(), w[2]);
        EXPECT_EQ(WaypointBehavior::ClosestOnRoute(w[1], VECTOR3D(0, 0, 0)), w[1]) << "only what follows";
        EXPECT_EQ(WaypointBehavior::ClosestOnRoute(nullptr, VECTOR3D()), nullptr);
    }
    const struct {
        const char* what;
        int method;
        int resume;  // index into w
    } cases[] = {{"Last: where it was going", WaypointBehavior::kReturnLast, 1},
                 {"Closest", WaypointBehavior::kReturnClosest, 2},
                 {"Next Closest: the one after the nearest", WaypointBehavior::kReturnNextClosest, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Npc* npc = Walker(VECTOR3D(0, 0, 0), {{WB::WaypointObj, 1}, {WB::ReturnMethod, c.method}});
        UntilNextWaypoint();
        ASSERT_EQ(Route()->GetWaypoint(), w[1]);
        // A fight begins: the walk stops; the fight carries the NPC near the third waypoint.
        Route()->InternalMessage(Id::kHostility, Behavior::kEngaged, nullptr);
        EXPECT_FALSE(Has(Id::kMoveTo));
        EXPECT_NE(Route()->GetFlags() & WaypointBehavior::kInterrupted, 0u);
        npc->GetEngineObject()->SetPosition(VECTOR3D(16000, 0, 2000));
        Route()->InternalMessage(Id::kHostility, Behavior::kDisengaged, nullptr);
        EXPECT_EQ(Route()->GetWaypoint(), w[c.resume]);
        EXPECT_TRUE(Has(Id::kMoveTo));
        EXPECT_EQ(Route()->GetFlags() & WaypointBehavior::kInterrupted, 0u);
    }
}

TEST_F(WaypointTest, DamageStartsAFightOnlyWhenTheTemplateSaysSo) {
    Object* w1 = Wp(1, VECTOR3D(40000, 0, 0));
    (void)w1;
    const int hostility = TemplateRow(HostilityBehaviorDef::kClassId, {});
    const struct {
        int active;
        bool fightsAtOnce, fightsWhenHit;
    } cases[] = {{WaypointBehavior::kHostileAlways, true, true},
                 {WaypointBehavior::kHostileWhenDamaged, false, true},
                 {WaypointBehavior::kHostileNever, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        const int row = TemplateRow(WB::kClassId, {{WB::WaypointObj, 1}, {WB::HostilityActive, c.active}});
        Npc* npc = MakeNpc(TemplateRow(NPCDef::kClassId,
                                       {{NPCDef::MoveTo, m_iMoveRow},
                                        {NPCDef::MovementAnim, m_iAnimRow},
                                        {NPCDef::Idle, m_iIdleRow},
                                        {NPCDef::HostilityBehavior, hostility}},
                                       {{NPCDef::OverriddenBehaviors, {row}}}),
                           VECTOR3D(0, 0, 0));
        m_pHarness = Drive(npc, [](Harness& h) { h.AddChildBehavior(Id::kWaypoint, kWholeBody, nullptr); });
        Frame();
        EXPECT_EQ(Has(Id::kHostility), c.fightsAtOnce);
        DamageInfo info;
        info.m_fDamage = 1.0f;
        info.m_vHitPoint = VECTOR3D(5, 5, 5);
        DamageMsg hit(info);
        Param_Message m{};
        m.message = &hit;
        m.size = sizeof hit;
        EXPECT_EQ(Route()->ProcessMessage(&m), 0) << "the damage goes on to the NPC";
        EXPECT_EQ(Has(Id::kHostility), c.fightsWhenHit);
        Route()->InternalMessage(Id::kHostility, Behavior::kDisengaged, nullptr);
        EXPECT_EQ(Has(Id::kHostility), c.active == WaypointBehavior::kHostileAlways)
            << "kept only when always";
    }
}

TEST_F(WaypointTest, WithoutAFirstWaypointOrAfterAFailedMoveTheRouteFinishes) {
    Walker(VECTOR3D(0, 0, 0), {{WB::WaypointObj, 9}});
    EXPECT_EQ(m_pHarness->Count(Id::kWaypoint, Behavior::kFinished), 1);
    Object* w1 = Wp(1, VECTOR3D(8192, 0, 0));
    (void)w1;
    Walker(VECTOR3D(0, 0, 0), {{WB::WaypointObj, 1}});
    Route()->InternalMessage(Id::kMoveTo, Behavior::kFailed, nullptr);
    EXPECT_EQ(m_pHarness->Count(Id::kWaypoint, Behavior::kFinished), 1);
}

class LeaderTest : public WaypointTest {
protected:
    // A route far ahead, the follower an NPC of its own, instance 50.
    Npc* Leader(const VECTOR3D& followerAt, int failOnDeath = 0) {
        for (int i = 0; i < 4; ++i) {
            m_Route.push_back(Wp(1 + i, VECTOR3D(8192.0f * static_cast<float>(i + 1), 0, 0)));
            if (i) Link(m_Route[i - 1], m_Route[i]);
        }
        m_pFollower = MakeNpc(NpcRow(false), followerAt);
        Instance(m_pFollower->GetEngineObject(), 50);
        return Walker(VECTOR3D(0, 0, 0), {{WB::WaypointObj, 1}, {WB::FailOnDeath, failOnDeath}},
                      {{WB::FollowerList, {50}}});
    }
    std::vector<Object*> m_Route;
    Npc* m_pFollower = nullptr;
};

TEST_F(LeaderTest, AFollowerFarBehindIsBeckonedToUntilItIsCloseAndAGestureHasEnded) {
    Npc* leader = Leader(VECTOR3D(-20.0f * 2048.0f, 0, 0));
    Frame();
    EXPECT_EQ(Route()->NumFollowers(), 1);
    EXPECT_TRUE(Has(Id::kBeckon)) << "20 lu is beyond the 15 of the default";
    EXPECT_FALSE(Has(Id::kMoveTo));
    auto beckon = [&] {
        Behavior* b = Route()->GetChild(Route()->FindChild(Id::kBeckon));
        return b;
    };
    const VECTOR3D stopped = leader->GetEngineObject()->GetPosition();
    // A gesture ends while the follower is still 10 lu off: it waits on.
    m_pFollower->GetEngineObject()->SetPosition(VECTOR3D(-10.0f * 2048.0f, 0, 0));
    beckon()->SendToParent(Behavior::kFinished, nullptr);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(Has(Id::kBeckon));
    EXPECT_FALSE(Has(Id::kMoveTo));
    // Within 5 lu, but a new gesture has begun: it still waits.
    m_pFollower->GetEngineObject()->SetPosition(VECTOR3D(-4.0f * 2048.0f, 0, 0));
    beckon()->SendToParent(Behavior::kEngaged, nullptr);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(Has(Id::kBeckon));
    EXPECT_LT(Flat(leader->GetEngineObject()->GetPosition(), stopped), 300.0f);
    // The gesture ends: it walks on to the waypoint it was heading for.
    beckon()->SendToParent(Behavior::kFinished, nullptr);
    Frame();
    EXPECT_FALSE(Has(Id::kBeckon));
    EXPECT_TRUE(Has(Id::kMoveTo));
    EXPECT_EQ(Route()->GetWaypoint(), m_Route[0]);
    EXPECT_EQ(Route()->GetFlags() & WaypointBehavior::kBeckonDone, 0u);
}

// A gesture that ended once must not keep the leader walking on at a later stop of its own: at an
// exact waypoint it is placed once and sends the message once.
TEST_F(LeaderTest, AnEndedGestureDoesNotRestartALaterPlacement) {
    Npc* leader = Leader(VECTOR3D(-20.0f * 2048.0f, 0, 0));
    (void)leader;
    Object* exact = Wp(20, VECTOR3D(8192.0f * 5, 0, 0), {{WP::ExactLocation, 1}});
    Link(m_Route.back(), exact);
    Inbox* inbox = MakeInbox(VECTOR3D(0, 0, 40000));
    Link(exact, inbox->GetEngineObject());
    Frame();
    ASSERT_TRUE(Has(Id::kBeckon));
    m_pFollower->GetEngineObject()->SetPosition(VECTOR3D(-2048.0f, 0, 0));
    Route()->GetChild(Route()->FindChild(Id::kBeckon))->SendToParent(Behavior::kFinished, nullptr);
    Frame();
    ASSERT_TRUE(Has(Id::kMoveTo));
    // The follower keeps up from here on: it stands beside the leader every frame.
    for (int i = 0; i < 900 && inbox->numbers.empty(); ++i) {
        m_pFollower->GetEngineObject()->SetPosition(leader->GetEngineObject()->GetPosition() +
                                                    VECTOR3D(0, 0, 2048));
        Frame();
    }
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(inbox->numbers, std::vector<unsigned int>{1u});
    EXPECT_EQ(m_pHarness->Count(Id::kWaypoint, Behavior::kFinished), 1);
}

TEST_F(LeaderTest, FollowersThatAllDieEndTheRouteOnlyWhenTheTemplateSaysSo) {
    for (int fail : {1, 0}) {
        SCOPED_TRACE(fail);
        m_Route.clear();
        g_pLevelObj->Reset();
        Leader(VECTOR3D(-2048.0f, 0, 0), fail);
        Frame();
        EXPECT_EQ(Route()->NumFollowers(), 1);
        m_pFollower->SetHealth(0.0f);
        Frame();
        EXPECT_EQ(Route()->NumFollowers(), 0);
        EXPECT_EQ(m_pHarness->Count(Id::kWaypoint, Behavior::kFinished), fail);
        EXPECT_TRUE(Has(Id::kMoveTo)) << "no waiting for the dead";
    }
}

TEST_F(WaypointTest, ItsRecordIsTheTwoWaypointsThePlacementAndTheFlags) {
    Object* w1 = Wp(1, VECTOR3D(8192, 0, 0));
    Object* w2 = Wp(2, VECTOR3D(16384, 0, 0));
    WaypointBehavior fresh(Id::kWaypoint, kWholeBody, nullptr);
    struct Record : QFLObject {
        explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
        int Save(DataResource* r) override { return b.Save(r), 0; }
        int Load(DataResource* r) override { return b.Load(nullptr, r), 0; }
        Behavior& b;
    } record(fresh);
    testsupport::ExpectSaveRoundTrip(record, {
                                                 SavedField::Link("waypoint", w2),
                                                 SavedField::Link("previous waypoint", w1),
                                                 SavedField::Int("place state", 1),
                                                 SavedField::Float("place time", 0.25f),
                                                 SavedField::Int("flags", 0x26),
                                             });
    EXPECT_EQ(fresh.GetWaypoint(), w2);
    EXPECT_EQ(fresh.GetPrevWaypoint(), w1);
    EXPECT_EQ(fresh.GetPlaceState(), 1);
    EXPECT_EQ(fresh.GetFlags(), 0x26u);
}

}  // namespace waypointtest_cpp
}  // namespace
}  // namespace locotest
