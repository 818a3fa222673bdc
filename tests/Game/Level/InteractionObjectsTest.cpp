// The level objects the hero uses: switches of the four kinds, pressure plates, ladders,
// teleporters and pushable blocks, driven by messages, collisions and frames of a clock the test
// steps, and each brought back from its saved record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/Collide/Collision.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Math/Frame.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Level/Ladder.h"
#include "Game/Level/PressurePlate.h"
#include "Game/Level/Pushable.h"
#include "Game/Level/Switch.h"
#include "Game/Level/Teleporter.h"
#include "Game/Player/Player.h"
#include "Shared/DataResource.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace interactionobjectstest_cpp {

using gametest::F;
using testsupport::SavedField;

constexpr unsigned int kOn = 21, kOff = 22;
// Template flags of an object that neither runs nor detects when made, as the level objects'
// templates are written.
constexpr unsigned int kIdleAtStart = 0x6;

std::vector<unsigned int> Numbers(const Listener* l) {
    std::vector<unsigned int> out;
    for (const Heard& h : l->heard) out.push_back(h.number);
    return out;
}

class InteractionTest : public LevelObjectTest {
protected:
    // One frame of `ms` in which the object runs while it is set to.
    template <class T>
    void Tick(T* o, unsigned int ms = 33) {
        Advance(ms);
        if (o->GetEngineObject()->RunState() != Object::kRunNever) o->Run();
    }
    static void Send(QFLObject* to, unsigned int number, QFLObject* from = nullptr, unsigned int size = 12) {
        GameMessage m(number, nullptr);
        g_pMessage->Message(from ? from->GetEngineObject() : nullptr, to->GetEngineObject(), &m, size, 7);
    }
};

// ---- Switch ----

class SwitchTest : public InteractionTest {
protected:
    Switch* MakeSwitch(int type, std::vector<std::pair<int, int>> params = {}) {
        const int row = Row(Switch::kClassId);
        g_Templatedb(row)->SetFlagBits(kIdleAtStart);
        SetParam(row, Switch::Def::SwitchType, type);
        SetParam(row, Switch::Def::MsgOn, static_cast<int>(kOn));
        SetParam(row, Switch::Def::MsgOff, static_cast<int>(kOff));
        for (auto [i, v] : params) SetParam(row, i, v);
        Switch* s = Put<Switch>(row, VECTOR3D(4096.0f, 0.0f, 4096.0f), Block(100.0f));
        listener = Listen();
        Link(s, listener);
        if (!hero) hero = Listen();
        EXPECT_EQ(s->Initialize(nullptr), 0);
        return s;
    }
    // Throws the switch as the player does: the answer the request came back with.
    unsigned int Throw(Switch* s) {
        SwitchActivateMsg query;
        query.SetMsgValue(Switch::kMsgActivateQuery);
        g_pMessage->Message(hero->GetEngineObject(), s->GetEngineObject(), &query, sizeof query, 7);
        return query.activated;
    }
    int FramesUntilIdle(Switch* s, int most = 200) {
        int n = 0;
        while (s->IsMoving() && n < most) {
            Tick(s);
            ++n;
        }
        return n;
    }
    Listener* listener = nullptr;
    Listener* hero = nullptr;
};

TEST_F(SwitchTest, AToggleSendsOffThenOnTurningBackAndForth) {
    Switch* s = MakeSwitch(Switch::kToggle);
    const VECTOR3D up0 = s->GetEngineObject()->GetFrame().GetAxis(1);
    EXPECT_EQ(Throw(s), 1u);
    EXPECT_TRUE(s->IsToggled());
    EXPECT_EQ(Throw(s), 0u) << "a moving switch refuses";
    FramesUntilIdle(s);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{kOff}));
    EXPECT_EQ(Numbers(hero), (std::vector<unsigned int>{Switch::kMsgReleased}));
    const VECTOR3D up1 = s->GetEngineObject()->GetFrame().GetAxis(1);
    EXPECT_NEAR(std::acos(std::min(1.0f, up0.Dot(up1))), 20.0f * 0.017453292f, 1e-3f);
    EXPECT_EQ(Throw(s), 1u);
    FramesUntilIdle(s);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{kOff, kOn}));
    EXPECT_NEAR(up0.Dot(s->GetEngineObject()->GetFrame().GetAxis(1)), 1.0f, 1e-4f) << "back where it began";
}

TEST_F(SwitchTest, AOneTimeSwitchRefusesItsSecondThrowAndAnswersReleased) {
    Switch* s = MakeSwitch(Switch::kOneTime);
    EXPECT_EQ(Throw(s), 1u);
    FramesUntilIdle(s);
    hero->heard.clear();
    EXPECT_EQ(Throw(s), 0u);
    EXPECT_EQ(Numbers(hero), (std::vector<unsigned int>{Switch::kMsgReleased}));
    EXPECT_FALSE(s->IsMoving());
}

TEST_F(SwitchTest, ACrankSendsEveryFrameOfHalfASecond) {
    Switch* s = MakeSwitch(Switch::kCrank);
    Throw(s);
    int frames = 0;
    while (s->IsMoving() && frames < 100) Tick(s, frames++ % 3 == 2 ? 34 : 33);  // 30 frames a second
    // 0.5 s: 15 turning frames, then the run that finds the motion done.
    const auto n = Numbers(listener);
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(std::count(n.begin(), n.end(), kOn), 15);
    EXPECT_EQ(n.back(), kOff) << "a crank ends toggled";
}

TEST_F(SwitchTest, AResetSwitchSendsAfterItsTimeAndIsBackAQuarterLaterWithADisableHeld) {
    Switch* s = MakeSwitch(Switch::kReset, {{Switch::Def::Type, Switch::kPush}});
    const VECTOR3D rest = s->GetEngineObject()->GetPosition();
    Throw(s);
    int out = 0;
    while (Numbers(listener).empty() && out < 100) {
        Tick(s);
        ++out;
    }
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{kOff}));
    // The motion is found done at the run after it ends: within two frames of its time.
    EXPECT_NEAR(out * 0.033f, 0.5f, 0.067f);
    EXPECT_TRUE(s->IsResetting());
    Send(s, 5);  // disable, while it comes back
    EXPECT_TRUE(s->IsEnabled());
    EXPECT_TRUE(s->IsDisabledAfterReset());
    const int back = FramesUntilIdle(s);
    EXPECT_NEAR(back * 0.033f, 0.25f, 0.067f);
    EXPECT_FALSE(s->IsEnabled()) << "the disable is applied once it is back";
    EXPECT_FALSE(s->IsToggled());
    EXPECT_NEAR((s->GetEngineObject()->GetPosition() - rest).Mag(), 0.0f, 1e-3f);
    EXPECT_EQ(Numbers(listener).size(), 1u) << "the way back is silent";
}

TEST_F(SwitchTest, ATimeOfZeroEndsTheMotionInOneStep) {
    Switch* s = MakeSwitch(Switch::kToggle, {{Switch::Def::Time, F(0.0f)}});
    Throw(s);
    FramesUntilIdle(s);
    const Frame& f = s->GetEngineObject()->GetFrame();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_FALSE(std::isnan(f.m[i][j]));
    EXPECT_FLOAT_EQ(s->GetProgress(), 0.0f);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{kOff}));
}

TEST_F(SwitchTest, DisablingAThrownLeverAtRestKeepsItsSideAndEnablingLetsItBack) {
    Switch* s = MakeSwitch(Switch::kToggle);
    Throw(s);
    FramesUntilIdle(s);
    ASSERT_TRUE(s->IsToggled());
    Send(s, 5);
    EXPECT_FALSE(s->IsEnabled());
    EXPECT_TRUE(s->IsToggled()) << "a switch at rest keeps its side";
    EXPECT_EQ(Throw(s), 0u);
    Send(s, 4);
    EXPECT_EQ(Throw(s), 1u);
    FramesUntilIdle(s);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{kOff, kOn}));
    // Disabled while moving, it counts as not thrown.
    Throw(s);
    Tick(s);
    Send(s, 5);
    EXPECT_FALSE(s->IsMoving());
    EXPECT_FALSE(s->IsToggled());
}

TEST_F(SwitchTest, ASwitchWithoutAModelIsNotMade) {
    const int row = Row(Switch::kClassId);
    Switch* s = Put<Switch>(row, VECTOR3D());
    EXPECT_EQ(s->Initialize(nullptr), -5);
}

TEST_F(SwitchTest, ASwitchComesBackFromItsSavedRecordWithoutItsVoice) {
    Switch* s = MakeSwitch(Switch::kCrank);
    Object* activator = Listen()->GetEngineObject();
    Switch* fresh = Put<Switch>(Row(Switch::kClassId), VECTOR3D(), Block(100.0f));
    testsupport::ExpectSaveRoundTrip(*fresh,
                                     {
                                         SavedField::Float("progress", 0.25f),
                                         SavedField::Int("sound handle", 0).AsNew(),
                                         SavedField::Float("rate", 2.0f),
                                         SavedField::Int("flags", Switch::kEnabled | Switch::kToggled),
                                         SavedField::Link("activator", activator),
                                     });
    // A handle saved with a moving switch names no voice after the load.
    unsigned char bytes[20] = {};
    DataResource out(eDataResourceWrite, 0, bytes, sizeof bytes, false);
    out.Write(0.25f);
    out.Write(1234);
    out.Write(2.0f);
    out.Write(static_cast<unsigned int>(Switch::kEnabled));
    out.Write(static_cast<short>(-1));
    DataResource in(eDataResourceRead, 0, bytes, sizeof bytes, false);
    s->Load(&in);
    EXPECT_EQ(s->GetSoundHandle(), 0);
}

// ---- Pressure plate ----

class PlateTest : public InteractionTest {
protected:
    PressurePlate* MakePlate(std::vector<std::pair<int, int>> params = {}) {
        const int row = Row(PressurePlate::kClassId);
        g_Templatedb(row)->SetFlagBits(kIdleAtStart);
        SetParam(row, PressurePlate::Def::InitState, PressurePlate::kInitUp);
        SetParam(row, PressurePlate::Def::MsgTop, 31);
        SetParam(row, PressurePlate::Def::MsgBottom, 32);
        SetParam(row, PressurePlate::Def::SendTrigger, PressurePlate::kSendBoth);
        for (auto [i, v] : params) SetParam(row, i, v);
        PressurePlate* p = Put<PressurePlate>(row, VECTOR3D(8192.0f, 0.0f, 8192.0f), Block(1000.0f), 1000.0f);
        listener = Listen();
        Link(p, listener);
        EXPECT_EQ(p->Initialize(nullptr), 0);
        return p;
    }
    // Something standing on the plate's top (the test block's top is 1000 up).
    Object* Stander(unsigned int classId, unsigned int type) {
        Object* o = Put<Listener>(Row(classId), VECTOR3D(8192.0f, 1000.0f, 8192.0f), Block(100.0f))
                        ->GetEngineObject();
        o->SetObjectType(type);
        return o;
    }
    static void Press(PressurePlate* p, Object* o) {
        Param_Collide c;
        c.m_pOther = o;
        c.m_nOtherType = static_cast<int>(o->GetObjectType());
        p->ReceiveCollision(&c);
    }
    Listener* listener = nullptr;
};

TEST_F(PlateTest, AOneFramePressSinksFullyWaitsThirtyFramesFromThePressThenRises) {
    PressurePlate* p = MakePlate();
    Object* hero = Stander(PlayerDef::kClassId, 3);
    Press(p, hero);
    EXPECT_EQ(p->GetState(), PressurePlate::kSinking);
    int frames = 0;
    while (p->GetState() == PressurePlate::kSinking && frames < 200) {
        Tick(p, 10);  // 10 wu a frame: the whole 1000 takes 100 frames, past the 30
        ++frames;
    }
    EXPECT_EQ(frames, 100) << "the sinking is not cut short by the timer";
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{32}));
    Tick(p, 10);
    EXPECT_EQ(p->GetState(), PressurePlate::kRising);
    while (p->GetState() == PressurePlate::kRising && frames < 1000) {
        Tick(p, 100);
        ++frames;
    }
    EXPECT_EQ(p->GetState(), PressurePlate::kUp);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{32, 31}));
    EXPECT_FLOAT_EQ(p->GetEngineObject()->GetPosition().y, 0.0f);
    EXPECT_EQ(p->GetEngineObject()->RunState(), Object::kRunNever);
}

TEST_F(PlateTest, AQuickPlateWaitsThirtyFramesCountedFromThePress) {
    PressurePlate* p = MakePlate({{PressurePlate::Def::SinkSpeed, F(100000.0f)}});
    Press(p, Stander(PlayerDef::kClassId, 3));
    int frames = 0;
    while (p->GetState() != PressurePlate::kRising && frames < 100) {
        Tick(p);
        ++frames;
    }
    EXPECT_EQ(frames, 30);  // 30 frames counted from the press, and it starts up
}

TEST_F(PlateTest, OnlyTheHeroAndPushablesPressAndPlayerOnlyRefusesBlocks) {
    PressurePlate* p = MakePlate();
    Press(p, Stander(NPCDef::kClassId, 7));
    EXPECT_EQ(p->GetState(), PressurePlate::kUp);
    Press(p, Stander(PushableDef::kClassId, 8));
    EXPECT_EQ(p->GetState(), PressurePlate::kSinking);
    PressurePlate* q = MakePlate({{PressurePlate::Def::PlayerOnly, 1}});
    Press(q, Stander(PushableDef::kClassId, 8));
    EXPECT_EQ(q->GetState(), PressurePlate::kUp);
}

TEST_F(PlateTest, ARisingPlateGoesOnUpAndADownPlateStartsRisingAtOnce) {
    PressurePlate* p = MakePlate({{PressurePlate::Def::InitState, PressurePlate::kInitDown}});
    EXPECT_EQ(p->GetState(), PressurePlate::kDown);
    Tick(p);
    EXPECT_EQ(p->GetState(), PressurePlate::kRising);
    Press(p, Stander(PlayerDef::kClassId, 3));
    EXPECT_EQ(p->GetState(), PressurePlate::kRising) << "the press only resets its timer";
    for (int i = 0; i < 100 && p->GetState() != PressurePlate::kUp; ++i) Tick(p, 100);
    EXPECT_EQ(p->GetState(), PressurePlate::kUp);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{31}));
}

TEST_F(PlateTest, AnEnableOnlyPlateIgnoresTheHeroUntilMessageOne) {
    PressurePlate* p = MakePlate({{PressurePlate::Def::OnMessage, PressurePlate::kEnable}});
    Object* hero = Stander(PlayerDef::kClassId, 3);
    Press(p, hero);
    EXPECT_EQ(p->GetState(), PressurePlate::kUp);
    Send(p, 1);
    Press(p, hero);
    EXPECT_EQ(p->GetState(), PressurePlate::kSinking);
}

TEST_F(PlateTest, APlateComesBackFromItsSavedRecord) {
    PressurePlate* fresh = Put<PressurePlate>(Row(PressurePlate::kClassId), VECTOR3D(), Block(100.0f));
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Int("state", PressurePlate::kSinking),
                                                 SavedField::Int("initial state", 1),
                                                 SavedField::Int("trigger mode", 2),
                                                 SavedField::Int("send mode", 3),
                                                 SavedField::Int("enabled", 0),
                                                 SavedField::Int("press timer", 17),
                                                 SavedField::Float("top height", 512.0f),
                                                 SavedField::Float("sink speed", 700.0f),
                                                 SavedField::Float("rise speed", 300.0f),
                                             });
}

// ---- Ladder ----

class LadderTest : public InteractionTest {};

TEST_F(LadderTest, ALadderNeedsAModelWarnsOfALowDismountAndSendsItsMessages) {
    ErrorSink::Clear();
    const int row = Row(Ladder::kClassId);
    Ladder* bare = Put<Ladder>(row, VECTOR3D());
    EXPECT_EQ(bare->Initialize(nullptr), -18);
    SetParam(row, Ladder::Def::DismountHeight, F(400.0f));
    Ladder* l = Put<Ladder>(row, VECTOR3D(), Block(100.0f));
    EXPECT_EQ(l->Initialize(nullptr), 0);
    const auto errors = ErrorSink::Take();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("Dismount height is lower than ladder origin!") != std::string::npos;
    }));
    Listener* listener = Listen();
    Link(l, listener);
    l->SendMountMessage();
    l->SendDismountMessage();
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(l->RestoreMethod(), QFLObject::kRestoreAsLevel);
}

// ---- Teleporter ----

class TeleporterTest : public InteractionTest {};

TEST_F(TeleporterTest, WithoutAPlayerOrFaderItStillRunsToItsEndAndSendsOffOnlyThen) {
    const int row = Row(Teleporter::kClassId);
    g_Templatedb(row)->SetFlagBits(kIdleAtStart);
    SetParam(row, Teleporter::Def::OffSendMsg, 41);
    Teleporter* t = Put<Teleporter>(row, VECTOR3D(2048.0f, 0.0f, 2048.0f));
    Listener* listener = Listen();
    Link(t, listener);
    EXPECT_EQ(t->Initialize(nullptr), 0);
    EXPECT_EQ(t->RestoreMethod(), QFLObject::kRestoreAsLevelMinimal);
    Send(t, 1);
    EXPECT_EQ(t->GetState(), Teleporter::kStarting);
    for (int i = 0; i < 10 && t->GetState() != Teleporter::kNone; ++i) {
        EXPECT_TRUE(Numbers(listener).empty());
        Tick(t);
    }
    EXPECT_EQ(t->GetState(), Teleporter::kNone);
    EXPECT_EQ(Numbers(listener), (std::vector<unsigned int>{41}));
    EXPECT_EQ(t->GetEngineObject()->RunState(), Object::kRunNever);
}

TEST_F(TeleporterTest, AMessageDuringATeleportDoesNotRestartIt) {
    Teleporter* t = Put<Teleporter>(Row(Teleporter::kClassId), VECTOR3D());
    t->Initialize(nullptr);
    Send(t, 1);
    Tick(t);
    const auto state = t->GetState();
    Send(t, 1);
    EXPECT_EQ(t->GetState(), state);
}

// ---- Pushable ----

class PushableTest : public InteractionTest {
protected:
    Pushable* MakeBlock(std::vector<std::pair<int, int>> params = {}) {
        const int row = Row(Pushable::kClassId);
        SetParam(row, Pushable::Def::Collider, Row(ColliderDef::kClassId));
        for (auto [i, v] : params) SetParam(row, i, v);
        Pushable* b = Put<Pushable>(row, VECTOR3D(16384.0f, 0.0f, 16384.0f), Block(1500.0f), 1500.0f);
        EXPECT_EQ(b->Initialize(nullptr), 0);
        return b;
    }
    // A character frame at the offset from the block, facing it.
    SimpleFrame At(Pushable* b, const VECTOR3D& offset) {
        Frame f;
        f.position = b->GetEngineObject()->GetPosition() + offset;
        VECTOR3D toward = -offset;
        toward.y = 0.0f;
        f.FaceDirection(toward, false, 2, 1, true, false, false);
        return f;
    }
};

TEST_F(PushableTest, TheReachAnglesFacingAndAxisDecideWhetherAPushStarts) {
    Pushable* b = MakeBlock();
    EXPECT_TRUE(b->CanIPushFromHere(At(b, VECTOR3D(0, 0, 3899.0f)), 30.0f));
    EXPECT_FALSE(b->CanIPushFromHere(At(b, VECTOR3D(0, 0, 3901.0f)), 30.0f))
        << "at most 3900 from the centre";
    EXPECT_FALSE(b->CanIPushFromHere(At(b, VECTOR3D(1500.0f, 0, 1500.0f)), 30.0f)) << "off a corner";
    EXPECT_TRUE(b->CanIPushFromHere(At(b, VECTOR3D(1500.0f, 0, 1500.0f)), 45.0f));
    SimpleFrame away = At(b, VECTOR3D(0, 0, 2000.0f));
    away.Rotate(3.14159265f, 1);
    EXPECT_FALSE(b->CanIPushFromHere(away, 30.0f)) << "facing away";
    Pushable* x = MakeBlock({{Pushable::Def::MoveAxis, Pushable::kAxisX}});
    EXPECT_FALSE(x->CanIPushFromHere(At(x, VECTOR3D(0, 0, 2000.0f)), 30.0f));
    EXPECT_TRUE(x->CanIPushFromHere(At(x, VECTOR3D(2000.0f, 0, 0)), 30.0f));
}

TEST_F(PushableTest, TheGripPointLiesOutFromTheNearestFaceOfATurnedBlock) {
    Pushable* b = MakeBlock();
    b->GetEngineObject()->GetFrameDirty().Rotate(3.14159265f / 2.0f, 1);
    Frame f;
    f.position = b->GetEngineObject()->GetPosition() + VECTOR3D(300.0f, 77.0f, 2600.0f);
    b->WhereShouldIGo(f, 500.0f);
    const VECTOR3D off = f.position - b->GetEngineObject()->GetPosition();
    EXPECT_NEAR(off.x, 0.0f, 1e-2f);
    EXPECT_NEAR(off.z, 2000.0f, 1e-2f);
    EXPECT_FLOAT_EQ(off.y, 77.0f) << "its height is left";
    const VECTOR3D facing = -(f.GetAxis(2) * f.invLength.z);
    EXPECT_NEAR(facing.z, -1.0f, 1e-4f) << "turned to the block";
}

TEST_F(PushableTest, DisablingRefusesPushesForGoodAndKeepsTheObjectType) {
    Pushable* b = MakeBlock();
    const unsigned int type = b->GetEngineObject()->GetObjectType();
    Send(b, 5);
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_EQ(b->GetEngineObject()->GetObjectType(), type);
    EXPECT_FALSE(b->CanIPushFromHere(At(b, VECTOR3D(0, 0, 2000.0f)), 30.0f));
}

TEST_F(PushableTest, ABlockWithoutAColliderIsNotMade) {
    Pushable* b = Put<Pushable>(Row(Pushable::kClassId), VECTOR3D(), Block(100.0f));
    EXPECT_EQ(b->Initialize(nullptr), -9);
}

TEST_F(PushableTest, AnAttachedBlockFollowsThePlayerAlongItsPushAxisOnly) {
    Pushable* b = MakeBlock();
    Object* player =
        Put<Listener>(Row(PlayerDef::kClassId), b->GetEngineObject()->GetPosition() + VECTOR3D(0, 0, 2000.0f))
            ->GetEngineObject();
    g_ObjectManager.SetPlayerObject(player);
    Send(b, Player::kMsgPushableAttach);
    ASSERT_TRUE(b->IsAttached());
    EXPECT_EQ(b->GetPushAxis(), 1) << "the player stands off its z face";
    const VECTOR3D start = b->GetEngineObject()->GetPosition();
    player->GetFrameDirty().position += VECTOR3D(300.0f, 0.0f, -400.0f);
    player->Moved();
    b->Detect();
    const VECTOR3D moved = b->GetEngineObject()->GetPosition() - start;
    EXPECT_NEAR(moved.x, 0.0f, 1e-2f);
    EXPECT_NEAR(moved.z, -400.0f, 1.0f);
    Send(b, Player::kMsgPushableDetach);
    EXPECT_FALSE(b->IsAttached());
    EXPECT_EQ(b->GetEngineObject()->DetectState(), Object::kDetectVisible);
    g_ObjectManager.SetPlayerObject(nullptr);
}

TEST_F(PushableTest, ABlockComesBackFromItsSavedRecord) {
    Pushable* fresh = Put<Pushable>(Row(Pushable::kClassId), VECTOR3D(), Block(100.0f));
    std::vector<SavedField> fields = {
        SavedField::Int("enabled", 0),
        SavedField::Int("move axis", Pushable::kAxisX),
        SavedField::Int("push axis", 1),
        SavedField::Int("attached", 1),
    };
    const char* names[] = {"attach position", "attach orientation", "last position", "player position"};
    const int counts[] = {3, 9, 3, 3};
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < counts[g]; ++i)
            fields.push_back(
                SavedField::Float(names[g], 10.0f * static_cast<float>(g + 1) + static_cast<float>(i)));
    // No collider template: a record without one names none.
    fields.push_back(SavedField::Int("collider template", 0).AsNew());
    testsupport::ExpectSaveRoundTrip(*fresh, fields);
}

}  // namespace interactionobjectstest_cpp
}  // namespace
}  // namespace leveltest
