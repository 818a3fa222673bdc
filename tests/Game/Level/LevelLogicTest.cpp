// The level's logic objects: timers counting down to their message, counters sending theirs at
// zero, and relays passing messages on to all or some of their links; and the registry's rows of
// these and of the message filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/GameMessage.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Level/Counter.h"
#include "Game/Level/MessageRelay.h"
#include "Game/Level/Timer.h"
#include "Shared/DataResource.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace levellogictest_cpp {

using gametest::F;
using testsupport::SavedField;

std::vector<unsigned int> Numbers(const Listener* l) {
    std::vector<unsigned int> out;
    for (const Heard& h : l->heard) out.push_back(h.number);
    return out;
}

class LevelLogicTest : public LevelObjectTest {
protected:
    // Sends message `number` about `about` to `to`, as another object of the level would.
    static void Send(QFLObject* to, unsigned int number, Object* about = nullptr) {
        g_pMessage->SendMessage(nullptr, to->GetEngineObject(), static_cast<int>(number), about);
    }
    // The listener's object leaves the level: links to it are dead from now on.
    static void Gone(Listener* l) {
        Object* o = l->GetEngineObject();
        g_Land.DisassociateObjectFromLayers(o);
        o->SetQFLObject(NullQFLObject::Get());
        o->Free();
    }
    // One frame of `ms` milliseconds: the timer runs when its run state lets it.
    void Frame(Timer* t, unsigned int ms = 100) {
        Advance(ms);
        if (!t->GetEngineObject()->IsDestroyed() && t->GetEngineObject()->RunState() != Object::kRunNever)
            t->Run();
    }
};

// ---- Timer ----

class TimerTest : public LevelLogicTest {
protected:
    Timer* Make(float time, int repeat, int destroy, int startInstantly = 0) {
        const int row = Row(TimerDef::kClassId);
        SetParam(row, TimerDef::Time, F(time));
        SetParam(row, TimerDef::Repeat, repeat);
        SetParam(row, TimerDef::Destroy, destroy);
        SetParam(row, TimerDef::StartInstantly, startInstantly);
        auto* t = Put<Timer>(row, VECTOR3D());
        listener = Listen();
        Link(t, listener);
        EXPECT_EQ(t->Initialize(nullptr), 0);
        return t;
    }
    Listener* listener = nullptr;
};

TEST_F(TimerTest, FiresOnceWhenThePeriodRunsOutAndStops) {
    Timer* t = Make(0.25f, 0, 0);
    EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunNever) << "not started at creation";
    EXPECT_EQ(t->RestoreMethod(), QFLObject::kRestoreAsLevel);
    Send(t, 1);
    EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_EQ(t->RestoreMethod(), QFLObject::kRestoreFull) << "running: saved";
    Frame(t);
    Frame(t);
    EXPECT_TRUE(listener->heard.empty()) << "0.05 s left";
    Frame(t);
    EXPECT_EQ(Numbers(listener), std::vector<unsigned int>{6});
    EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunNever);
    EXPECT_FLOAT_EQ(t->GetRemainingTime(), 0.25f) << "the whole period again, the overshoot dropped";
    EXPECT_FALSE(t->GetEngineObject()->IsDestroyed());
}

TEST_F(TimerTest, RepeatAndDestroyDecideWhatFollowsATimeout) {
    {
        Timer* t = Make(0.0f, 1, 0);  // Time 0 with Repeat: every frame
        Send(t, 1);
        for (int i = 0; i < 3; ++i) Frame(t);
        EXPECT_EQ(listener->heard.size(), 3u);
        EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunAlways);
    }
    {
        Timer* t = Make(0.0f, 1, 1);  // Destroy wins over Repeat
        Send(t, 1);
        Frame(t);
        Frame(t);
        EXPECT_EQ(listener->heard.size(), 1u);
        EXPECT_TRUE(t->GetEngineObject()->IsDestroyed());
    }
}

TEST_F(TimerTest, ItsMessageIsAboutWhatStartedIt) {
    Timer* t = Make(0.05f, 1, 0);
    Listener* a = Listen();
    Listener* b = Listen();
    Send(t, 1, a->GetEngineObject());
    Advance(30);
    t->Run();
    Send(t, 1, b->GetEngineObject());  // a second start changes only the about-object
    EXPECT_FLOAT_EQ(t->GetRemainingTime(), 0.05f - g_GameState.GetTimeStep());
    Frame(t, 30);
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].about, b->GetEngineObject());
    Send(t, 2);  // reset, then start with no about-object
    Send(t, 1);
    Frame(t);
    ASSERT_EQ(listener->heard.size(), 2u);
    EXPECT_EQ(listener->heard[1].about, nullptr);
}

TEST_F(TimerTest, ADisabledTimerIgnoresStartAndEnableDoesNotStartIt) {
    Timer* t = Make(0.25f, 0, 0);
    Send(t, 1);
    Frame(t);
    Send(t, 5);  // disable: stopped, the time left kept
    EXPECT_FALSE(t->IsEnabled());
    EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunNever);
    EXPECT_FLOAT_EQ(t->GetRemainingTime(), 0.15f);
    Send(t, 1);
    EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunNever) << "a disabled timer ignores start";
    Send(t, 4);
    EXPECT_TRUE(t->IsEnabled());
    EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunNever) << "enable does not start it";
    Send(t, 1);
    Frame(t);
    EXPECT_TRUE(listener->heard.empty());
    Frame(t);
    EXPECT_EQ(listener->heard.size(), 1u) << "it went on from what was left";
    Send(t, 12);
    EXPECT_TRUE(t->GetEngineObject()->IsDestroyed());
}

TEST_F(TimerTest, StartingInstantlyIsAlwaysSaved) {
    Timer* t = Make(1.0f, 0, 0, 1);
    EXPECT_NE(t->GetEngineObject()->RunState(), Object::kRunNever) << "kept the run state it was made with";
    EXPECT_EQ(t->RestoreMethod(), QFLObject::kRestoreFull);
}

TEST_F(TimerTest, ATimerComesBackFromItsSavedRecord) {
    Timer* fresh = Make(1.0f, 0, 0);
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Float("the remaining time", 0.375f),
                                                 SavedField::Int("enabled", 0),
                                             });
}

// ---- Counter ----

class CounterTest : public LevelLogicTest {
protected:
    Counter* Make(int initial, int destroy, int wait) {
        const int row = Row(CountDownToZeroDef::kClassId);
        SetParam(row, CountDownToZeroDef::InitialCounter, initial);
        SetParam(row, CountDownToZeroDef::Destroy, destroy);
        SetParam(row, CountDownToZeroDef::WaitUntilEndOfFrame, wait);
        auto* c = Put<Counter>(row, VECTOR3D());
        listener = Listen();
        Link(c, listener);
        EXPECT_EQ(c->Initialize(nullptr), 0);
        return c;
    }
    Listener* listener = nullptr;
};

TEST_F(CounterTest, SendsEachTimeTheCountComesToExactlyZero) {
    Counter* c = Make(2, 0, 0);
    EXPECT_EQ(c->RestoreMethod(), QFLObject::kRestoreAsLevel);
    Send(c, 9);
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_EQ(c->RestoreMethod(), QFLObject::kRestoreFull);
    Send(c, 9);
    EXPECT_EQ(Numbers(listener), std::vector<unsigned int>{1});
    Send(c, 9);
    EXPECT_EQ(c->GetCount(), -1);
    EXPECT_EQ(listener->heard.size(), 1u) << "below zero sends nothing";
    Send(c, 8);
    EXPECT_EQ(listener->heard.size(), 2u) << "back to zero sends again";
    Send(c, 10);
    EXPECT_EQ(c->GetCount(), 2);
    EXPECT_EQ(listener->heard.size(), 2u) << "a reset sends nothing";
    EXPECT_FALSE(c->GetEngineObject()->IsDestroyed());
}

TEST_F(CounterTest, DestroyEndsItAfterSending) {
    Counter* c = Make(1, 1, 0);
    Send(c, 9);
    EXPECT_EQ(listener->heard.size(), 1u);
    EXPECT_TRUE(c->GetEngineObject()->IsDestroyed());
}

TEST_F(CounterTest, WaitingDecidesAtTheFramesEnd) {
    Counter* c = Make(1, 0, 1);
    const int before = g_ObjectManager.GetNumPostFrameRun();
    Send(c, 9);
    Send(c, 8);  // through zero and out again in one frame
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_EQ(g_ObjectManager.GetNumPostFrameRun(), before + 1);
    c->PostRun();
    EXPECT_TRUE(listener->heard.empty()) << "the count left zero before the frame ended";
    Send(c, 9);
    c->PostRun();
    EXPECT_EQ(Numbers(listener), std::vector<unsigned int>{1});
}

TEST_F(CounterTest, ACounterComesBackFromItsSavedRecord) {
    testsupport::ExpectSaveRoundTrip(*Make(3, 0, 0), {SavedField::Int("the count", -2)});
}

// ---- MessageRelay ----

class RelayTest : public LevelLogicTest {
protected:
    MessageRelay* Make(int numOut, int method, int lifetime, int links = 3) {
        const int row = Row(MessageRelayDef::kClassId);
        SetParam(row, MessageRelayDef::NumOut, numOut);
        SetParam(row, MessageRelayDef::Method, method);
        SetParam(row, MessageRelayDef::Lifetime, lifetime);
        SetParam(row, MessageRelayDef::MsgEnable, 4);
        SetParam(row, MessageRelayDef::MsgDisable, 5);
        auto* r = Put<MessageRelay>(row, VECTOR3D());
        targets.clear();
        for (int i = 0; i < links; ++i) {
            targets.push_back(Listen());
            Link(r, targets.back());
        }
        EXPECT_EQ(r->Initialize(nullptr), 0);
        return r;
    }
    std::vector<int> Counts() const {
        std::vector<int> out;
        for (const Listener* l : targets) out.push_back(static_cast<int>(l->heard.size()));
        return out;
    }
    std::vector<Listener*> targets;
};

TEST_F(RelayTest, AllTargetsGetTheMessageAboutTheSameObject) {
    MessageRelay* r = Make(0, MessageRelay::kSequential, 0);
    Listener* about = Listen();
    Send(r, 6, about->GetEngineObject());
    for (Listener* l : targets) {
        ASSERT_EQ(l->heard.size(), 1u);
        EXPECT_EQ(l->heard[0].number, 1u);
        EXPECT_EQ(l->heard[0].about, about->GetEngineObject());
    }
    EXPECT_EQ(r->NumTargets(), 0) << "no list is built when all get the message";
}

TEST_F(RelayTest, SequentialCyclesThroughTheLinksInOrder) {
    MessageRelay* r = Make(1, MessageRelay::kSequential, 0);
    const std::vector<std::vector<int>> want = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 1, 1}};
    for (const auto& w : want) {
        Send(r, 6);
        EXPECT_EQ(Counts(), w);
    }
    Send(r, 5);
    Send(r, 6);
    EXPECT_EQ(Counts(), want.back()) << "disabled";
    Send(r, 4);
    Send(r, 6);
    EXPECT_EQ(Counts(), (std::vector<int>{2, 2, 1}));
}

TEST_F(RelayTest, RandomNoRepeatReachesEveryLinkBeforeAnyRepeats) {
    std::srand(7);
    MessageRelay* r = Make(2, MessageRelay::kRandomNoRepeat, 0);
    Send(r, 6);
    std::vector<int> c = Counts();
    EXPECT_EQ(std::count(c.begin(), c.end(), 1), 2) << "two different objects";
    Send(r, 6);
    c = Counts();
    EXPECT_EQ(std::count(c.begin(), c.end(), 0), 0) << "the third one came next";
    EXPECT_EQ(c[0] + c[1] + c[2], 4);
}

TEST_F(RelayTest, RandomSendsToNumOutTargetsKeepingTheList) {
    std::srand(11);
    MessageRelay* r = Make(5, MessageRelay::kRandom, 0);
    Send(r, 6);
    const std::vector<int> c = Counts();
    EXPECT_EQ(c[0] + c[1] + c[2], 5);
    EXPECT_EQ(r->NumTargets(), 3);
}

TEST_F(RelayTest, LifetimeCountsAcceptedMessagesOnly) {
    MessageRelay* r = Make(0, MessageRelay::kSequential, 3);
    Send(r, 6);
    Send(r, 5);
    Send(r, 6);  // disabled: not counted
    Send(r, 4);
    Send(r, 6);
    EXPECT_FALSE(r->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(r->GetRemainingLifetime(), 1);
    Send(r, 6);
    EXPECT_EQ(Counts(), (std::vector<int>{3, 3, 3}));
    EXPECT_TRUE(r->GetEngineObject()->IsDestroyed());
}

TEST_F(RelayTest, DeadTargetsAreSkippedAndARelayWithNoneLeftEndsItself) {
    MessageRelay* r = Make(2, MessageRelay::kSequential, 0);
    Gone(targets[0]);
    Send(r, 6);
    EXPECT_EQ(Counts(), (std::vector<int>{0, 1, 1}));
    Gone(targets[1]);
    Gone(targets[2]);
    Send(r, 6);
    EXPECT_TRUE(r->GetEngineObject()->IsDestroyed());
}

TEST_F(RelayTest, ARelayComesBackFromItsSavedRecord) {
    MessageRelay* fresh = Make(1, MessageRelay::kSequential, 0, 1);
    Listener* other = Listen();
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Int("enabled", 0),
                                                 SavedField::Int("the remaining lifetime", 4),
                                                 // As many as the new one holds: the record's length.
                                                 SavedField::Int("the number of targets", 1).AsNew(),
                                                 SavedField::Link("the target", other->GetEngineObject()),
                                             });
}

TEST_F(RelayTest, LoadingReplacesTheTargetsInitializeBuilt) {
    MessageRelay* saved = Make(1, MessageRelay::kSequential, 0);
    Send(saved, 6);
    Send(saved, 6);  // A and B had theirs: C is due
    std::vector<unsigned char> buffer(256);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    std::vector<Object*> table;
    for (Listener* l : targets) table.push_back(l->GetEngineObject());
    g_EngineLoadSave.SetObjectPointerTable(table.data(), static_cast<int>(table.size()));
    ASSERT_EQ(saved->Save(&out), 0);

    auto* loaded = Put<MessageRelay>(saved->GetEngineObject()->GetTemplateIndex(), VECTOR3D());
    for (Listener* l : targets) Link(loaded, l);
    ASSERT_EQ(loaded->Initialize(nullptr), 0);
    ASSERT_EQ(loaded->NumTargets(), 3);
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    ASSERT_EQ(loaded->Load(&in), 0);
    ASSERT_EQ(loaded->NumTargets(), 1) << "the saved list replaced the one Initialize built";
    EXPECT_EQ(loaded->GetTarget(0), targets[2]->GetEngineObject());
    const std::vector<int> before = Counts();
    Send(loaded, 6);
    EXPECT_EQ(Counts(), (std::vector<int>{before[0], before[1], before[2] + 1})) << "C, once, as it was due";

    unsigned char bad[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    DataResource damaged(eDataResourceRead, 0, bad, sizeof bad, false);
    EXPECT_NE(loaded->Load(&damaged), 0) << "a count beyond the record";
}

TEST_F(RelayTest, RestoredAsTheLevelOnlyWhileAsMade) {
    MessageRelay* r = Make(1, MessageRelay::kSequential, 0);
    EXPECT_EQ(r->RestoreMethod(), QFLObject::kRestoreAsLevel);
    Send(r, 6);
    EXPECT_EQ(r->RestoreMethod(), QFLObject::kRestoreFull) << "a target used";
}

// ---- The registry's rows ----

TEST(LevelLogicDefinitionsTest, RowsCarryTheirNamesAndDefaults) {
    struct Case {
        unsigned int classId;
        int index;
        const char* display;  // null: the key is its name
        unsigned int value;
    };
    const Case cases[] = {
        {TimerDef::kClassId, TimerDef::StartInstantly, nullptr, 0},
        {TimerDef::kClassId, TimerDef::Time, nullptr, static_cast<unsigned>(F(5.0f))},
        {TimerDef::kClassId, TimerDef::Repeat, nullptr, 0},
        {TimerDef::kClassId, TimerDef::Destroy, nullptr, 1},
        {TimerDef::kClassId, TimerDef::MsgStart, nullptr, 1},
        {TimerDef::kClassId, TimerDef::MsgReset, "Message To Reset (stops timer and reset countdown)", 2},
        {TimerDef::kClassId, TimerDef::MsgEnable, nullptr, 4},
        {TimerDef::kClassId, TimerDef::MsgDisable, nullptr, 5},
        {TimerDef::kClassId, TimerDef::MsgDestroy, nullptr, 12},
        {TimerDef::kClassId, TimerDef::MsgSend, nullptr, 6},
        {CountDownToZeroDef::kClassId, CountDownToZeroDef::InitialCounter, nullptr, 1},
        {CountDownToZeroDef::kClassId, CountDownToZeroDef::Destroy, nullptr, 0},
        {CountDownToZeroDef::kClassId, CountDownToZeroDef::WaitUntilEndOfFrame, nullptr, 0},
        {CountDownToZeroDef::kClassId, CountDownToZeroDef::IncreaseMessage, nullptr, 8},
        {CountDownToZeroDef::kClassId, CountDownToZeroDef::DecreaseMessage, nullptr, 9},
        {CountDownToZeroDef::kClassId, CountDownToZeroDef::ResetMessage, nullptr, 10},
        {CountDownToZeroDef::kClassId, CountDownToZeroDef::Message, nullptr, 1},
        {MessageRelayDef::kClassId, MessageRelayDef::Enabled, nullptr, 1},
        {MessageRelayDef::kClassId, MessageRelayDef::Lifetime,
         "LifeTime In Number Of Incoming Messages (0 = Infinite)", 0},
        {MessageRelayDef::kClassId, MessageRelayDef::NumOut, "# Of Objects To Send Message To (0 = All)", 0},
        {MessageRelayDef::kClassId, MessageRelayDef::Method, nullptr, 0},
        {MessageRelayDef::kClassId, MessageRelayDef::MsgIn, nullptr, 6},
        {MessageRelayDef::kClassId, MessageRelayDef::MsgEnable, nullptr, 0},
        {MessageRelayDef::kClassId, MessageRelayDef::MsgDisable, nullptr, 0},
        {MessageRelayDef::kClassId, MessageRelayDef::MsgDestroy, nullptr, 0},
        {MessageRelayDef::kClassId, MessageRelayDef::MsgOut, nullptr, 1},
        {InstanceMessageFilterDef::kClassId, InstanceMessageFilterDef::Behavior, "Let Message Through If...",
         1},
        {InventoryMessageFilterDef::kClassId, InventoryMessageFilterDef::Mode, "Pass Messages If...", 0},
        {VisiblityMessageFilterDef::kClassId, VisiblityMessageFilterDef::Destroy, nullptr, 1},
        {VisiblityMessageFilterDef::kClassId, VisiblityMessageFilterDef::CylinderRadius,
         "Cylinder Radius For Line-Of-Sight (-1.0 = no LoS) (lu)", static_cast<unsigned>(F(-1.0f))},
        {VisiblityMessageFilterDef::kClassId, VisiblityMessageFilterDef::VisibleWidth, nullptr,
         static_cast<unsigned>(F(90.0f))},
        {VisiblityMessageFilterDef::kClassId, VisiblityMessageFilterDef::VisibleHeight, nullptr,
         static_cast<unsigned>(F(90.0f))},
        {VisiblityMessageFilterDef::kClassId, VisiblityMessageFilterDef::MaxDistance, nullptr,
         static_cast<unsigned>(F(20.0f))},
        {VisiblityMessageFilterDef::kClassId, VisiblityMessageFilterDef::MinDistance,
         "Critical Distance (lu)", static_cast<unsigned>(F(5.0f))},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(c.classId), c.index);
        ASSERT_NE(p, nullptr) << c.index;
        if (c.display) {
            EXPECT_STREQ(p->pszDisplayName, c.display);
        }
        EXPECT_EQ(p->uiDefault, c.value) << (p->pszDisplayName ? p->pszDisplayName : "") << " " << c.index;
    }
}

}  // namespace levellogictest_cpp
}  // namespace
}  // namespace leveltest
