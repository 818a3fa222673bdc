// The in-game message list: messages entering one a frame below the last, scrolling into the
// column and landing on its bottom, fading over their last second and at the column's edges,
// stopping under a covering screen, and a long run of messages queued and aged.
#include <gtest/gtest.h>

#include "Game/GUI/GUIManager.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUDVarMeter.h"
#include "HUDTestSupport.h"

namespace {
namespace guigamemessagelisttest_cpp {

using hudtest::HUDTest;
using L = GameMessageListGUIDef;

// A screen of the manager at a priority.
class Cover : public GUI {
public:
    Cover(const VECTOR2D& pos, const VECTOR2D& size, int priority) : GUI(pos, size, -1) {
        m_iPriority = priority;
    }
    bool PausesGame() const override { return false; }
};

class GUIGameMessageListTest : public HUDTest {
protected:
    void SetUp() override {
        HUDTest::SetUp();
        g_pGUIManager = new GUIManager();
    }
    void TearDown() override {
        delete g_pGUIManager;
        g_pGUIManager = nullptr;
        HUDTest::TearDown();
    }
    // The list from (384, 224), 224 x 112: its bottom at 336.
    int ListRow(float scrollSpeed = 5.0f, int fadeVertically = 1) {
        const int row = Screen(L::kClassId, 60.0f, 50.0f, 35.0f, 25.0f);
        SetFloat(row, L::FadeTime, 6.0f);
        SetParam(row, L::FadeVertically, fadeVertically);
        SetFloat(row, L::ScrollSpeed, scrollSpeed);
        SetParam(row, L::ScrollDir, 0);
        return row;
    }
    // A message of 160 x 28 pixels.
    HUDElement* Message() {
        if (m_iMessageRow < 0) {
            m_iMessageRow = Hud(HUDHBoxDef::kClassId, 0.0f, 0.0f, true, 6.0f, 0.0f);
            SetFloat(m_iMessageRow, GUI::CommonDef::XSize, 25.0f);
            SetFloat(m_iMessageRow, GUI::CommonDef::YSize, 6.25f);
            SetFloat(m_iMessageRow, GUI::CommonDef::Transparency, 50.0f);
        }
        auto* m = new HUDElement(m_iMessageRow);
        return m;
    }
    static void Post(GUIGameMessageList& list, HUDElement* m) {
        list.Add(m);
        m->Show();
    }

    int m_iMessageRow = -1;
};

TEST_F(GUIGameMessageListTest, MessagesEnterOneAFrameTwelvePixelsBelowTheLastAndLandOnTheBottom) {
    GUIGameMessageList list(ListRow());
    for (int i = 0; i < 3; ++i) Post(list, Message());
    EXPECT_EQ(list.GetNumQueued(), 3);
    EXPECT_EQ(list.GetNumChildren(), 0) << "queued, not yet shown";
    for (int frame = 1; frame <= 3; ++frame) {
        list.UpdateAll();
        ASSERT_EQ(list.GetNumChildren(), frame);
        for (int i = 1; i < frame; ++i) {
            const GUI* a = list.GetChild(i - 1);
            const GUI* b = list.GetChild(i);
            EXPECT_FLOAT_EQ(b->GetPosition().y, a->GetPosition().y + a->GetSize().y + 12.0f) << frame;
            EXPECT_FLOAT_EQ(b->GetPosition().x, 384.0f);
        }
    }
    // The newest lands exactly on the list's bottom, in whole pixels, drawn at full alpha.
    for (int i = 0; i < 20; ++i) list.UpdateAll();
    const GUI* last = list.GetChild(2);
    EXPECT_FLOAT_EQ(last->GetPosition().y + last->GetSize().y, 336.0f);
    EXPECT_FLOAT_EQ(last->GetPosition().y, std::floor(last->GetPosition().y));
    EXPECT_FLOAT_EQ(last->GetAlpha(), 1.0f);
    EXPECT_FALSE(list.CanScrollDown());
}

// From 348 at a share of 0.65 a frame the message lands half below the bottom: half its alpha
// with "Fade Vertically?" set, all of it without; wholly outside it is not drawn.
TEST_F(GUIGameMessageListTest, MessagesFadeAtTheEdgesAndOverTheirLastSecond) {
    for (int vertical : {1, 0}) {
        GUIGameMessageList list(ListRow(10.4f, vertical));
        HUDElement* m = Message();
        Post(list, m);
        list.UpdateAll();
        ASSERT_FLOAT_EQ(m->GetPosition().y, 322.0f);
        EXPECT_FLOAT_EQ(m->GetAlpha(), vertical ? 0.5f : 1.0f);
    }
    GUIGameMessageList list(ListRow());
    HUDElement* m = Message();
    Post(list, m);
    for (int i = 0; i < 20; ++i) list.UpdateAll();
    m->SetTimeRemaining(0.25f);
    list.UpdateAll();
    EXPECT_FLOAT_EQ(m->GetAlpha(), 0.25f);
    m->MoveBy({0.0f, 200.0f});
    list.Update();
    EXPECT_FLOAT_EQ(m->GetAlpha(), 0.0f) << "wholly below the list";
}

TEST_F(GUIGameMessageListTest, AScreenOfHigherPriorityOverTheListStopsTheTimeOuts) {
    GUIGameMessageList list(ListRow());
    HUDElement* m = Message();
    Post(list, m);
    list.UpdateAll();
    // Beside the list: nothing stops.
    auto* beside = new Cover({0.0f, 0.0f}, {300.0f, 448.0f}, 5);
    g_pGUIManager->Add(beside);
    g_pGUIManager->UpdateAll();
    float before = m->GetTimeRemaining();
    list.UpdateAll();
    EXPECT_FALSE(list.IsPaused());
    EXPECT_LT(m->GetTimeRemaining(), before);
    // Over it: paused, the time-out holds, until the screen goes.
    auto* over = new Cover({0.0f, 0.0f}, {640.0f, 448.0f}, 5);
    g_pGUIManager->Add(over);
    g_pGUIManager->UpdateAll();
    before = m->GetTimeRemaining();
    for (int i = 0; i < 10; ++i) list.UpdateAll();
    EXPECT_TRUE(list.IsPaused());
    EXPECT_EQ(m->GetStatus(), eGUIPaused);
    EXPECT_FLOAT_EQ(m->GetTimeRemaining(), before);
    g_pGUIManager->Remove(static_cast<GUI*>(over));
    list.UpdateAll();
    EXPECT_FALSE(list.IsPaused());
    EXPECT_EQ(m->GetStatus(), eGUIInactive);
    list.UpdateAll();
    EXPECT_LT(m->GetTimeRemaining(), before);
    // A screen of the list's own priority covers nothing.
    g_pGUIManager->Add(new Cover({0.0f, 0.0f}, {640.0f, 448.0f}, 0));
    g_pGUIManager->UpdateAll();
    list.UpdateAll();
    EXPECT_FALSE(list.IsPaused());
}

// A message that never sets up (its texture never comes) is dropped after a bounded wait, and
// the messages behind it enter.
TEST_F(GUIGameMessageListTest, AMessageThatNeverSetsUpDoesNotHoldBackTheOthers) {
    GUIGameMessageList list(ListRow());
    const int meter = Hud(HUDVariableMeterDef::kClassId, 0.0f, 0.0f, true, 6.0f, 0.0f);
    SetParam(meter, HUDVariableMeterDef::Texture, 0x00770042);
    auto* stuck = new HUDVarMeter(100.0f, 50.0f, meter);
    Post(list, stuck);
    Post(list, Message());
    for (int i = 0; i < GUIGameMessageList::kMaxSetupFrames; ++i) list.UpdateAll();
    EXPECT_EQ(list.GetNumQueued(), 2);
    EXPECT_EQ(list.GetNumChildren(), 0);
    list.UpdateAll();
    list.UpdateAll();
    EXPECT_EQ(list.GetNumQueued(), 0);
    EXPECT_EQ(list.GetNumChildren(), 1);
}

// 200 messages posted at once: they enter in order, one a frame, each lives its six seconds and
// leaves; the list ends empty with every frame drawn.
TEST_F(GUIGameMessageListTest, TwoHundredMessagesQueueEnterInOrderAgeAndLeave) {
    GUIGameMessageList list(ListRow());
    std::vector<HUDElement*> posted;
    for (int i = 0; i < 200; ++i) {
        posted.push_back(Message());
        Post(list, posted.back());
    }
    int frames = 0, most = 0;
    size_t next = 0;
    while ((list.GetNumQueued() > 0 || list.GetNumChildren() > 0) && frames < 2000) {
        list.UpdateAll();
        list.DrawAll();
        ++frames;
        // The newest child is the next one posted, until all have entered.
        if (next < posted.size() && list.GetNumChildren() > 0 &&
            list.GetChild(list.GetNumChildren() - 1) == posted[next])
            ++next;
        if (list.GetNumChildren() > most) most = list.GetNumChildren();
    }
    EXPECT_EQ(next, posted.size());
    EXPECT_EQ(list.GetNumChildren(), 0);
    // One a frame for 200 frames, the last living 6 s (96 frames) more.
    EXPECT_GE(frames, 200 + 96);
    EXPECT_LT(frames, 200 + 110);
    EXPECT_LE(most, 100);
    EXPECT_GT(backend.draws.size(), 500u) << "the messages inside the column drawn";
}

}  // namespace guigamemessagelisttest_cpp
}  // namespace
