// Messages for another level: a handler keeps what it is sent, the newest per handler; the
// handlers of the level entered send it on along their links; the queue travels with the save and
// a transition's own load keeps the queue in memory. Also the level exit's screen and its event.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Core/GameEvents.h"
#include "Game/Flow/LevelTransition.h"
#include "Game/Flow/TransitionMsgHandler.h"
#include "Game/Flow/TransitionQueuedMsgList.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Screens/GUILevelTransition.h"
#include "Shared/DataResource.h"
#include "Shared/ObjParams.h"
#include "support/GameObjectTestSupport.h"

namespace {
namespace transitionmessagestest_cpp {

using H = LevelTransitionMsgHandlerDef;

// A receiver that notes each message: its number and the object it is about.
class Recorder : public QFLObject {
public:
    explicit Recorder(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        numbers.push_back(m->message->GetMsgValue());
        abouts.push_back(m->message->GetAboutObject());
        return 0;
    }
    std::vector<unsigned int> numbers;
    std::vector<Object*> abouts;
};

class TransitionMessagesTest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        gQueuedTransitionMsgs.Clear();
        gQueuedTransitionMsgs.SetTransitionLoad(false);
        ErrorSink::Clear();
    }
    void TearDown() override {
        gQueuedTransitionMsgs.Clear();
        gQueuedTransitionMsgs.SetTransitionLoad(false);
        for (Object* o : m_Pooled) {
            o->SetQFLObject(NullQFLObject::Get());
            g_ObjectManager.FreeObject(o);
        }
        m_Pooled.clear();
        m_Game.clear();
        GameObjectTest::TearDown();
    }
    // An object of the level (in the object manager's pool) made from the row.
    Object* Pooled(int row) {
        Object* o = g_ObjectManager.NewObject();
        SimpleFrame f;
        o->MakeObject(row, g_Templatedb(row), &f, true);
        m_Pooled.push_back(o);
        return o;
    }
    Object* Handler(int level, int number) {
        Object* o = Pooled(Row(H::kClassId, {level, number}));
        m_Game.push_back(std::make_unique<TransitionMsgHandler>(o));
        o->SetQFLObject(m_Game.back().get());
        return o;
    }
    Recorder* Receiver(Object* handler) {
        Object* o = Pooled(Row(DetectorDef::kClassId));
        auto recorder = std::make_unique<Recorder>(o);
        Recorder* r = recorder.get();
        m_Game.push_back(std::move(recorder));
        o->SetQFLObject(r);
        if (handler) handler->GetLinkManager().AddLink(o);
        return r;
    }
    static void Send(Object* to, unsigned int number, Object* about = nullptr) {
        GameMessage message(number, about);
        Param_Message p{nullptr, &message, sizeof message};
        to->ReceiveMessage(&p);
    }
    static std::vector<unsigned char> Saved() {
        DataResource out(eDataResourceWrite, 0, 256, false);
        EXPECT_EQ(gQueuedTransitionMsgs.Save(&out), 0);
        std::vector<unsigned char> bytes(out.Lock(), out.Lock() + out.BytesWritten());
        out.Unlock();
        return bytes;
    }
    static int Load(std::vector<unsigned char> bytes) {
        DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        return gQueuedTransitionMsgs.Load(&in);
    }

    std::vector<Object*> m_Pooled;
    std::vector<std::unique_ptr<QFLObject>> m_Game;
};

TEST_F(TransitionMessagesTest, OnlyTheNewestMessagePerHandlerIsDeliveredOnceOnEntry) {
    Object* here = Handler(2, 1);  // in the level left: no links
    Object* about = Pooled(Row(DetectorDef::kClassId));
    Send(here, 30);
    Send(here, 31, about);
    ASSERT_EQ(gQueuedTransitionMsgs.Count(), 1);
    EXPECT_EQ(gQueuedTransitionMsgs.Get(0).m_uHandlerId, (2u << 16) + 1u);

    Object* there = Handler(2, 1);
    Recorder* receiver = Receiver(there);
    gQueuedTransitionMsgs.SendQueuedMessages();
    EXPECT_EQ(receiver->numbers, std::vector<unsigned int>{31});
    ASSERT_EQ(receiver->abouts.size(), 1u);
    EXPECT_EQ(receiver->abouts[0], nullptr) << "the object it was about stayed in its level";
    EXPECT_EQ(gQueuedTransitionMsgs.Count(), 0);
    gQueuedTransitionMsgs.SendQueuedMessages();
    EXPECT_EQ(receiver->numbers.size(), 1u) << "once";
}

TEST_F(TransitionMessagesTest, TheFirstLinkedHandlerTakesItsMessageAndAnUnlinkedOneWaits) {
    Object* sender = Handler(3, 7);
    Send(sender, 40);  // for (3, 7)
    Object* other = Handler(3, 8);
    Send(other, 41);  // for (3, 8)
    ASSERT_EQ(gQueuedTransitionMsgs.Count(), 2);

    Object* one = Handler(3, 7);
    Recorder* oneReceiver = Receiver(one);
    Object* two = Handler(3, 7);
    Recorder* twoReceiver = Receiver(two);
    Handler(3, 8);  // no links: (3, 8) keeps its message
    // The first met in the level's order of objects.
    int cursor = 0;
    Object* met = nullptr;
    while (Object* o = g_ObjectManager.GetNextObjectInLevel(cursor))
        if (o == one || o == two) {
            met = o;
            break;
        }
    Object* first = met == one ? one : two;
    Recorder* a = met == one ? oneReceiver : twoReceiver;
    Recorder* b = met == one ? twoReceiver : oneReceiver;
    gQueuedTransitionMsgs.SendQueuedMessages();
    EXPECT_EQ(a->numbers, std::vector<unsigned int>{40});
    EXPECT_TRUE(b->numbers.empty());
    ASSERT_EQ(gQueuedTransitionMsgs.Count(), 1);
    EXPECT_EQ(gQueuedTransitionMsgs.Get(0).m_uHandlerId, (3u << 16) + 8u);

    // A handler forwards a queued message and keeps it.
    auto* handler = static_cast<TransitionMsgHandler*>(first->GetQFLObjectUnchecked());
    handler->ForwardMessage(0);
    EXPECT_EQ(a->numbers, (std::vector<unsigned int>{40, 41}));
    EXPECT_EQ(gQueuedTransitionMsgs.Count(), 1);
}

// Two hundred messages for twenty handlers of levels not loaded: each handler of the level
// entered receives its newest message, once, and the handlers of the other level keep theirs.
TEST_F(TransitionMessagesTest, TwoHundredMessagesLeaveTheNewestPerHandler) {
    std::vector<Object*> senders;
    for (int h = 0; h < 20; ++h) senders.push_back(Handler(5 + h % 2, h));
    for (int m = 0; m < 200; ++m)
        Send(senders[static_cast<size_t>(m % 20)], 1000u + static_cast<unsigned>(m));
    ASSERT_EQ(gQueuedTransitionMsgs.Count(), 20);
    std::vector<Recorder*> receivers;
    for (int h = 0; h < 20; h += 2) receivers.push_back(Receiver(Handler(5, h)));  // level 5 entered
    gQueuedTransitionMsgs.SendQueuedMessages();
    for (size_t i = 0; i < receivers.size(); ++i)
        EXPECT_EQ(receivers[i]->numbers, std::vector<unsigned int>{1180u + 2u * static_cast<unsigned>(i)})
            << i;
    EXPECT_EQ(gQueuedTransitionMsgs.Count(), 10) << "level 6's wait";
    gQueuedTransitionMsgs.SendQueuedMessages();
    for (Recorder* r : receivers) EXPECT_EQ(r->numbers.size(), 1u);
}

// A newer message takes the record out, the last record moves into its place, the new one goes last.
TEST_F(TransitionMessagesTest, ANewerMessageReordersTheQueue) {
    Object* a = Handler(1, 1);
    Object* b = Handler(1, 2);
    Object* c = Handler(1, 3);
    Send(a, 1);
    Send(b, 2);
    Send(c, 3);
    Send(a, 4);
    ASSERT_EQ(gQueuedTransitionMsgs.Count(), 3);
    const uint32_t order[] = {(1u << 16) + 3u, (1u << 16) + 2u, (1u << 16) + 1u};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gQueuedTransitionMsgs.Get(i).m_uHandlerId, order[i]) << i;
}

TEST_F(TransitionMessagesTest, TheQueueTravelsWithTheSaveAndATransitionLoadKeepsTheOneInMemory) {
    Object* h = Handler(2, 5);
    Send(h, 77);
    const std::vector<unsigned char> one = Saved();
    ASSERT_EQ(one.size(), 4u + 4u + 12u + 4u);

    // A load from the menu replaces the queue.
    Object* other = Handler(4, 4);
    Send(other, 88);
    Send(other, 89);
    Send(Handler(4, 5), 90);
    ASSERT_EQ(Load(one), 0);
    ASSERT_EQ(gQueuedTransitionMsgs.Count(), 1);
    EXPECT_EQ(gQueuedTransitionMsgs.Get(0).m_uHandlerId, (2u << 16) + 5u);
    EXPECT_EQ(Saved(), one) << "saved again byte for byte";

    // A transition's load reads past the saved records and keeps what is in memory.
    Send(other, 91);
    gQueuedTransitionMsgs.SetTransitionLoad(true);
    std::vector<unsigned char> two = one;
    ASSERT_EQ(Load(two), 0);
    EXPECT_EQ(gQueuedTransitionMsgs.Count(), 2);
    gQueuedTransitionMsgs.SetTransitionLoad(false);

    // Records cut short or with sizes beyond the bytes left are refused, the queue as it was.
    auto word = [](std::vector<unsigned char>& b, size_t at, uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    };
    std::vector<unsigned char> bigCount = one, bigSize = one, cut = one;
    word(bigCount, 0, 1u << 28);
    word(bigSize, 4, 0x7FFFFFF0u);
    cut.resize(cut.size() - 2);
    for (const auto& bad : {bigCount, bigSize, cut, std::vector<unsigned char>{}}) {
        EXPECT_EQ(Load(bad), -1);
        EXPECT_EQ(gQueuedTransitionMsgs.Count(), 2);
    }
}

// The level exit's screen: made once on the exit's message, it fades to black and, once the fade
// is done, asks for event 9 once.
class LevelTransitionScreenTest : public TransitionMessagesTest {
protected:
    void SetUp() override {
        TransitionMessagesTest::SetUp();
        g_pGUIManager = new GUIManager();
        g_GameEvents.DeleteAll();
    }
    void TearDown() override {
        delete g_pGUIManager;
        g_pGUIManager = nullptr;
        g_GameEvents.DeleteAll();
        g_GameState.Pause(false, false);
        TransitionMessagesTest::TearDown();
    }
    static int QueuedOf(unsigned int type) {
        int n = 0;
        for (int i = 0; i < g_GameEvents.Size(); ++i)
            if (g_GameEvents.Get(i)->EventType() == type && !g_GameEvents.Get(i)->IsMarkedForDeletion()) ++n;
        return n;
    }
};

TEST_F(LevelTransitionScreenTest, TheExitFadesToBlackAndAsksForTheTransitionOnce) {
    Object* o = Pooled(Row(LevelTransitionDef::kClassId, {0, -1, 0, 0, 1}));
    auto exit = std::make_unique<LevelTransition>(o);
    o->SetQFLObject(exit.get());
    Send(o, 1);
    GUILevelTransition* screen = exit->GetScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(g_pLevelTransitionObj, exit.get());
    EXPECT_TRUE(g_GameState.IsGamePaused());
    EXPECT_TRUE(g_pGUIManager->IsFading());
    Send(o, 1);
    EXPECT_EQ(exit->GetScreen(), screen) << "one screen";

    EXPECT_EQ(screen->Update(), 0);
    EXPECT_EQ(QueuedOf(GUILevelTransition::kEventTransition), 0) << "the fade is not done";
    for (int i = 0; i < 100 && g_pGUIManager->IsFading(); ++i) g_pGUIManager->DrawFader();
    ASSERT_FALSE(g_pGUIManager->IsFading());
    screen->Update();
    screen->Update();
    EXPECT_EQ(QueuedOf(GUILevelTransition::kEventTransition), 1);
    EXPECT_EQ(screen->GetStatus(), eGUIActive);

    // Without a destination the exit says so, and its screen goes: the level is still there.
    ErrorSink::Clear();
    exit->DoTransition();
    EXPECT_EQ(exit->GetScreen(), nullptr);
    EXPECT_EQ(g_pGUIManager->GetNumChildren() + g_pGUIManager->GetNumPendingScreens(), 0);
    bool said = false;
    for (const std::string& e : ErrorSink::Take())
        said = said || e.find("missing transition-to level name!") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_FALSE(g_GameState.IsTransitioning());

    exit.reset();
    EXPECT_EQ(g_pLevelTransitionObj, nullptr) << "gone with its level";
    o->SetQFLObject(NullQFLObject::Get());
}

TEST(TransitionDefinitionsTest, TheRowsCarryTheirNames) {
    struct Case {
        unsigned int classId;
        int index;
        const char* display;
        EParamType type;
    };
    const Case cases[] = {
        {LevelTransitionDef::kClassId, LevelTransitionDef::LevelName, "Destination level file name",
         ePARAM_STRING},
        {LevelTransitionDef::kClassId, LevelTransitionDef::ScreenBG, "Screen background", ePARAM_TEMPLATE},
        {LevelTransitionDef::kClassId, LevelTransitionDef::OneWay, "One-way transition?", ePARAM_CHOICE},
        {LevelTransitionDef::kClassId, LevelTransitionDef::StartFromScratch, "Start new level from scratch?",
         ePARAM_CHOICE},
        {LevelTransitionDef::kClassId, LevelTransitionDef::ActivateMsg, "Message To Trigger Transition",
         ePARAM_MESSAGE},
        {H::kClassId, H::LevelID, "Level Number", ePARAM_INTEGER},
        {H::kClassId, H::HandlerID, "Handler ID", ePARAM_INTEGER},
    };
    for (const Case& c : cases) {
        const ObjectDefinition* def = FindObjectDefinition(c.classId);
        ASSERT_NE(def, nullptr) << c.display;
        const ObjParam* p = GetObjParam(def, c.index);
        ASSERT_NE(p, nullptr) << c.display;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, 0u) << c.display;
        EXPECT_EQ(p->BaseType(), c.type) << c.display;
    }
    EXPECT_EQ(FindObjectDefinition(LevelTransitionDef::kClassId)->iNumParams, 5);
    EXPECT_EQ(FindObjectDefinition(H::kClassId)->iNumParams, 2);
}

}  // namespace transitionmessagestest_cpp
}  // namespace
