// The hero's side of a conversation: whether it may ask the character it faces to talk, the calls
// of a conversation handler and its Talking state, and the speech player saying a list on a
// character.
#include <cmath>

#include "ConversationTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/Level/SpeechPlayer.h"
#include "Game/Player/Player.h"

namespace convtest {
namespace {
namespace playertalkingtest_cpp {

constexpr float kLu = 2048.0f;

bool Reported(const char* text) {
    for (const std::string& e : ErrorSink::Take())
        if (e.find(text) != std::string::npos) return true;
    return false;
}

class PlayerTalkingTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        ErrorSink::Clear();
        m_iHeroRow = Row(Player::kPlayerClass);
        m_pPartner = Member(2, VECTOR3D());
    }
    void TearDown() override {
        for (auto& q : m_Owned) q->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Owned.clear();
        for (auto& p : m_Players) p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Players.clear();
        g_pObjectManager->SetPlayerObject(nullptr);
        ConversationTest::TearDown();
    }
    Player* Hero(const VECTOR3D& at) {
        Object* o = Make(m_iHeroRow, at);
        m_Players.push_back(std::make_unique<Player>(o));
        o->SetQFLObject(m_Players.back().get());
        g_pObjectManager->SetPlayerObject(o);
        return m_Players.back().get();
    }
    // The hero `lu` level units from the partner's centre, `degrees` off its facing (-z), `up` higher.
    int Validate(float lu, float degrees, float up = 0.0f, float angle = 45.0f) {
        SetParam(m_iHeroRow, PlayerDef::ConversationAngle, F(angle));
        const VECTOR3D centre = m_pPartner->GetEngineObject()->GetWorldSpaceBSphere().center;
        const float a = degrees * 0.017453292f;
        Player* p =
            Hero(VECTOR3D(centre.x + std::sin(a) * lu * kLu, up * kLu, centre.z - std::cos(a) * lu * kLu));
        p->SetInterfaceObject(m_pPartner->GetEngineObject());
        return p->TalkingStateStartValidate();
    }
    int m_iHeroRow = -1;
    Talker* m_pPartner = nullptr;
    std::vector<std::unique_ptr<QFLObject>> m_Owned;
    std::vector<std::unique_ptr<Player>> m_Players;
};

TEST_F(PlayerTalkingTest, TheHeroMayAskOnlyAPartnerNearLevelAndFacingIt) {
    const struct {
        float lu, degrees, up, angle;
        int result;
    } cases[] = {
        {1.9f, 0.0f, 0.0f, 45.0f, 0},   {2.1f, 0.0f, 0.0f, 45.0f, -6},   {1.9f, 0.0f, 0.6f, 45.0f, -6},
        {1.5f, 80.0f, 0.0f, 45.0f, 0},  {1.5f, 180.0f, 0.0f, 45.0f, -6}, {1.5f, 100.0f, 0.0f, 45.0f, -6},
        {1.5f, 40.0f, 0.0f, 135.0f, 0}, {1.5f, 50.0f, 0.0f, 135.0f, -6}, {1.5f, 170.0f, 0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lu << " lu, " << c.degrees << " degrees off, " << c.up << " up, angle " << c.angle);
        EXPECT_EQ(Validate(c.lu, c.degrees, c.up, c.angle), c.result);
    }
    Player* alone = Hero(VECTOR3D(0.0f, 0.0f, -kLu));
    EXPECT_EQ(alone->TalkingStateStartValidate(), -6) << "no partner";
}

TEST_F(PlayerTalkingTest, ASpeakersCallPutsTheHeroInTalkingUntilTheEndAndItAlwaysAnswersReady) {
    Player* hero = Hero(VECTOR3D(0.0f, 0.0f, -kLu));
    hero->AddState(ePS_Idle);
    Object* partner = m_pPartner->GetEngineObject();
    auto send = [&](unsigned int value) {
        struct {
            GameMessage m;
            int answer = 0;
        } query;
        query.m.SetMsgValue(value);
        g_pMessage->Message(partner, hero->GetEngineObject(), &query.m, sizeof query, 7);
        return query.answer;
    };
    EXPECT_EQ(send(Player::kMsgQueryConversation), 0);
    send(Player::kMsgStartConversation);
    EXPECT_TRUE(hero->IsInState(ePS_Talking));
    EXPECT_TRUE(hero->IsInConversation());
    EXPECT_EQ(m_pPartner->readies, 1);
    EXPECT_TRUE(hero->GetGazeSystem().IsActive());
    EXPECT_EQ(hero->GetInterfaceObject(), partner);
    EXPECT_EQ(send(Player::kMsgQueryConversation), 1);
    send(Player::kMsgEndConversation);
    EXPECT_FALSE(hero->IsInState(ePS_Talking));
    EXPECT_TRUE(hero->IsInState(ePS_Idle));
    EXPECT_EQ(send(Player::kMsgQueryConversation), 0);
    EXPECT_FALSE(hero->GetGazeSystem().IsActive());
    EXPECT_EQ(hero->GetInterfaceObject(), nullptr);

    // Talking refused (a fall refuses it): still ready, still looking, and the end lets go.
    Player* falling = Hero(VECTOR3D(0.0f, 0.0f, -kLu));
    falling->AddState(ePS_Fall);
    ASSERT_TRUE(falling->IsInState(ePS_Fall));
    m_pPartner->readies = 0;
    struct {
        GameMessage m;
    } call;
    call.m.SetMsgValue(Player::kMsgStartConversation);
    g_pMessage->Message(partner, falling->GetEngineObject(), &call.m, sizeof call, 7);
    EXPECT_FALSE(falling->IsInState(ePS_Talking));
    EXPECT_FALSE(falling->IsInConversation());
    EXPECT_EQ(m_pPartner->readies, 1) << "the handler's wait is not held up";
    EXPECT_TRUE(falling->GetGazeSystem().IsActive());
    call.m.SetMsgValue(Player::kMsgEndConversation);
    g_pMessage->Message(partner, falling->GetEngineObject(), &call.m, sizeof call, 7);
    EXPECT_FALSE(falling->GetGazeSystem().IsActive()) << "the gaze is given back at the end";
}

TEST_F(PlayerTalkingTest, TalkingTurnsTheHeroAtItsRateTowardsThePartnerAndStops) {
    Player* hero = Hero(VECTOR3D(0.0f, 0.0f, -kLu));
    hero->AddState(ePS_Idle);
    // The hero faces away from the partner, who stands along +z.
    Frame& f = hero->GetEngineObject()->GetFrameDirty();
    f.SetYAxisRotation(0.0f);
    f.SetPosition(VECTOR3D(0.0f, 0.0f, -kLu));
    GameMessage call(Player::kMsgStartConversation, nullptr);
    g_pMessage->Message(m_pPartner->GetEngineObject(), hero->GetEngineObject(), &call, sizeof call, 7);
    ASSERT_TRUE(hero->IsInState(ePS_Talking));
    int frames = 0;
    while (!hero->IsConversationReady() && frames < 200) {
        Step(100);
        hero->TalkingStateUpdate();
        ++frames;
    }
    EXPECT_NEAR(frames, 18, 2) << "180 degrees at 100 degrees a second";
    const VECTOR3D facing = -hero->GetEngineObject()->GetFrame().GetAxis(2);
    EXPECT_GT(facing.z, 0.99f);
}

TEST_F(PlayerTalkingTest, ASpeechPlayerSaysItsListInOrderAndReportsWhatItCannotSay) {
    Player* hero = Hero(VECTOR3D());
    using SP = SpeechPlayerDef;
    auto make = [&](const std::vector<int>& sounds) {
        const int row =
            Row(SP::kClassId, TemplateValues(SP::kClassId, {{SP::Target, 1}}, {{SP::Sounds, sounds}}));
        Object* o = Make(row);
        auto* sp = new SpeechPlayer(o);
        o->SetQFLObject(sp);
        m_Owned.emplace_back(sp);
        return sp;
    };
    SpeechPlayer* list = make({0x501, 0x502, 0x503});
    GameMessage on(1, nullptr);
    g_pMessage->Message(nullptr, list->GetEngineObject(), &on, sizeof on, 7);
    EXPECT_EQ(hero->GetSpeech().GetLastSaid(), DataUnitID(0x501));
    EXPECT_EQ(list->GetEngineObject()->RunState(), Object::kRunAlways);
    list->Run();
    EXPECT_EQ(hero->GetSpeech().GetLastSaid(), DataUnitID(0x502));
    list->Run();
    EXPECT_EQ(hero->GetSpeech().GetLastSaid(), DataUnitID(0x503));
    EXPECT_EQ(list->GetEngineObject()->RunState(), 0u) << "stops right after starting the last";
    ErrorSink::Clear();
    g_pMessage->Message(nullptr, list->GetEngineObject(), &on, sizeof on, 7);
    EXPECT_TRUE(Reported("trying to play invalid sound!")) << "the list is never rewound";

    SpeechPlayer* empty = make({});
    g_pMessage->Message(nullptr, empty->GetEngineObject(), &on, sizeof on, 7);
    EXPECT_TRUE(Reported("has no sounds to play!"));
    EXPECT_NE(empty->GetEngineObject()->RunState(), Object::kRunAlways);

    SpeechPlayer* gap = make({0x511, 0, 0x513});
    g_pMessage->Message(nullptr, gap->GetEngineObject(), &on, sizeof on, 7);
    for (int i = 0; i < 3; ++i) gap->Run();
    EXPECT_TRUE(Reported("trying to play invalid sound!"));
    EXPECT_EQ(gap->GetCurrentSound(), 1) << "a 0 entry blocks the rest";
    EXPECT_EQ(hero->GetSpeech().GetLastSaid(), DataUnitID(0x511));

    SpeechPlayer* other = make({0x521, 0x522});
    SetParam(other->GetEngineObject()->GetTemplateIndex(), SP::Target, 0);
    GameMessage about(1, m_pPartner->GetEngineObject());
    g_pMessage->Message(nullptr, other->GetEngineObject(), &about, sizeof about, 7);
    EXPECT_TRUE(Reported("Speaker is neither NPC nor player!"));
}

}  // namespace playertalkingtest_cpp
}  // namespace
}  // namespace convtest
