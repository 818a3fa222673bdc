// Routes and listeners at volume: forty NPCs on rings of two hundred waypoints (a fork every ten,
// five dead ends, twenty exact placements, twenty animation stops), ten of them leading three
// followers that lag, catch up and die at random, leaders hit at random, and sixty listeners
// hearing about five hundred noises a second. Every route advances with one message a visit, no
// NPC stays out of the world after its placement, the counts of NPCs after the hero and the
// stealth meter come back to 0 once all are idle, and each route's record reloads to the same
// waypoint, placement and flags.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/InvestigateBehavior.h"
#include "Game/Behavior/ListenBehavior.h"
#include "Game/Behavior/WaypointBehavior.h"
#include "Game/Character/NpcShared.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Npc/DurnleyNpc.h"
#include "LocomotionTestSupport.h"

namespace locotest {
namespace {
namespace routevolumetest_cpp {

using WB = WaypointBehaviorDef;
using WP = WaypointDef;
constexpr float kLu = 2048.0f;
constexpr int kWalkers = 40, kLeaders = 10, kFollowersEach = 3, kListeners = 60, kRing = 200;
// Ten minutes of game time at the game's longest step (a tenth of a second), each route's record
// taken every minute: a run of a few seconds, under the sanitizers too.
constexpr int kFrames = 6000, kSaveEvery = 600, kNoisesPerFrame = 50;

// Keeps, per walker, which waypoint sent each message (the message's sender).
class Inbox : public QFLObject {
public:
    explicit Inbox(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        senders.push_back(m->from);
        return 0;
    }
    std::vector<Object*> senders;
};

class RouteVolumeTest : public LocomotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocomotionTest::SetUp());
        std::srand(141);
        g_pLevelObj->Reset();
        NpcShared::s_daNoiseList.Clear();
        Npc::m_siNumNpcsInvestigatingPlayer = Npc::m_siNumNpcsTargetingPlayer = 0;
        m_pMeter = std::make_unique<StealthMeter>(Row(StealthMeterDef::kClassId));
        m_pMeter->SetState(eStealthNotDetected);
        g_pHUDStealthMeter = m_pMeter.get();
    }
    void TearDown() override {
        for (auto& inbox : m_Inboxes) inbox->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Inboxes.clear();
        NpcShared::s_daNoiseList.Clear();
        LocomotionTest::TearDown();
        m_pMeter.reset();
        g_pLevelObj->Reset();
        Npc::m_siNumNpcsInvestigatingPlayer = Npc::m_siNumNpcsTargetingPlayer = 0;
    }
    Object* Instance(Object* o, int id) {
        const int slot = g_pLevelObj->Allocate(1);
        g_pLevelObj->SetId(slot, id);
        g_pLevelObj->SetObject(slot, o);
        return o;
    }
    // A Durnley NPC of the row on the test character, set up, idling in its root.
    DurnleyNpc* Durnley(int row, const VECTOR3D& at) {
        Object* o = Place(row, at, 900.0f, 1800.0f);
        o->SetModelID(animtest::Id(kCharacter));
        o->SetFlags(1u);
        Actor* a = Actor::Create(o);
        m_NpcActors.push_back(a);
        Character* c = LoadCharacter(kCharacter);
        a->SetObject(o, c);
        if (c) c->Release();
        o->SetActor(a);
        auto* npc = new DurnleyNpc(o);
        o->SetQFLObject(npc);
        m_Npcs.push_back(npc);
        npc->SetHealth(100.0f);
        npc->GetMovementSystem().Initialize(o, 4.0f * kLu, 15.0f * kLu, 0.1f * kLu, 15.0f * kLu, 2.0f, 1.0f,
                                            1.0f);
        npc->GetBehaviorManager().Initialize(o, -1, m_iRootRow);
        EXPECT_TRUE(npc->SetUp());
        return npc;
    }
    // The run step, and of the detect step the notice that the clip on channel 0 is done.
    static void Run(Npc* npc) {
        npc->Run();
        Actor* a = npc->GetActor();
        if (a) a->UpdateAnimationTimes();
        npc->GetMovementSystem().FinishedFrame();
        if (a && a->IsAnimDone(0)) npc->SendNoticeQuery(Npc::kNoticeAnimDone, 0, 16, 7);
    }

    struct Walker {
        Npc* npc = nullptr;
        Behavior* harness = nullptr;
        Inbox* inbox = nullptr;
        std::vector<Object*> ring;
        std::vector<Npc*> followers;
        std::vector<int> lagging;  // frames left that each follower stays behind
        size_t seen = 0;
    };
    std::unique_ptr<StealthMeter> m_pMeter;
    std::vector<std::unique_ptr<Inbox>> m_Inboxes;
};

TEST_F(RouteVolumeTest, FortyRoutesAndSixtyListenersRunForMinutes) {
    const auto began = std::chrono::steady_clock::now();
    using ID = IdleBehaviorDef;
    const int idle = TemplateRow(ID::kClassId,
                                 {{ID::MinInitialTime, F(0.2f)},
                                  {ID::MaxInitialTime, F(0.5f)},
                                  {ID::MinAnimTime, F(0.2f)},
                                  {ID::MaxAnimTime, F(0.5f)}},
                                 {{ID::Animations, {int(animtest::Id(kLaunch))}}});
    const int look = TemplateRow(LookAtBehaviorDef::kClassId, {});
    const int hostility = TemplateRow(HostilityBehaviorDef::kClassId, {});
    const int stop =
        TemplateRow(RootPlayAnimBehaviorDef::kClassId, {{RootPlayAnimBehaviorDef::RepeatCount, 1}},
                    {{RootPlayAnimBehaviorDef::AnimList, {int(animtest::Id(kLand))}}});
    const int plain = TemplateRow(WP::kClassId, {});
    const int exact = TemplateRow(WP::kClassId, {{WP::ExactLocation, 1}});
    std::vector<int> animStop;
    for (int k = 0; k < kWalkers; ++k)
        animStop.push_back(TemplateRow(WP::kClassId, {{WP::AnimInstance, 900000 + k}}));
    const int followerRow = NpcRow(false);

    std::vector<Walker> walkers(kWalkers);
    int deadEnds = 0;
    for (int k = 0; k < kWalkers; ++k) {
        Walker& w = walkers[k];
        const VECTOR3D centre(400000.0f * static_cast<float>(k % 8), 0,
                              400000.0f * static_cast<float>(k / 8));
        const float radius = 2.0f * kLu * kRing / 6.2831853f;
        Object* stopObject = Instance(Place(stop, centre), 900000 + k);
        (void)stopObject;
        for (int i = 0; i < kRing; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / kRing;
            const VECTOR3D at = centre + VECTOR3D(std::cos(a), 0, std::sin(a)) * radius;
            const int row = i % 10 == 2 ? exact : (i % 10 == 7 ? animStop[k] : plain);
            w.ring.push_back(Place(row, at, 100.0f, 100.0f));
        }
        Instance(w.ring[0], 100000 + k * 1000);
        m_Inboxes.push_back(std::make_unique<Inbox>(Place(Row(StaticObjectDef::kClassId, {0}), centre)));
        w.inbox = m_Inboxes.back().get();
        w.inbox->GetEngineObject()->SetQFLObject(w.inbox);
        for (int i = 0; i < kRing; ++i) {
            w.ring[i]->GetLinks().AddLink(w.ring[(i + 1) % kRing]);
            w.ring[i]->GetLinks().AddLink(w.inbox->GetEngineObject());
            if (i % 10 == 5) {
                // A fork: a branch outside the ring that rejoins it two on, or ends there.
                const float a = 6.2831853f * (static_cast<float>(i) + 1.0f) / kRing;
                Object* branch =
                    Place(plain, centre + VECTOR3D(std::cos(a), 0, std::sin(a)) * (radius + 1.5f * kLu),
                          100.0f, 100.0f);
                w.ring[i]->GetLinks().AddLink(branch);
                branch->GetLinks().AddLink(w.inbox->GetEngineObject());
                if (k < 5 && i == 5 && deadEnds < 5)
                    ++deadEnds;
                else
                    branch->GetLinks().AddLink(w.ring[(i + 2) % kRing]);
            }
        }
        std::vector<int> followerIds;
        if (k < kLeaders) {
            for (int f = 0; f < kFollowersEach; ++f) {
                Npc* follower = MakeNpc(followerRow, w.ring[0]->GetPosition() + VECTOR3D(0, 0, kLu));
                follower->SetHealth(100.0f);
                Instance(follower->GetEngineObject(), 500000 + k * 10 + f);
                followerIds.push_back(500000 + k * 10 + f);
                w.followers.push_back(follower);
                w.lagging.push_back(0);
            }
        }
        const int route = TemplateRow(
            WB::kClassId,
            {{WB::WaypointObj, 100000 + k * 1000}, {WB::HostilityActive, 1}, {WB::ReturnMethod, 2}},
            {{WB::FollowerList, followerIds}});
        w.npc = MakeNpc(TemplateRow(NPCDef::kClassId,
                                    {{NPCDef::MoveTo, m_iMoveRow},
                                     {NPCDef::MovementAnim, m_iAnimRow},
                                     {NPCDef::Idle, idle},
                                     {NPCDef::LookAt, look},
                                     {NPCDef::HostilityBehavior, hostility}},
                                    {{NPCDef::OverriddenBehaviors, {route}}}),
                        w.ring[0]->GetPosition() + VECTOR3D(0, 0, 3000));
        w.harness = Drive(w.npc, [](Harness& h) { h.AddChildBehavior(Id::kWaypoint, kWholeBody, nullptr); });
    }
    ASSERT_EQ(deadEnds, 5);

    // The listeners, on a field of their own with the hero in its middle.
    const VECTOR3D field(-400000, 0, -400000);
    Object* hero = Place(Row(PlayerDef::kClassId), field);
    g_ObjectManager.SetPlayerObject(hero);
    const int listen =
        TemplateRow(ListenBehaviorDef::kClassId, {{ListenBehaviorDef::ListeningRadius, F(12.0f)}});
    using IB = InvestigateBehaviorDef;
    const int investigate = TemplateRow(
        IB::kClassId,
        {{IB::FacingTimeout, F(0.5f)}, {IB::MovingTimeout, F(3.0f)}, {IB::WaitingTimeout, F(1.0f)}});
    const int listenerRow = TemplateRow(DurnleyNPCDef::kClassId, {{NPCDef::MoveTo, m_iMoveRow},
                                                                  {NPCDef::MovementAnim, m_iAnimRow},
                                                                  {NPCDef::Idle, idle},
                                                                  {NPCDef::LookAt, look},
                                                                  {NPCDef::Listen, listen},
                                                                  {NPCDef::Investigate, investigate}});
    std::vector<Npc*> listeners;
    std::vector<Harness*> listening;
    for (int i = 0; i < kListeners; ++i) {
        const VECTOR3D at = field + VECTOR3D(static_cast<float>(i % 10 - 5) * 4 * kLu, 0,
                                             static_cast<float>(i / 10 - 3) * 4 * kLu);
        Npc* npc = Durnley(listenerRow, at);
        listeners.push_back(npc);
        listening.push_back(Drive(npc, [at](Harness& h) {
            ListenInit init;
            init.home = at;
            h.AddChildBehavior(Id::kListen, kWholeBody, &init);
        }));
    }
    const int noises[3] = {
        TemplateRow(InvestigateSoundDef::kClassId, {{InvestigateSoundDef::SoundPriority, F(0.0f)}}),
        TemplateRow(InvestigateSoundDef::kClassId, {{InvestigateSoundDef::SoundPriority, F(1.0f)}}),
        TemplateRow(InvestigateSoundDef::kClassId, {{InvestigateSoundDef::SoundPriority, F(2.0f)}})};

    auto roll = [](int n) { return std::rand() % n; };
    int engaged = 0, placements = 0, beckons = 0, deaths = 0, hits = 0, saves = 0, playerLooks = 0;
    auto frame = [&](bool noisy) {
        Step(100);
        g_PathfindingManager.Update();
        if (noisy) {
            for (int n = 0; n < kNoisesPerFrame; ++n) {
                const bool atHero = roll(10) == 0;
                const VECTOR3D at =
                    atHero ? hero->GetPosition() + VECTOR3D(float(roll(1000)), 0, float(roll(1000)))
                           : field + VECTOR3D(float(roll(80000) - 40000), 0, float(roll(60000) - 30000));
                NpcShared::AddSound(at, roll(4) == 0 ? -1 : 7777, noises[roll(3)]);
            }
        }
        for (Walker& w : walkers) {
            for (size_t f = 0; f < w.followers.size(); ++f) {
                Npc* follower = w.followers[f];
                if (follower->IsDead()) continue;
                if (roll(3000) == 0) {
                    follower->SetHealth(0.0f);
                    ++deaths;
                    continue;
                }
                if (w.lagging[f] > 0) {
                    --w.lagging[f];
                } else if (roll(600) == 0) {
                    w.lagging[f] = 30 + roll(30);
                    follower->GetEngineObject()->SetPosition(w.npc->GetEngineObject()->GetPosition() +
                                                             VECTOR3D(20 * kLu, 0, 0));
                } else {
                    follower->GetEngineObject()->SetPosition(w.npc->GetEngineObject()->GetPosition() +
                                                             VECTOR3D(float(f) * 600.0f, 0, 1500.0f));
                }
            }
            if (roll(2000) == 0) {
                DamageInfo info;
                info.m_fDamage = 1.0f;
                DamageMsg hit(info);
                Param_Message m{};
                m.message = &hit;
                m.size = sizeof hit;
                w.npc->GetBehaviorManager().ProcessMessage(&m);
                ++hits;
            }
            Run(w.npc);
            auto* route =
                static_cast<WaypointBehavior*>(static_cast<Harness*>(w.harness)->Child(Id::kWaypoint));
            ASSERT_NE(route, nullptr);
            const int finished = static_cast<Harness*>(w.harness)->Count(Id::kWaypoint, Behavior::kFinished);
            if (finished > 0) {
                // A dead end: the walker is sent on along the ring.
                static_cast<Harness*>(w.harness)->reports.clear();
                Object* at = route->GetWaypoint();
                int i = 0;
                while (i < kRing && w.ring[i] != at) ++i;
                route->GotoWaypoint(w.ring[(i == kRing ? 0 : i + 2) % kRing]);
            }
            placements += route->GetPlaceState() == WaypointBehavior::kPlacing;
            beckons += route->HaveChild(Id::kBeckon);
            if (route->GetPlaceState() != WaypointBehavior::kPlacing) {
                ASSERT_EQ(w.npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable, 0u)
                    << "out of the world after its placement";
            }
            // One message a visit: never the same waypoint twice in a row.
            for (; w.seen < w.inbox->senders.size(); ++w.seen) {
                if (w.seen == 0) continue;
                ASSERT_NE(w.inbox->senders[w.seen], w.inbox->senders[w.seen - 1]);
            }
        }
        for (size_t i = 0; i < listeners.size(); ++i) {
            Run(listeners[i]);
            auto* l = static_cast<ListenBehavior*>(listening[i]->Child(Id::kListen));
            ASSERT_NE(l, nullptr);
            const int look = l->FindChild(Id::kInvestigate);
            if (look != -1)
                playerLooks += static_cast<InvestigateBehavior*>(l->GetChild(look))->IsInvestigatingPlayer();
        }
        NpcShared::FlushList();
    };

    for (int f = 0; f < kFrames; ++f) {
        ASSERT_NO_FATAL_FAILURE(frame(true));
        if (f % kSaveEvery == kSaveEvery - 1) {
            ++saves;
            for (Walker& w : walkers) {
                auto* route =
                    static_cast<WaypointBehavior*>(static_cast<Harness*>(w.harness)->Child(Id::kWaypoint));
                std::vector<unsigned char> buffer(256);
                Object* table[2] = {route->GetWaypoint(), route->GetPrevWaypoint()};
                g_EngineLoadSave.SetObjectPointerTable(table, 2);
                DataResource out(eDataResourceWrite, 0, buffer.data(),
                                 static_cast<unsigned int>(buffer.size()), false);
                route->Save(&out);
                WaypointBehavior loaded(Id::kWaypoint, kWholeBody, nullptr);
                DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
                loaded.Load(nullptr, &in);
                g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
                ASSERT_EQ(loaded.GetWaypoint(), route->GetWaypoint());
                ASSERT_EQ(loaded.GetPrevWaypoint(), route->GetPrevWaypoint());
                ASSERT_EQ(loaded.GetPlaceState(), route->GetPlaceState());
                ASSERT_FLOAT_EQ(loaded.GetPlaceTime(), route->GetPlaceTime());
                ASSERT_EQ(loaded.GetFlags(), route->GetFlags() | WaypointBehavior::kLoadLeading);
            }
        }
    }
    for (int i = 0; i < kListeners; ++i) engaged += listening[i]->Count(Id::kListen, Behavior::kEngaged);
    // Quiet: every look ends within its timeouts and the way home.
    for (int f = 0; f < 600; ++f) ASSERT_NO_FATAL_FAILURE(frame(false));
    for (size_t i = 0; i < listeners.size(); ++i) {
        auto* l = static_cast<ListenBehavior*>(listening[i]->Child(Id::kListen));
        EXPECT_FALSE(l->HasNoise()) << "listener " << i;
    }
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 0);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    EXPECT_EQ(m_pMeter->GetState(), eStealthNotDetected);

    size_t fewest = SIZE_MAX;
    for (const Walker& w : walkers) fewest = std::min(fewest, w.inbox->senders.size());
    EXPECT_GE(fewest, 100u) << "every route advances";
    EXPECT_GT(placements, 0);
    EXPECT_GT(beckons, 0);
    EXPECT_GT(deaths, 0);
    EXPECT_GT(hits, 0);
    EXPECT_GT(playerLooks, 0);
    EXPECT_GT(engaged, 100);
    EXPECT_EQ(saves, kFrames / kSaveEvery);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("fewest messages", std::to_string(fewest));
}

}  // namespace routevolumetest_cpp
}  // namespace
}  // namespace locotest
