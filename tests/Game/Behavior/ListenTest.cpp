// Listening and investigating: which noises of the last frame a listener takes (team, template,
// importance, radii, chance, the last of a pass), the look that follows (turn, go, wait, come home)
// with its timeouts and its failures, the louder noise that restarts it without a second line, and
// the count of NPCs investigating the player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Game/Behavior/Combat/HostilityBehavior.h"
#include "Game/Behavior/InvestigateBehavior.h"
#include "Game/Behavior/ListenBehavior.h"
#include "Game/Character/NpcShared.h"
#include "LocomotionTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace locotest {
namespace {
namespace listentest_cpp {

using LB = ListenBehaviorDef;
using IB = InvestigateBehaviorDef;
using SD = InvestigateSoundDef;
using testsupport::SavedField;
constexpr float kLu = 2048.0f;
constexpr int kOtherTeam = 7777;

class ListenTest : public LocomotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocomotionTest::SetUp());
        std::srand(46);
        NpcShared::s_daNoiseList.Clear();
        Npc::m_siNumNpcsInvestigatingPlayer = 0;
        m_iIdleRow = TemplateRow(IdleBehaviorDef::kClassId, {});
        m_iLookRow = TemplateRow(LookAtBehaviorDef::kClassId, {});
    }
    void TearDown() override {
        NpcShared::s_daNoiseList.Clear();
        Npc::m_siNumNpcsInvestigatingPlayer = 0;
        LocomotionTest::TearDown();
    }
    int Noise(float radius, float importance) {
        return TemplateRow(SD::kClassId, {{SD::SoundRadius, F(radius)}, {SD::SoundPriority, F(importance)}});
    }
    // A listener at the point with the templates' values, its Listen started under a harness.
    Npc* Listener(const VECTOR3D& at, const std::vector<std::pair<int, int>>& listen = {},
                  const std::vector<std::pair<int, int>>& investigate = {},
                  const std::vector<std::pair<int, std::vector<int>>>& lists = {},
                  VECTOR3D heard = VECTOR3D()) {
        const int l = TemplateRow(LB::kClassId, listen, lists);
        const int i = TemplateRow(IB::kClassId, investigate);
        Npc* npc = MakeNpc(TemplateRow(NPCDef::kClassId, {{NPCDef::MoveTo, m_iMoveRow},
                                                          {NPCDef::MovementAnim, m_iAnimRow},
                                                          {NPCDef::Idle, m_iIdleRow},
                                                          {NPCDef::LookAt, m_iLookRow},
                                                          {NPCDef::Listen, l},
                                                          {NPCDef::Investigate, i}}),
                           at);
        m_pHarness = Drive(npc, [at, heard](Harness& h) {
            ListenInit init;
            init.home = at;
            init.investigatePoint = heard;
            h.AddChildBehavior(Id::kListen, kWholeBody, &init);
        });
        return npc;
    }
    ListenBehavior* Listen() const { return static_cast<ListenBehavior*>(m_pHarness->Child(Id::kListen)); }
    InvestigateBehavior* Look() const {
        ListenBehavior* l = Listen();
        const int i = l ? l->FindChild(Id::kInvestigate) : -1;
        return i == -1 ? nullptr : static_cast<InvestigateBehavior*>(l->GetChild(i));
    }
    // Noises queued in one frame, heard in the next.
    void Hear(const std::vector<std::pair<VECTOR3D, int>>& noises, int team = kOtherTeam) {
        for (const auto& n : noises) NpcShared::AddSound(n.first, team, n.second);
        NpcShared::FlushList();
        Frame();
        NpcShared::FlushList();
    }
    int Engaged() const { return m_pHarness->Count(Id::kListen, Behavior::kEngaged); }

    Harness* m_pHarness = nullptr;
    int m_iIdleRow = -1, m_iLookRow = -1;
};

TEST_F(ListenTest, WhichNoisesAListenerTakes) {
    const struct Case {
        const char* what;
        VECTOR3D at;
        float radius, importance, minPriority;
        int team;
        bool useTemplate;
        bool heard;
    } cases[] = {
        {"near and loud enough", VECTOR3D(5 * kLu, 0, 0), 10, 1, 0, kOtherTeam, true, true},
        {"of its own team", VECTOR3D(5 * kLu, 0, 0), 10, 1, 0, -1, true, false},
        {"without a template", VECTOR3D(5 * kLu, 0, 0), 10, 1, 0, kOtherTeam, false, false},
        {"below the minimum importance", VECTOR3D(5 * kLu, 0, 0), 10, 1, 2, kOtherTeam, true, false},
        {"beyond its own radius", VECTOR3D(12 * kLu, 0, 0), 10, 1, 0, kOtherTeam, true, false},
        {"as important as the minimum, beyond the 30 lu listening radius", VECTOR3D(35 * kLu, 0, 0), 40, 0, 0,
         kOtherTeam, true, false},
        {"more important than the minimum, beyond the listening radius", VECTOR3D(35 * kLu, 0, 0), 40, 1, 0,
         kOtherTeam, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Npc* npc = Listener(VECTOR3D(0, 0, 0), {{LB::MinPriority, F(c.minPriority)}});
        ASSERT_NE(Listen(), nullptr);
        EXPECT_TRUE(Listen()->HaveChild(Id::kIdle));
        Hear({{npc->GetEngineObject()->GetPosition() + c.at,
               c.useTemplate ? Noise(c.radius, c.importance) : -1}},
             c.team);
        EXPECT_EQ(Listen()->HasNoise(), c.heard);
        EXPECT_EQ(Look() != nullptr, c.heard);
        EXPECT_EQ(Engaged(), c.heard ? 1 : 0);
        m_Npcs.back()->GetEngineObject()->SetPosition(VECTOR3D(0, 0, 1e7f));  // out of the next's way
    }
}

TEST_F(ListenTest, OfTwoEqualNoisesTheLaterIsTakenAndALouderOneRestartsTheLookWithoutASecondLine) {
    const int quiet = Noise(10, 3), loud = Noise(10, 5);
    Npc* npc = Listener(VECTOR3D(0, 0, 0), {}, {}, {{LB::HearYouSounds, {0x1234, 0x1234}}});
    Hear({{VECTOR3D(3 * kLu, 0, 0), quiet}, {VECTOR3D(0, 0, 3 * kLu), quiet}});
    ASSERT_NE(Look(), nullptr);
    EXPECT_EQ(Listen()->GetNoise(), VECTOR3D(0, 0, 3 * kLu));
    EXPECT_FLOAT_EQ(Listen()->GetImportance(), 3.0f);
    EXPECT_EQ(npc->GetSpeech().GetLastSaid(), DataUnitID(0x1234u)) << "the hear-you line";
    const int said = npc->GetSpeech().NumSaid();
    // A quieter noise during the look is passed over; a louder one restarts it.
    Hear({{VECTOR3D(-3 * kLu, 0, 0), Noise(10, 1)}});
    EXPECT_EQ(Engaged(), 1);
    Hear({{VECTOR3D(-3 * kLu, 0, 0), loud}});
    EXPECT_EQ(Engaged(), 2);
    EXPECT_EQ(Listen()->GetNoise(), VECTOR3D(-3 * kLu, 0, 0));
    EXPECT_FLOAT_EQ(Listen()->GetImportance(), 5.0f);
    ASSERT_NE(Look(), nullptr);
    EXPECT_EQ(Look()->GetState(), InvestigateBehavior::kLooking) << "a fresh look";
    EXPECT_EQ(npc->GetSpeech().NumSaid(), said) << "the line is said once";
}

TEST_F(ListenTest, WithNoChanceToInvestigateOnlyARollOfZeroPasses) {
    Listener(VECTOR3D(0, 0, 0), {{LB::ChanceToInvestigate, 0}});
    const int noise = Noise(10, 1);
    for (int i = 0; i < 1010; ++i) {
        NpcShared::AddSound(VECTOR3D(2 * kLu, 0, 0), kOtherTeam, noise);
        NpcShared::FlushList();
        Listen()->Update();
        NpcShared::FlushList();
    }
    // One in 101: about ten of the 1010.
    EXPECT_GE(Engaged(), 2);
    EXPECT_LE(Engaged(), 25);
}

TEST_F(ListenTest, TheLookTurnsGoesWaitsAndComesHome) {
    Npc* npc = Listener(VECTOR3D(0, 0, 0), {}, {{IB::WaitingTimeout, F(1.0f)}, {IB::FacingTimeout, F(0.5f)}});
    const VECTOR3D noise(12 * kLu, 0, 0);
    Hear({{noise, Noise(20, 0)}});
    ASSERT_NE(Look(), nullptr);
    EXPECT_TRUE(Look()->IsRunning()) << "a run threshold of 0 is reached by importance 0";
    EXPECT_TRUE(Look()->HaveChild(Id::kLookAt));
    EXPECT_TRUE(Look()->HaveChild(Id::kIdle));
    // Min 3 lu, range 7 lu: 3 lu and the (distance - hearing radius) / range, a small negative.
    EXPECT_NEAR(Look()->GetStopDist(), 3 * kLu + (12.0f - 30.0f) / 7.0f, 1e-3f);
    int frames = 0;
    for (; frames < 40 && Look()->GetState() == InvestigateBehavior::kLooking; ++frames) Frame();
    EXPECT_EQ(Look()->GetState(), InvestigateBehavior::kMoving);
    EXPECT_TRUE(Look()->HaveChild(Id::kMoveTo));
    EXPECT_FALSE(Look()->HaveChild(Id::kLookAt));
    for (frames = 0; frames < 300 && Look()->GetState() == InvestigateBehavior::kMoving; ++frames) Frame();
    ASSERT_EQ(Look()->GetState(), InvestigateBehavior::kWaiting) << "arrived in time";
    EXPECT_LT((npc->GetEngineObject()->GetPosition() - noise).Mag(), 3 * kLu + 600.0f);
    for (frames = 0; frames < 60 && Look()->GetState() == InvestigateBehavior::kWaiting; ++frames) Frame();
    EXPECT_TRUE(Look()->IsGoingHome());
    for (frames = 0; frames < 300 && Look(); ++frames) Frame();
    ASSERT_EQ(Look(), nullptr) << "home";
    EXPECT_EQ(m_pHarness->Count(Id::kListen, Behavior::kDisengaged), 1);
    EXPECT_TRUE(Listen()->HaveChild(Id::kIdle));
    EXPECT_FALSE(Listen()->HasNoise());
    EXPECT_LT((npc->GetEngineObject()->GetPosition() - VECTOR3D()).Mag(), 6144.0f + 600.0f);
}

TEST_F(ListenTest, TheStepsOfALookByTheTemplateAndTheMovesThatFail) {
    const int noise = Noise(20, 0);
    {
        SCOPED_TRACE("equal distances stop 3 lu off");
        Listener(VECTOR3D(0, 0, 0), {}, {{IB::MinDistance, F(4.0f)}, {IB::MaxDistance, F(4.0f)}});
        Hear({{VECTOR3D(8 * kLu, 0, 0), noise}});
        ASSERT_NE(Look(), nullptr);
        EXPECT_FLOAT_EQ(Look()->GetStopDist(), 6144.0f);
    }
    {
        SCOPED_TRACE("\"ReturnToStart\" No: over right after the waiting");
        Listener(VECTOR3D(0, 0, 0), {},
                 {{IB::ReturnToStart, 0}, {IB::FacingTimeout, F(0.1f)}, {IB::WaitingTimeout, F(0.5f)}});
        Hear({{VECTOR3D(4 * kLu, 0, 0), noise}});
        int frames = 0;
        for (; frames < 300 && Look() && Look()->GetState() != InvestigateBehavior::kWaiting; ++frames)
            Frame();
        for (frames = 0; frames < 100 && Look(); ++frames) Frame();
        EXPECT_EQ(Look(), nullptr);
        EXPECT_GE(frames, 14);
        EXPECT_LE(frames, 17);
        EXPECT_EQ(m_pHarness->Count(Id::kListen, Behavior::kDisengaged), 1);
    }
    {
        SCOPED_TRACE("a move to the noise that fails waits where it stands");
        Listener(VECTOR3D(0, 0, 0), {}, {{IB::FacingTimeout, F(0.1f)}});
        Hear({{VECTOR3D(8 * kLu, 0, 0), noise}});
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_EQ(Look()->GetState(), InvestigateBehavior::kMoving);
        Look()->InternalMessage(Id::kMoveTo, Behavior::kFailed, nullptr);
        EXPECT_EQ(Look()->GetState(), InvestigateBehavior::kWaiting);
        EXPECT_TRUE(Look()->HaveChild(Id::kIdle));
        EXPECT_FLOAT_EQ(Look()->GetTimer(), 5.0f);
    }
    {
        SCOPED_TRACE("a move home that fails ends the look");
        // Two seconds towards a noise 16 lu off take it well beyond the 3 lu of home's arrival.
        Listener(VECTOR3D(0, 0, 0), {},
                 {{IB::FacingTimeout, F(0.1f)}, {IB::WaitingTimeout, F(0.1f)}, {IB::MovingTimeout, F(2.0f)}});
        Hear({{VECTOR3D(16 * kLu, 0, 0), noise}});
        for (int i = 0; i < 100 && Look() && !Look()->IsGoingHome(); ++i) Frame();
        ASSERT_NE(Look(), nullptr);
        ASSERT_TRUE(Look()->IsGoingHome());
        Look()->InternalMessage(Id::kMoveTo, Behavior::kFailed, nullptr);
        EXPECT_EQ(Look(), nullptr);
        EXPECT_EQ(m_pHarness->Count(Id::kListen, Behavior::kDisengaged), 1);
    }
}

TEST_F(ListenTest, ANoiseAtThePlayerCountsTheNpcAsInvestigatingHimUntilTheLookEnds) {
    Object* hero = Place(Row(PlayerDef::kClassId), VECTOR3D(6 * kLu, 0, 0));
    g_ObjectManager.SetPlayerObject(hero);
    Npc* npc =
        Listener(VECTOR3D(0, 0, 0), {},
                 {{IB::FacingTimeout, F(0.1f)}, {IB::MovingTimeout, F(0.2f)}, {IB::WaitingTimeout, F(0.2f)}});
    Hear({{VECTOR3D(6 * kLu + 1000.0f, 0, 0), Noise(20, 0)}});
    ASSERT_NE(Look(), nullptr);
    EXPECT_TRUE(Look()->IsInvestigatingPlayer());
    EXPECT_TRUE(npc->IsInvestigatingPlayer());
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 1);
    // A louder noise elsewhere restarts the look: the first one's count goes, the new one is not
    // the player's.
    Hear({{VECTOR3D(0, 0, 6 * kLu), Noise(20, 2)}});
    EXPECT_FALSE(Look()->IsInvestigatingPlayer());
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 0);
    Hear({{VECTOR3D(6 * kLu, 0, 500.0f), Noise(20, 3)}});
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 1);
    for (int i = 0; i < 600 && Look(); ++i) Frame();
    EXPECT_EQ(Look(), nullptr);
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 0);
    EXPECT_FALSE(npc->IsInvestigatingPlayer());
}

TEST_F(ListenTest, AListenerStartedWithANoiseGoesAtOnceAndOnlyAnEquallyImportantNoiseTakesOver) {
    Listener(VECTOR3D(0, 0, 0), {}, {}, {}, VECTOR3D(4 * kLu, 0, 0));
    ASSERT_NE(Look(), nullptr);
    EXPECT_TRUE(Listen()->HasSpoken());
    EXPECT_EQ(Engaged(), 1);
    Hear({{VECTOR3D(-4 * kLu, 0, 0), Noise(20, 1000.0f)}});
    EXPECT_EQ(Engaged(), 1) << "the largest float is the importance to beat";
}

TEST_F(ListenTest, TheRecordsOfTheListenerAndOfTheLook) {
    {
        ListenBehavior fresh(Id::kListen, kWholeBody, nullptr);
        struct Record : QFLObject {
            explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
            int Save(DataResource* r) override { return b.Save(r), 0; }
            int Load(DataResource* r) override { return b.Load(nullptr, r), 0; }
            Behavior& b;
        } record(fresh);
        testsupport::ExpectSaveRoundTrip(record, {
                                                     SavedField::Float("home x", 1.0f),
                                                     SavedField::Float("home y", 2.0f),
                                                     SavedField::Float("home z", 3.0f),
                                                     SavedField::Float("noise x", 4.0f),
                                                     SavedField::Float("noise y", 5.0f),
                                                     SavedField::Float("noise z", 6.0f),
                                                     SavedField::Int("spoken", 1),
                                                     SavedField::Int("has noise", 1),
                                                     SavedField::Float("importance", 2.5f),
                                                 });
        EXPECT_EQ(fresh.GetHome(), VECTOR3D(1, 2, 3));
        EXPECT_FLOAT_EQ(fresh.GetImportance(), 2.5f);
    }
    InvestigateBehavior fresh(Id::kInvestigate, kWholeBody, nullptr);
    struct Record : QFLObject {
        explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
        int Save(DataResource* r) override { return b.Save(r), 0; }
        int Load(DataResource* r) override { return b.Load(nullptr, r), 0; }
        Behavior& b;
    } record(fresh);
    testsupport::ExpectSaveRoundTrip(record, {
                                                 SavedField::Float("home x", 1.0f),
                                                 SavedField::Float("home y", 2.0f),
                                                 SavedField::Float("home z", 3.0f),
                                                 SavedField::Float("noise x", 4.0f),
                                                 SavedField::Float("noise y", 5.0f),
                                                 SavedField::Float("noise z", 6.0f),
                                                 SavedField::Float("stop distance", 6000.0f),
                                                 SavedField::Float("timer", 1.5f),
                                                 SavedField::Int("state", 0),
                                                 SavedField::Int("run", 1),
                                                 SavedField::Int("investigating the player", 1),
                                             });
    EXPECT_EQ(fresh.GetState(), 0);
    EXPECT_TRUE(fresh.IsInvestigatingPlayer());
}

}  // namespace listentest_cpp
}  // namespace
}  // namespace locotest
