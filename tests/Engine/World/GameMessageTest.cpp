#include <cstring>
#include <string>
#include <vector>

#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"

namespace {
namespace gamemessagetest_cpp {

using coretest::ClockTest;

// A game object whose handlers log their name and answer with a chosen result.
struct LoggingGameObject : QFLObject {
    LoggingGameObject() : QFLObject(nullptr) {}
    std::string name;
    std::vector<std::string>* log = nullptr;
    int resultA = 0, resultB = 0, resultC = 0, resultD = 0;
    std::vector<Param_Message> received;  // what the default handler saw

    void Note(const char* handler, Param_Message* m) {
        log->push_back(name + ":" + handler);
        received.push_back(*m);
    }
    int OnA(Param_Message* m) {
        Note("A", m);
        return resultA;
    }
    int OnB(Param_Message* m) {
        Note("B", m);
        return resultB;
    }
    int OnC(Param_Message* m) {
        Note("C", m);
        return resultC;
    }
    int OnD(Param_Message* m) {
        Note("D", m);
        return resultD;
    }
    int ReceiveMessage(Param_Message* m) override {
        Note("default", m);
        return 0;
    }
};

// Base class map: 10 -> D. Derived map: 10 -> A, 20 -> B, the number in designer parameter 0 -> C,
// then on into the base map.
const MessageMap kBaseMap[] = {
    MessageMap::Fixed(10, &LoggingGameObject::OnD),
    MessageMap::End(),
};
const MessageMap kDerivedMap[] = {
    MessageMap::Fixed(10, &LoggingGameObject::OnA),
    MessageMap::Fixed(20, &LoggingGameObject::OnB),
    MessageMap::Parameter(0, &LoggingGameObject::OnC),
    MessageMap::Chain(kBaseMap),
};

class MessageTest : public ClockTest {
protected:
    void TearDown() override {
        g_eqTimedEvents.DeleteAll();
        for (Object* o : objects)
            if (o) Kill(o);
        for (LoggingGameObject* g : games) delete g;
        ClockTest::TearDown();
    }

    Object* Make(const char* name, const MessageMap* maps = nullptr) {
        Object* object = g_ObjectManager.NewObject();
        auto* game = new LoggingGameObject;
        game->name = name;
        game->log = &log;
        object->SetQFLObject(game);
        game->SetEngineObject(object);
        object->RegisterMessageMap(maps);
        objects.push_back(object);
        games.push_back(game);
        return object;
    }
    LoggingGameObject* Game(Object* o) { return static_cast<LoggingGameObject*>(o->GetQFLObject()); }
    void Kill(Object* o) {
        o->SetQFLObject(NullQFLObject::Get());  // the test owns its game objects
        g_ObjectManager.FreeObject(o);
        for (auto& p : objects)
            if (p == o) p = nullptr;
    }
    void GiveParameter(Object* o, unsigned int value) {
        auto* p = new InstanceParameters(1, 1);
        p->GetIndexPointer()[0] = 0;
        *p->GetPointer(0, -1) = static_cast<int>(value);
        o->GetParams().SetBlock(p);  // freed with the object
    }

    std::vector<std::string> log;
    std::vector<Object*> objects;
    std::vector<LoggingGameObject*> games;
};

// ---- Immediate delivery -----------------------------------------------------------------------------

TEST_F(MessageTest, RefusedMessages) {
    Object* from = Make("from");
    Object* to = Make("to");
    GameMessage none(0, nullptr);
    GameMessage some(5, nullptr);
    EXPECT_EQ(g_Message.Message(from, nullptr, &some, 12, 7), 0);
    EXPECT_EQ(g_Message.Message(from, to, &none, 12, 7), 0);
    EXPECT_EQ(g_Message.Message(from, to, &none, 4, 7), 0);
    to->MarkAsDestroyed();
    EXPECT_EQ(g_Message.Message(from, to, &some, 12, 7), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(MessageTest, ShortMessageIsDeliveredWhateverItsNumber) {
    Object* to = Make("to", kDerivedMap);
    GameMessage none(0, nullptr);
    EXPECT_EQ(g_Message.Message(nullptr, to, &none, 2, 7), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"to:default"}));
    EXPECT_EQ(Game(to)->received[0].from, nullptr);
    EXPECT_EQ(Game(to)->received[0].size, 2u);
}

struct DispatchCase {
    unsigned int number;
    int resultA, resultB, resultC;
    std::vector<std::string> expected;
};

TEST_F(MessageTest, MessageMapsAreScannedUntilAHandlerTakesTheMessage) {
    const DispatchCase cases[] = {
        // Every entry for 10, base map included; the last stands before the end: no default.
        {10, 0, 0, 0, {"to:A", "to:D"}},
        {10, 1, 0, 0, {"to:A"}},                // a handler that takes it stops the scan
        {20, 0, 0, 0, {"to:B", "to:default"}},  // scan ran to the end: the default once
        {20, 0, 3, 0, {"to:B"}},
        {77, 0, 0, 0, {"to:C", "to:default"}},  // number from the designer parameter
        {99, 0, 0, 0, {"to:default"}},
    };
    Object* from = Make("from");
    Object* to = Make("to", kDerivedMap);
    GiveParameter(to, 77);
    for (const DispatchCase& c : cases) {
        log.clear();
        Game(to)->resultA = c.resultA;
        Game(to)->resultB = c.resultB;
        Game(to)->resultC = c.resultC;
        GameMessage message(c.number, nullptr);
        EXPECT_EQ(g_Message.Message(from, to, &message, 12, 7), 1);
        EXPECT_EQ(log, c.expected) << "message " << c.number;
    }
}

TEST_F(MessageTest, ReceiverWithoutMapsGetsTheDefaultOnce) {
    Object* to = Make("to");
    EXPECT_EQ(g_Message.SendMessage(nullptr, to, 10, nullptr), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"to:default"}));
}

TEST_F(MessageTest, HandlerSeesSenderMessageAndAboutObject) {
    Object* from = Make("from");
    Object* to = Make("to");
    Object* about = Make("about");
    g_Message.SendMessage(from, to, 42, about);
    ASSERT_EQ(Game(to)->received.size(), 1u);
    const Param_Message& m = Game(to)->received[0];
    EXPECT_EQ(m.from, from);
    EXPECT_EQ(m.size, 12u);
}

struct RelayCase {
    bool destroyed;
    bool passOn;
    unsigned int flags;
    std::vector<std::string> expected;
};

TEST_F(MessageTest, RelayToChildrenFollowsFlags8And16) {
    const RelayCase cases[] = {
        {false, true, 16, {"parent:default", "child1:default", "grandchild:default", "child2:default"}},
        {false, true, 7, {"parent:default"}},
        {false, false, 16, {"parent:default"}},
        {true, true, 8 | 16, {"child1:default", "grandchild:default", "child2:default"}},
        {true, true, 16, {}},  // destroyed and no flag 8: refused outright
    };
    for (const RelayCase& c : cases) {
        log.clear();
        Object* parent = Make("parent");
        Object* child1 = Make("child1");
        Object* dead = Make("dead");
        Object* child2 = Make("child2");
        Object* grandchild = Make("grandchild");
        g_ObjectManager.AddChild(parent, child1);
        g_ObjectManager.AddChild(parent, dead);
        g_ObjectManager.AddChild(parent, child2);
        g_ObjectManager.AddChild(child1, grandchild);
        parent->SetHasChildren(c.passOn);
        if (c.destroyed) parent->MarkAsDestroyed();
        Kill(dead);
        GameMessage message(5, nullptr);
        EXPECT_EQ(g_Message.Message(nullptr, parent, &message, 12, c.flags), c.expected.empty() ? 0 : 1);
        EXPECT_EQ(log, c.expected) << "flags " << c.flags;
    }
}

// ---- Link broadcasts --------------------------------------------------------------------------------

TEST_F(MessageTest, BroadcastSkipsAndRemovesDeadLinks) {
    Object* sender = Make("sender");
    Object* a = Make("a");
    Object* dead = Make("dead");
    Object* b = Make("b");
    sender->GetLinks().AddLink(a);
    sender->GetLinks().AddLink(dead);
    sender->GetLinks().AddLink(b);
    sender->GetLinks().SetChanged(0);
    Kill(dead);
    EXPECT_EQ(g_Message.SendMessage(sender, 9, nullptr), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:default", "b:default"}));
    EXPECT_EQ(sender->GetLinks().GetCount(), 2);
    EXPECT_EQ(sender->GetLinks().GetChanged(), 1);
}

// With "Display Messages" on, each receiver of a broadcast gets a timed line from the sender and
// its name at its position; off, nothing is queued.
TEST_F(MessageTest, DisplayMessagesDrawsALineAndTheNameOfEachReceiver) {
    Object* sender = Make("sender");
    Object* a = Make("a");
    Object* b = Make("b");
    sender->GetLinks().AddLink(a);
    sender->GetLinks().AddLink(b);
    ObjectDebugOutput text;
    g_Debug.SetObjectDebugOutput(&text);
    DebugPrimitiveList* lines = g_Debug.GetPrimitiveList();
    const int before = lines->Count();
    g_Message.SendMessage(sender, 9, nullptr);
    EXPECT_EQ(lines->Count(), before);
    EXPECT_EQ(text.NumPositionalTexts(), 0);
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 1);
    g_Message.SendMessage(sender, 9, nullptr);
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 0);
    EXPECT_EQ(lines->Count(), before + 2);
    EXPECT_EQ(text.NumPositionalTexts(), 2);
    g_Debug.SetObjectDebugOutput(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a:default", "b:default", "a:default", "b:default"}));
}

TEST_F(MessageTest, BroadcastOverOnlyDeadLinksRemovesThemAndStillReturns1) {
    Object* sender = Make("sender");
    Object* d1 = Make("d1");
    Object* d2 = Make("d2");
    sender->GetLinks().AddLink(d1);
    sender->GetLinks().AddLink(d2);
    sender->GetLinks().SetChanged(0);
    Kill(d1);
    Kill(d2);
    EXPECT_EQ(g_Message.SendMessage(sender, 9, nullptr), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(sender->GetLinks().GetCount(), 0);
    EXPECT_EQ(sender->GetLinks().GetChanged(), 1);
}

TEST_F(MessageTest, BroadcastRefusals) {
    Object* lonely = Make("lonely");
    EXPECT_EQ(g_Message.SendMessage(lonely, 9, nullptr), 0);
    Object* sender = Make("sender");
    sender->GetLinks().AddLink(Make("a"));
    EXPECT_EQ(g_Message.SendMessage(sender, 0, nullptr), 0);
    EXPECT_EQ(g_Message.SendMessage(nullptr, 9, nullptr), 0);
    EXPECT_TRUE(log.empty());
}

// A handler that links the sender to one more object during the broadcast.
struct LinkingGameObject : LoggingGameObject {
    Object* sender = nullptr;
    Object* extra = nullptr;
    int ReceiveMessage(Param_Message* m) override {
        LoggingGameObject::ReceiveMessage(m);
        if (extra) {
            sender->GetLinks().AddLink(extra);
            extra = nullptr;
        }
        return 0;
    }
};

TEST_F(MessageTest, LinkAddedDuringABroadcastIsReached) {
    Object* sender = Make("sender");
    Object* a = Make("a");
    Object* late = Make("late");
    auto* linking = new LinkingGameObject;
    linking->name = "a";
    linking->log = &log;
    linking->sender = sender;
    linking->extra = late;
    linking->SetEngineObject(a);
    delete Game(a);
    games[1] = linking;
    a->SetQFLObject(linking);
    sender->GetLinks().AddLink(a);
    g_Message.SendMessage(sender, 9, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a:default", "late:default"}));
}

TEST_F(MessageTest, ParameterMessageTakesItsNumberFromTheSender) {
    Object* from = Make("from");
    Object* to = Make("to", kDerivedMap);
    GiveParameter(from, 20);
    EXPECT_EQ(g_Message.SendParameterMessage(from, to, 0, nullptr), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"to:B", "to:default"}));
    log.clear();
    from->GetLinks().AddLink(to);
    EXPECT_EQ(g_Message.SendParameterMessage(from, 0, nullptr), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"to:B", "to:default"}));
    // No such parameter: number 0, refused.
    EXPECT_EQ(g_Message.SendParameterMessage(from, to, 3, nullptr), 0);
}

TEST_F(MessageTest, ControlMessageCarriesAnyBlock) {
    Object* to = Make("to");
    struct {
        GameMessage header;
        int payload[6];
    } block{GameMessage(10, nullptr), {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(g_Message.ControlQFLMessage(nullptr, to, &block, sizeof block), 1);
    ASSERT_EQ(Game(to)->received.size(), 1u);
    EXPECT_EQ(Game(to)->received[0].size, 36u);
}

// ---- Delayed messages -------------------------------------------------------------------------------

struct DelayCase {
    float seconds;
    unsigned int interval;
};

TEST_F(MessageTest, DelayIsTruncatedToWholeMilliseconds) {
    const DelayCase cases[] = {{0.0015f, 1}, {0.0009f, 0}, {0.5f, 500}, {2.0f, 2000}, {-1.0f, 0}};
    Object* from = Make("from");
    Object* to = Make("to");
    GameMessage message(3, nullptr);
    for (const DelayCase& c : cases) {
        g_eqTimedEvents.DeleteAll();
        g_Message.DelayedMessage(from, to, &message, 12, c.seconds);
        ASSERT_EQ(g_eqTimedEvents.Size(), 1);
        EXPECT_EQ(g_eqTimedEvents[0]->Interval(), c.interval) << c.seconds;
        EXPECT_EQ(g_eqTimedEvents[0]->EventType(), 2u);
    }
}

TEST_F(MessageTest, DelayedMessageArrivesWhenDueWithACopyOfTheMessage) {
    Object* from = Make("from");
    Object* to = Make("to", kDerivedMap);
    Object* about = Make("about");
    SetNow(1000);
    GameMessage message(20, about);
    g_Message.DelayedMessage(from, to, &message, 12, 0.25f);
    message.SetMsgValue(10);  // the queued copy is unaffected
    message.SetAboutObject(nullptr);
    SetNow(1249);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_TRUE(log.empty());
    SetNow(1250);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"to:B", "to:default"}));
    ASSERT_FALSE(Game(to)->received.empty());
    GameMessage* delivered = Game(to)->received[0].message;
    EXPECT_EQ(Game(to)->received[0].from, from);
    EXPECT_EQ(delivered->GetMsgValue(), 20u);
    EXPECT_EQ(delivered->GetAboutObject(), about);  // its own reference kept the about-link
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(g_eqTimedEvents.Size(), 0);
}

TEST_F(MessageTest, ShortDelayFiresInTheNextPass) {
    Object* from = Make("from");
    Object* to = Make("to");
    GameMessage message(3, nullptr);
    g_Message.DelayedMessage(from, to, &message, 12, 0.0009f);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"to:default"}));
}

TEST_F(MessageTest, DelayedMessageIsDroppedWhenSenderOrReceiverIsGone) {
    Object* from = Make("from");
    Object* to = Make("to");
    Object* gone = Make("gone");
    GameMessage message(3, nullptr);
    g_Message.DelayedMessage(nullptr, to, &message, 12, 0.0f);  // a null sender: never delivered
    g_Message.DelayedMessage(gone, to, &message, 12, 0.0f);
    g_Message.DelayedMessage(from, gone, &message, 12, 0.0f);
    Kill(gone);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_TRUE(log.empty());
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(g_eqTimedEvents.Size(), 0);  // all finished and purged
}

TEST_F(MessageTest, ExtendedMessageIsCopiedWhole) {
    Object* from = Make("from");
    Object* to = Make("to");
    struct Extended {
        GameMessage header;
        unsigned int words[6];
    } message{GameMessage(8, nullptr), {11, 12, 13, 14, 15, 16}};
    static_assert(sizeof(Extended) == 36);
    g_Message.DelayedMessage(from, to, &message.header, sizeof message, 0.0f);
    message.words[5] = 0;
    g_eqTimedEvents.ProcessQueuedEvents();
    ASSERT_EQ(Game(to)->received.size(), 1u);
    const auto* copy = reinterpret_cast<const Extended*>(Game(to)->received[0].message);
    EXPECT_EQ(Game(to)->received[0].size, 36u);
    EXPECT_EQ(copy->words[5], 16u);
}

TEST_F(MessageTest, PausingTheGameShiftsDelayedMessages) {
    GameState state;
    Object* from = Make("from");
    Object* to = Make("to");
    SetNow(1000);
    timers.Reset(true);
    GameMessage message(3, nullptr);
    g_Message.DelayedMessage(from, to, &message, 12, 1.0f);  // due at 2000
    SetNow(1500);
    state.Pause(true, false);
    SetNow(3000);
    g_Message.DelayedMessage(from, to, &message, 12, 5.0f);  // queued while paused: due at 8000
    SetNow(4500);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_TRUE(log.empty());
    state.Pause(false, false);  // 3 s paused: the first is due at 5000
    SetNow(4999);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_TRUE(log.empty());
    SetNow(5000);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(log.size(), 1u);
    // The one queued during the pause was never paused, so resuming leaves its time alone.
    SetNow(7999);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(log.size(), 1u);
    SetNow(8000);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MessageTest, DeletingDelayedMessagesMatchesReceiverSenderAndBytes) {
    Object* from = Make("from");
    Object* to = Make("to");
    Object* about1 = Make("about1");
    Object* about2 = Make("about2");
    GameMessage m1(3, about1);
    GameMessage m2(3, about2);
    g_Message.DelayedMessage(from, to, &m1, 12, 1.0f);
    g_Message.DelayedMessage(from, to, &m2, 12, 1.0f);
    g_Message.DelayedMessage(from, to, &m1, 12, 2.0f);
    g_Message.DelayedMessage(to, from, &m1, 12, 1.0f);

    DelayedMessageEvent key(from, to, &m1, 12);
    EXPECT_EQ(g_Message.GetDelayedMessageEventID(key), 0);
    g_Message.DeleteDelayedMessages(from, to, &m1, 12);
    EXPECT_EQ(g_Message.GetDelayedMessageEventID(key), -1);
    EXPECT_TRUE(g_eqTimedEvents[0]->IsMarkedForDeletion());
    EXPECT_FALSE(g_eqTimedEvents[1]->IsMarkedForDeletion());  // differs only in the about-object
    EXPECT_TRUE(g_eqTimedEvents[2]->IsMarkedForDeletion());   // the delay is not compared
    EXPECT_FALSE(g_eqTimedEvents[3]->IsMarkedForDeletion());  // sender and receiver swapped
    SetNow(5000);
    g_eqTimedEvents.ProcessQueuedEvents();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MessageTest, ADeadObjectMatchesNoObject) {
    Object* to = Make("to");
    Object* gone = Make("gone");
    GameMessage message(3, nullptr);
    g_Message.DelayedMessage(gone, to, &message, 12, 1.0f);
    Kill(gone);
    DelayedMessageEvent key(nullptr, to, &message, 12);
    EXPECT_EQ(g_Message.GetDelayedMessageEventID(key), 0);
}

TEST_F(MessageTest, PlainEventOfTypeTwoIsNoDelayedMessage) {
    Object* to = Make("to");
    GameMessage message(3, nullptr);
    g_eqTimedEvents.QueueEvent(2, nullptr, 0, 1000);
    DelayedMessageEvent key(nullptr, to, &message, 12);
    EXPECT_EQ(g_Message.GetDelayedMessageEventID(key), -1);
}

// ---- Links ------------------------------------------------------------------------------------------

TEST_F(MessageTest, LinkToAGoneObjectReadsAsNoneAndFreesItsRow) {
    Object* o = Make("o");
    ObjectLink link(o);
    ObjectLink copy(link);
    int row = o->GetLinkID();
    ASSERT_GE(row, 1);
    EXPECT_EQ(g_ObjectManager.GetLinkTable().GetReferenceCount(row), 2);
    Kill(o);
    EXPECT_EQ(link.GetObject(), nullptr);
    EXPECT_EQ(link.GetLinkValue(), 0);
    EXPECT_EQ(g_ObjectManager.GetLinkTable().GetReferenceCount(row), 1);
    copy.ReleaseObject();
    EXPECT_EQ(g_ObjectManager.GetLinkTable().GetReferenceCount(row), 0);
}

}  // namespace gamemessagetest_cpp
}  // namespace
