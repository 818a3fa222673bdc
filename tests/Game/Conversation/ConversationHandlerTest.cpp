// The conversation handler: gathering its members, playing its states' lines in order or drawn
// without repeats, ending on time-outs, its state rule and messages, its cameras and gazes, and its
// saved record.
#include <cmath>
#include <set>

#include "ConversationTestSupport.h"
#include "Engine/Sound/SoundDataBase.h"
#include "support/SaveRoundTrip.h"

namespace convtest {
namespace {
namespace conversationhandlertest_cpp {

using testsupport::SavedField;

class ConversationHandlerTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        m_pHero = Member(1, VECTOR3D(0.0f, 0.0f, 0.0f));
        m_pFigure = Member(2, VECTOR3D(0.0f, 0.0f, -4096.0f));
    }
    int Start(ConversationHandler* h) {
        return h->Start(m_pFigure->GetEngineObject(), m_pHero->GetEngineObject());
    }
    std::vector<int> Lines(int n, int sections = 1) {
        std::vector<int> rows;
        for (int i = 0; i < n; ++i) rows.push_back(LineRow(sections, 2, 1));
        return rows;
    }
    Talker* m_pHero = nullptr;
    Talker* m_pFigure = nullptr;
};

TEST_F(ConversationHandlerTest, ASequentialIntroductionPlaysEveryLineAndSectionThenBecomesIncomplete) {
    const std::vector<int> intro = Lines(4, 2);
    ConversationHandler* h =
        Handler({{Def::ControledState, 1}}, {{Def::MemberList, {1, 2}}, {Def::BegDialog, intro}});
    ASSERT_EQ(Start(h), 1);
    EXPECT_TRUE(ConversationHandler::IsConversing());
    EXPECT_EQ(h->Start(m_pFigure->GetEngineObject(), nullptr), 0) << "one conversation at a time";
    RunToEnd(h);
    ASSERT_EQ(m_pFigure->said.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m_pFigure->said[i].line, intro[i / 2]);
        EXPECT_EQ(m_pFigure->said[i].section, static_cast<int>(i % 2));
    }
    EXPECT_FALSE(ConversationHandler::IsConversing());
    EXPECT_EQ(m_pHero->released, 1);
    EXPECT_EQ(m_pFigure->released, 1);
    EXPECT_EQ(h->GetState(), eConvIncomplete) << "no later state has lines: Incomplete all the same";
}

TEST_F(ConversationHandlerTest, ARandomStateDrawsEveryLineOnceAndNeverRepeatsTheLastOne) {
    for (int stateList : {Def::IncDialog, Def::FinDialog}) {
        SCOPED_TRACE(stateList);
        std::srand(7);
        const std::vector<int> rows = Lines(3);
        const int modeParam = stateList == Def::IncDialog ? Def::IncPlayMode : Def::FinPlayMode;
        ConversationHandler* h = Handler({{Def::ControledState, 1}, {modeParam, 0}},
                                         {{Def::MemberList, {1, 2}}, {stateList, rows}});
        std::vector<int> played;
        for (int conversation = 0; conversation < 9; ++conversation) {
            m_pFigure->said.clear();
            ASSERT_EQ(Start(h), 1);
            RunToEnd(h);
            ASSERT_EQ(m_pFigure->said.size(), 1u) << "one line a conversation";
            played.push_back(m_pFigure->said[0].line);
        }
        EXPECT_EQ(std::set<int>(played.begin(), played.begin() + 3).size(), 3u) << "all three, no repeat";
        for (size_t i = 1; i < played.size(); ++i)
            EXPECT_NE(played[i], played[i - 1]) << "conversation " << i;
    }
}

TEST_F(ConversationHandlerTest, AnInitiatorOutsideTheMembersReportsTooAndMissingMembersDoNotHoldTheWait) {
    Talker* third = Member(3, VECTOR3D(4096.0f, 0.0f, 0.0f));
    third->answers = false;
    ConversationHandler* h = Handler({{Def::ControledState, 1}, {Def::TimeOut, F(0.0f)}},
                                     {{Def::MemberList, {1, 3}}, {Def::BegDialog, Lines(1)}});
    ASSERT_EQ(Start(h), 1);
    EXPECT_EQ(h->GetMembersReady(), 1) << "from -1: the hero and the initiator answered at once";
    for (int i = 0; i < 30; ++i) {
        Step(33);
        h->Run();
    }
    EXPECT_TRUE(m_pFigure->said.empty()) << "waits for the third member, for ever";
    GameMessage ready(ConversationHandler::kMsgReady, nullptr);
    g_pMessage->Message(third->GetEngineObject(), h->GetEngineObject(), &ready, sizeof ready, 7);
    RunToEnd(h);
    EXPECT_EQ(m_pFigure->said.size(), 1u);

    // A member list whose second entry names no object: the members after it are not called and
    // count as ready, so that a wait without a timeout still ends.
    ConversationHandler* gap = Handler({{Def::ControledState, 1}, {Def::TimeOut, F(0.0f)}},
                                       {{Def::MemberList, {2, 99, 1}}, {Def::BegDialog, Lines(1)}});
    m_pFigure->said.clear();
    ASSERT_EQ(Start(gap), 1);
    EXPECT_EQ(RunToEnd(gap, 200) < 200, true) << "ended";
    EXPECT_EQ(m_pFigure->said.size(), 1u);
}

TEST_F(ConversationHandlerTest, TheArrivalTimeoutEndsTheWaitWhenItReachesZero) {
    m_pHero->answers = false;
    ConversationHandler* h =
        Handler({{Def::ControledState, 1}, {Def::TimeOut, F(1.0f)}},
                {{Def::MemberList, {1, 2}}, {Def::BegDialog, Lines(2)}, {Def::BegMessage, {}}});
    ASSERT_EQ(Start(h), 1);
    EXPECT_EQ(RunToEnd(h, 100, 250), 4) << "1.0 s in 0.25 s frames";
    EXPECT_TRUE(m_pFigure->said.empty());
    EXPECT_EQ(h->GetState(), eConvIncomplete) << "ended by the timeout all the same";
}

TEST_F(ConversationHandlerTest, StateMessagesMoveTheConversationAndTheCompleteOneDependsOnTheIntroduction) {
    const std::vector<int> lines = Lines(1);
    ConversationHandler* h = Handler(
        {{Def::BegInMessage, 41}, {Def::IncInMessage, 42}, {Def::ComInMessage, 43}, {Def::FinInMessage, 44}},
        {{Def::BegDialog, lines},
         {Def::IncDialog, lines},
         {Def::ComDialog, lines},
         {Def::WODialog, lines},
         {Def::FinDialog, lines}});
    auto send = [&](unsigned int value) {
        GameMessage m(value, nullptr);
        g_pMessage->Message(nullptr, h->GetEngineObject(), &m, sizeof m, 7);
    };
    EXPECT_EQ(h->GetState(), eConvIntroduction);
    send(43);
    EXPECT_EQ(h->GetState(), eConvCompleteWithoutIntro);
    send(42);
    EXPECT_EQ(h->GetState(), eConvIncomplete);
    send(43);
    EXPECT_EQ(h->GetState(), eConvComplete);
    EXPECT_TRUE(h->QuestCompleted());
    send(44);
    EXPECT_EQ(h->GetState(), eConvFinal);
    send(41);
    EXPECT_EQ(h->GetState(), eConvIntroduction);

    // A state without lines gives way to the next that has some.
    ConversationHandler* sparse = Handler({}, {{Def::FinDialog, lines}});
    EXPECT_EQ(sparse->GetState(), eConvFinal);
}

TEST_F(ConversationHandlerTest, AStateOfMoreLinesThanTheMaskHoldsDrawsOnlyFromTheFirst32) {
    std::srand(3);
    ConversationHandler* h = Handler({{Def::IncPlayMode, 0}}, {{Def::IncDialog, Lines(40)}});
    EXPECT_EQ(h->NumberOfLinesInState(-1), ConversationHandler::kMaxLines);
    std::set<int> drawn{h->GetNextLine()};  // drawn when it was made
    for (int i = 1; i < 64; ++i) {
        const int line = h->GenNextRandom();
        ASSERT_GE(line, 0);
        ASSERT_LT(line, ConversationHandler::kMaxLines);
        if (i < 32) {
            EXPECT_TRUE(drawn.insert(line).second) << "each once before any repeat";
        }
    }
}

TEST_F(ConversationHandlerTest, MembersStandEvenlyRoundTheCircleFromTheTargetsOwnPlace) {
    Talker* a = Member(3, VECTOR3D(8192.0f, 0.0f, 0.0f));
    Talker* b = Member(4, VECTOR3D(-8192.0f, 0.0f, 0.0f));
    ConversationHandler* h = Handler({{Def::ControledState, 1}, {Def::ConversationRadius, F(2.0f)}},
                                     {{Def::MemberList, {1, 2, 3, 4}}, {Def::BegDialog, Lines(1)}});
    ASSERT_EQ(Start(h), 1);
    const VECTOR3D target = m_pHero->GetEngineObject()->GetWorldSpaceBSphere().center;
    const VECTOR3D centre = m_pHero->centre;
    EXPECT_NEAR(std::hypot(centre.x - target.x, centre.z - target.z), 4096.0f, 1.0f);
    ASSERT_EQ(m_pHero->stands.size(), 1u);
    EXPECT_NEAR(m_pHero->stands[0].x, target.x, 1.0f) << "the first member on the target's own place";
    EXPECT_NEAR(m_pHero->stands[0].z, target.z, 1.0f);
    const Talker* order[] = {m_pHero, m_pFigure, a, b};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(order[i]->stands.size(), 1u);
        const VECTOR3D d = order[i]->stands[0] - centre;
        EXPECT_NEAR(std::hypot(d.x, d.z), 4096.0f, 1.0f) << i;
        const VECTOR3D n = order[(i + 1) % 4]->stands[0] - centre;
        EXPECT_NEAR(d.x * n.x + d.z * n.z, 0.0f, 2000.0f) << "90 degrees on from member " << i;
    }
    RunToEnd(h);
}

TEST_F(ConversationHandlerTest, CamerasTakeTheirPlaceHideInCutCloseUpsAndComeBackAtTheEnd) {
    RecordingCamera* camera = Camera();
    Object* hero = m_pHero->GetEngineObject();
    camera->SetConversationTrack(hero);
    const SimpleFrame before = camera->GetEngineObject()->GetFrame();
    const int cutClose = LineRow(1, 2, 1, {{Line::CameraPosition, 5}, {Line::CameraTransition, 1}});
    const int sameCloser = LineRow(
        1, 2, 1, {{Line::CameraPosition, 5}, {Line::CameraTransition, 1}, {Line::CloseupDist, F(0.5f)}});
    const int none = LineRow(1, 2, 1, {{Line::CameraPosition, 0}});
    const int swingClose = LineRow(
        1, 2, 1,
        {{Line::CameraPosition, 5}, {Line::CameraTransition, 0}, {Line::TransitionSlerpSpeed, F(0.0f)}});
    const int shoulder = LineRow(1, 2, 1, {{Line::CameraPosition, 1}, {Line::CameraTransition, 1}});
    ConversationHandler* h = Handler(
        {},
        {{Def::MemberList, {1, 2}}, {Def::BegDialog, {cutClose, sameCloser, none, swingClose, shoulder}}});
    ASSERT_EQ(Start(h), 1);
    EXPECT_TRUE(h->TakesControl());
    auto untilLine = [&](size_t n) {
        while (m_pFigure->said.size() < n && h->IsRunning()) {
            Step(33);
            h->Run();
        }
    };
    untilLine(1);
    EXPECT_EQ(camera->entered, 1);
    EXPECT_EQ(camera->GetConversationTrack(), nullptr) << "the camera tracks nothing in a conversation";
    EXPECT_EQ(h->GetHiddenMember(), hero) << "a cut close-up without the listener rendered hides it";
    EXPECT_FALSE(hero->IsVisible());
    const VECTOR3D eye = camera->GetEngineObject()->GetPosition();
    const VECTOR3D head = m_pFigure->GetEngineObject()->GetWorldSpaceBSphere().center;
    EXPECT_NEAR((eye - head).Mag(), 0.2f * 2048.0f, 1.0f) << "close up at the close-up distance";
    untilLine(2);
    EXPECT_EQ(h->GetCameraLine(), cutClose) << "the same placement apart from the distance keeps the camera";
    EXPECT_EQ(camera->GetEngineObject()->GetPosition().x, eye.x);
    untilLine(3);
    EXPECT_EQ(h->GetHiddenMember(), hero) << "camera position None leaves the hidden member hidden";
    untilLine(4);
    EXPECT_EQ(h->GetHiddenMember(), nullptr) << "a swing close-up hides nobody";
    EXPECT_TRUE(hero->IsVisible());
    EXPECT_TRUE(camera->swinging);
    EXPECT_FLOAT_EQ(camera->speed, 0.3f) << "a swing speed of 0 is 0.3 a second";
    untilLine(5);
    EXPECT_FALSE(camera->swinging);
    RunToEnd(h);
    EXPECT_EQ(camera->left, 1);
    EXPECT_EQ(camera->GetConversationTrack(), hero) << "the previous target tracked again";
    EXPECT_NEAR((camera->GetEngineObject()->GetPosition() - before.position).Mag(), 0.0f, 1e-3f);
    EXPECT_FALSE(h->IsCameraTaken());
    EXPECT_TRUE(hero->IsVisible());
    EXPECT_FALSE(m_pHero->gaze.IsActive() && m_pHero->gaze.IsSuspended());
}

TEST_F(ConversationHandlerTest, WithThePlayerKeepingControlNoCameraWorkHappensButGazesTurn) {
    RecordingCamera* camera = Camera();
    ConversationHandler* h = Handler(
        {{Def::ControledState, 1}},
        {{Def::MemberList, {1, 2}}, {Def::BegDialog, {LineRow(1, 2, 1, {{Line::CameraPosition, 5}})}}});
    const float music = g_Sounddb.GetMasterAttenuation(eSoundCatMusic);
    ASSERT_EQ(Start(h), 1);
    EXPECT_FALSE(h->TakesControl());
    while (m_pFigure->said.empty()) {
        Step(33);
        h->Run();
    }
    EXPECT_EQ(camera->entered, 0);
    EXPECT_EQ(camera->swings + camera->cuts, 0);
    EXPECT_TRUE(m_pHero->gaze.IsActive()) << "the listener looks at the speaker";
    EXPECT_TRUE(m_pFigure->gaze.IsActive()) << "the speaker at the listener";
    RunToEnd(h);
    EXPECT_EQ(g_Sounddb.GetMasterAttenuation(eSoundCatMusic), music);
}

TEST_F(ConversationHandlerTest, AHandlerComesBackFromItsSavedRecordAndOnlyARunningOneMakesTheGameConverse) {
    ConversationHandler* h = Handler({}, {{Def::BegDialog, Lines(3)}});
    Object* hero = m_pHero->GetEngineObject();
    Object* figure = m_pFigure->GetEngineObject();
    std::vector<SavedField> fields = {SavedField::Int("running", 1)};
    // The two camera frames, as floats: the goal (position, matrix, inverse lengths) and the
    // frame before the conversation (position, matrix).
    for (int i = 0; i < 15; ++i) fields.push_back(SavedField::Float("camera goal", 2.0f + float(i)));
    for (int i = 0; i < 12; ++i) fields.push_back(SavedField::Float("saved camera", 30.0f + float(i)));
    for (SavedField f : {SavedField::Int("section count", 3), SavedField::Int("current section", 1),
                         SavedField::Int("current line", 2), SavedField::Int("camera line", 5),
                         SavedField::Int("next line", 4), SavedField::Int("members ready", 2),
                         SavedField::Float("side view multiplier", 0.5f),
                         SavedField::Float("arrival timer", 1.5f), SavedField::Float("swing speed", 2.5f),
                         SavedField::Float("music attenuation", 0.75f), SavedField::Int("used lines", 6)})
        fields.push_back(f);
    for (const char* name : {"random line played", "takes control", "camera taken"})
        fields.push_back(SavedField::Int(name, 1));
    for (SavedField f :
         {SavedField::Link("target", hero), SavedField::Link("initiator", figure),
          SavedField::Link("speaker", figure), SavedField::Link("listener", hero),
          SavedField::Link("previous camera target", hero), SavedField::Link("hidden member", hero),
          SavedField::Int("state", 2), SavedField::Int("camera position", 3),
          SavedField::Int("line draws' stream", 0x5EED1234)})
        fields.push_back(f);
    ASSERT_FALSE(ConversationHandler::IsConversing());
    testsupport::ExpectSaveRoundTrip(*h, fields);
    EXPECT_TRUE(ConversationHandler::IsConversing()) << "the handler was saved running";
    EXPECT_TRUE(h->IsRunning());

    // An idle handler loaded after it leaves the game conversing.
    ConversationHandler* idle = Handler({}, {{Def::BegDialog, Lines(1)}});
    std::vector<unsigned char> buffer(512);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(idle->Save(&out), 0);
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    ASSERT_EQ(idle->Load(&in), 0);
    EXPECT_TRUE(ConversationHandler::IsConversing());
    EXPECT_EQ(idle->Start(figure, hero), 0) << "a second conversation is still refused";
    m_Handlers.front()->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
    m_Handlers.front().reset();  // the running handler goes with its conversation
    EXPECT_FALSE(ConversationHandler::IsConversing());
}

}  // namespace conversationhandlertest_cpp
}  // namespace
}  // namespace convtest
