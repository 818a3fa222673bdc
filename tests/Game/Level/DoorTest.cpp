// Doors: the swinging door's accelerating swing with its bounces against the open stop, its turn
// back in mid-swing and its close, the sliding door along a world axis, auto-open by the player's
// distance and height, locks, the sounds and messages of each motion, the companions carried
// along, the save record and the registry's row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Level/Door.h"
#include "LevelTestSounds.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace doortest_cpp {

using gametest::F;
using testsupport::SavedField;

enum : unsigned int {
    kOpenStart = 101,
    kOpenLoop = 102,
    kOpenStop = 103,
    kCloseStart = 104,
    kCloseLoop = 105,
    kCloseStop = 106,
    kBang = 107,
    kLockedLine = 108,
    kMsgOpened = 40,
    kMsgClosed = 41,
};

class DoorTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        use = std::make_unique<UseSounds>(&sounds);
    }
    void TearDown() override {
        use.reset();
        LevelObjectTest::TearDown();
    }
    // A door at `at` facing the world's axes; the listener hears its messages (and is carried as
    // its companion, far off).
    Door* Make(std::vector<std::pair<int, int>> values, const VECTOR3D& at = VECTOR3D()) {
        values.insert(values.begin(), {{Door::Def::AutoOpen, 0},
                                       {Door::Def::MsgOpen, kMsgOpened},
                                       {Door::Def::MsgClose, kMsgClosed},
                                       {Door::Def::OpenStartSound, kOpenStart},
                                       {Door::Def::OpenLoopSound, kOpenLoop},
                                       {Door::Def::OpenStopSound, kOpenStop},
                                       {Door::Def::CloseStartSound, kCloseStart},
                                       {Door::Def::CloseLoopSound, kCloseLoop},
                                       {Door::Def::CloseStopSound, kCloseStop},
                                       {Door::Def::BangSound, kBang}});
        const int row =
            Row(Door::kClassId, gametest::TemplateValues(Door::kClassId, values,
                                                         {{Door::Def::ItsLockedSound, {int(kLockedLine)}}}));
        Door* d = Put<Door>(row, at, Ball(300.0f));
        listener = Listen();
        Link(d, listener);
        EXPECT_EQ(d->Initialize(nullptr), 0);
        return d;
    }
    static void Send(Door* d, unsigned int number) {
        g_pMessage->SendMessage(nullptr, d->GetEngineObject(), static_cast<int>(number), nullptr);
    }
    // Frames of 100 ms until the door rests (or `most` frames); returns the frames run.
    int Settle(Door* d, int most = 400) {
        int n = 0;
        for (; n < most && d->GetEngineObject()->RunState() == Object::kRunAlways; ++n) Step(d);
        return n;
    }
    void Step(Door* d, unsigned int ms = 100) {
        Advance(ms);
        d->Run();
    }
    static float Yaw(const Door* d) {
        const ::Frame& f = d->GetEngineObject()->GetFrame();
        return std::atan2(f.m[0][2], f.m[2][2]);
    }
    int Count(unsigned int id) const {
        const std::vector<unsigned int> ids = sounds.Ids();
        return static_cast<int>(std::count(ids.begin(), ids.end(), id));
    }
    int Heard(unsigned int number) const {
        int n = 0;
        for (const leveltest::Heard& h : listener->heard) n += h.number == number;
        return n;
    }

    LevelSounds sounds;
    std::unique_ptr<UseSounds> use;
    Listener* listener = nullptr;
};

// With no bounces the opening swing passes its open angle once, steps back by its own last step
// and ends: the open message as it starts, then the start sound and the loop, and at the end the
// loop stopped, the stop sound and one bang. Its frame turned by the angle it reports.
TEST_F(DoorTest, AnOpeningSwingWithoutBouncesEndsAfterOneStepBack) {
    Door* d = Make({});
    Send(d, 1);
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_EQ(Heard(kMsgOpened), 1);
    Settle(d);
    EXPECT_EQ(d->GetCurrentState(), 1);
    EXPECT_EQ(d->GetTargetState(), 1);
    EXPECT_EQ(d->GetBounceCount(), 1);
    EXPECT_FLOAT_EQ(d->GetAngularSpeed(), 0.0f);
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunNever) << "no auto-open: nothing to check";
    EXPECT_EQ(sounds.Ids(), (std::vector<unsigned int>{kOpenStart, kOpenLoop, kOpenStop, kBang}));
    EXPECT_EQ(sounds.played[1].flags, 1u) << "the loop";
    EXPECT_EQ(sounds.stopped, std::vector<int>{sounds.HandleOf(kOpenLoop)});
    EXPECT_EQ(d->GetLoopHandle(), 0);
    EXPECT_GT(d->GetSwingAngle(), 1.3f);
    EXPECT_LE(d->GetSwingAngle(), 1.57f + 0.3f);
    EXPECT_NEAR(std::fabs(Yaw(d)), d->GetSwingAngle(), 1e-4f);
    EXPECT_EQ(Heard(kMsgOpened), 1);
    EXPECT_EQ(Heard(kMsgClosed), 0);
}

// Each bounce reverses the speed and keeps the clamped multiplier of it: 0.8 acts as 0.5 and -1
// as 0. The third of three bounces ends the swing, with a bang at each.
TEST_F(DoorTest, BouncesKeepTheClampedShareOfTheSpeedAndTheLastEndsTheSwing) {
    const struct { float multiplier, kept; } cases[] = {{0.8f, 0.5f}, {-1.0f, 0.0f}, {0.15f, 0.15f}};
    for (const auto& c : cases) {
        Door* d = Make({{Door::Def::NumBounces, 3}, {Door::Def::BounceMultiplier, F(c.multiplier)}});
        Send(d, 1);
        float before = 0.0f;
        while (d->GetBounceCount() == 0 && d->GetEngineObject()->RunState() == Object::kRunAlways) {
            before = d->GetAngularSpeed() + 0.9f * 0.1f;  // the speed the bouncing frame began with
            Step(d);
        }
        ASSERT_EQ(d->GetBounceCount(), 1) << c.multiplier;
        EXPECT_NEAR(d->GetAngularSpeed(), -before * c.kept, 1e-4f) << c.multiplier;
        Settle(d);
        EXPECT_EQ(d->GetBounceCount(), 3) << c.multiplier;
        EXPECT_EQ(d->GetCurrentState(), 1);
    }
    sounds.played.clear();
    Door* d = Make({{Door::Def::NumBounces, 3}});
    Send(d, 1);
    Settle(d);
    EXPECT_EQ(Count(kBang), 3);
    EXPECT_EQ(Count(kOpenStop), 1);
}

// Off while the door swings open turns it back where it stands, with no sound and no message; On
// while it closes sends it open again from its starting speed, without a second open message.
// The close ends before the angle would cross 0, with the closed message and the close stop.
TEST_F(DoorTest, OffInMidSwingTurnsBackSilentlyAndOnWhileClosingDoesNotTellAgain) {
    Door* d = Make({});
    Send(d, 1);
    for (int i = 0; i < 4; ++i) Step(d);
    const size_t soundsBefore = sounds.played.size();
    const float speed = d->GetAngularSpeed();
    Send(d, 2);
    EXPECT_EQ(sounds.played.size(), soundsBefore) << "no sound on the turn back";
    EXPECT_EQ(d->GetTargetState(), 0);
    EXPECT_EQ(d->GetCurrentState(), 1);
    EXPECT_FLOAT_EQ(d->GetAngularSpeed(), -speed);
    EXPECT_EQ(d->GetDriveDirection(), -1);
    Step(d);
    Step(d);
    Send(d, 1);  // closing: open again
    EXPECT_EQ(d->GetTargetState(), 1);
    EXPECT_FLOAT_EQ(d->GetAngularSpeed(), 1.5f);
    EXPECT_EQ(Heard(kMsgOpened), 1) << "the door never closed";
    Settle(d);
    EXPECT_EQ(d->GetCurrentState(), 1);
    Send(d, 2);
    Settle(d);
    EXPECT_EQ(d->GetCurrentState(), 0);
    EXPECT_EQ(Heard(kMsgClosed), 1);
    EXPECT_GE(d->GetSwingAngle(), 0.0f) << "the close stops before crossing 0";
    EXPECT_LT(d->GetSwingAngle(), 0.3f);
    EXPECT_EQ(sounds.Ids().back(), kBang);
    EXPECT_EQ(Count(kCloseStop), 1);
    EXPECT_EQ(Count(kCloseStart), 1);
}

// A close asked of a door resting open first moves it a little further open, past its open angle,
// where it turns for closed.
TEST_F(DoorTest, AClosingSwingFirstPassesTheOpenAngle) {
    Door* d = Make({});
    Send(d, 1);
    Settle(d);
    const float open = d->GetSwingAngle();
    Send(d, 2);
    float most = open;
    for (int i = 0; i < 400 && d->GetEngineObject()->RunState() == Object::kRunAlways; ++i) {
        Step(d);
        most = std::max(most, d->GetSwingAngle());
    }
    EXPECT_GT(most, 1.57f);
    EXPECT_EQ(d->GetCurrentState(), 0);
}

// LockBehind locks the door once a swing has closed it: an auto-open door then stops checking
// the distance, and Unlock lets it check again.
TEST_F(DoorTest, LockBehindLocksAClosedAutoOpenDoorAndUnlockWakesIt) {
    Door* d = Make({{Door::Def::LockBehind, 1}, {Door::Def::AutoOpen, 1}});
    Listener* hero = Listen(VECTOR3D(1000.0f, 0.0f, 0.0f));
    g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunVisible);
    Step(d);
    EXPECT_EQ(d->GetTargetState(), 1) << "the hero is within the open distance";
    Settle(d);
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunVisible);
    hero->GetEngineObject()->GetFrameDirty().position = VECTOR3D(20000.0f, 0.0f, 0.0f);
    Step(d);
    Settle(d);
    EXPECT_EQ(d->GetCurrentState(), 0);
    EXPECT_TRUE(d->IsLocked());
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunNever);
    Send(d, 15);
    EXPECT_FALSE(d->IsLocked());
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunVisible);
}

// Auto-open by the hero's place: 1999 above the door and 100 away it opens, 2001 above it stays
// shut; between the open and close distances nothing changes.
TEST_F(DoorTest, AutoOpenGoesByTheHeightAndTheTwoDistances) {
    const struct {
        VECTOR3D hero;
        int target;
    } cases[] = {
        {VECTOR3D(100.0f, 1999.0f, 0.0f), 1},
        {VECTOR3D(100.0f, 2001.0f, 0.0f), 0},
        {VECTOR3D(5999.0f, 0.0f, 0.0f), 1},
        {VECTOR3D(7000.0f, 0.0f, 0.0f), 0},
    };
    Listener* hero = Listen();
    g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    for (const auto& c : cases) {
        Door* d = Make({{Door::Def::AutoOpen, 1}});
        hero->GetEngineObject()->GetFrameDirty().position = c.hero;
        Step(d);
        EXPECT_EQ(d->GetTargetState(), c.target) << c.hero.x << " " << c.hero.y;
    }
    Door* d = Make({{Door::Def::AutoOpen, 1}});
    hero->GetEngineObject()->GetFrameDirty().position = VECTOR3D(100.0f, 0.0f, 0.0f);
    Step(d);
    Settle(d);
    hero->GetEngineObject()->GetFrameDirty().position = VECTOR3D(8000.0f, 0.0f, 0.0f);
    Step(d);
    EXPECT_EQ(d->GetTargetState(), 1) << "between the distances the open door stays";
    hero->GetEngineObject()->GetFrameDirty().position = VECTOR3D(9000.0f, 0.0f, 0.0f);
    Step(d);
    EXPECT_EQ(d->GetTargetState(), 0);
}

// A locked swinging door says the hero's locked line to a close as to an open and does not move;
// a locked sliding door says nothing.
TEST_F(DoorTest, ALockedSwingingDoorSaysTheLineAndALockedSlidingDoorNothing) {
    Listener* hero = Listen();
    g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    Door* swing = Make({{Door::Def::Locked, 1}});
    Send(swing, 1);
    EXPECT_EQ(sounds.chosen, 1);
    EXPECT_EQ(swing->GetTargetState(), 0);
    EXPECT_NE(swing->GetEngineObject()->RunState(), Object::kRunAlways);
    Send(swing, 15);
    Send(swing, 1);
    Settle(swing);
    Send(swing, 14);
    Send(swing, 2);
    EXPECT_EQ(sounds.chosen, 2) << "a close asked of a locked door";
    EXPECT_EQ(swing->GetCurrentState(), 1);
    Door* slide = Make({{Door::Def::Locked, 1}, {Door::Def::Dir, Door::kUp}});
    sounds.played.clear();
    Send(slide, 1);
    EXPECT_EQ(sounds.chosen, 2);
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(slide->GetTargetState(), 0);
}

// A sliding door moves along a world axis whatever its own turn, at its speed, by its distance;
// it knows it has arrived on the frame after, and then rests in run state 4. Closing sends the
// closed message. A slide turned back midway goes on from the same point of the other way.
TEST_F(DoorTest, ASlidingDoorMovesAlongItsWorldAxisAndTurnsBackMidway) {
    const struct {
        int dir;
        VECTOR3D way;
    } cases[] = {{Door::kUp, VECTOR3D(0, 1, 0)},
                 {Door::kDown, VECTOR3D(0, -1, 0)},
                 {Door::kLeft, VECTOR3D(-1, 0, 0)},
                 {Door::kRight, VECTOR3D(1, 0, 0)}};
    for (const auto& c : cases) {
        Door* d = Make(
            {{Door::Def::Dir, c.dir}, {Door::Def::OpenSpeed, F(500.0f)}, {Door::Def::Distance, F(2000.0f)}});
        d->GetEngineObject()->GetFrameDirty().Rotate(0.7f, 1);
        Send(d, 1);
        EXPECT_EQ(Heard(kMsgOpened), 1);
        for (int i = 0; i < 45; ++i) Step(d);
        const VECTOR3D moved = d->GetEngineObject()->GetPosition();
        EXPECT_NEAR(moved.x, c.way.x * 2000.0f, 1e-2f) << c.dir;
        EXPECT_NEAR(moved.y, c.way.y * 2000.0f, 1e-2f) << c.dir;
        EXPECT_NEAR(moved.z, 0.0f, 1e-2f) << c.dir;
        EXPECT_EQ(d->GetCurrentState(), 1) << c.dir;
        EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunVisible) << c.dir;
    }
    Door* d = Make({{Door::Def::Dir, Door::kRight}, {Door::Def::Distance, F(2000.0f)}});
    Send(d, 1);
    Step(d);  // 200 along
    EXPECT_FLOAT_EQ(d->GetSlideOffset(), 200.0f);
    Send(d, 2);
    EXPECT_FLOAT_EQ(d->GetSlideOffset(), -1800.0f) << "the same point seen from the other way";
    EXPECT_EQ(d->GetCurrentState(), 1);
    Settle(d, 20);
    EXPECT_NEAR(d->GetEngineObject()->GetPosition().x, 0.0f, 1e-2f);
    EXPECT_EQ(d->GetCurrentState(), 0);
    EXPECT_EQ(Heard(kMsgClosed), 1);
    EXPECT_EQ(sounds.Ids().back(), kCloseStop);
    // From rest, open and closed again: each arrival leaves the state it reached.
    Send(d, 1);
    Settle(d, 20);
    EXPECT_EQ(d->GetCurrentState(), 1);
    EXPECT_EQ(d->GetEngineObject()->RunState(), Object::kRunVisible);
    Send(d, 2);
    Settle(d, 20);
    EXPECT_EQ(d->GetCurrentState(), 0);
    EXPECT_TRUE(d->IsClosed());
    EXPECT_NEAR(d->GetEngineObject()->GetPosition().x, 0.0f, 1e-2f);
}

// A companion facing the door's way takes the door's orientation; one facing the other way stays
// half a turn from it; both keep their place in the door's frame as it swings.
TEST_F(DoorTest, CompanionsTurnWithTheDoorFacingTheirOwnWay) {
    Door* d = Make({});
    Listener* same = Listen(VECTOR3D(500.0f, 0.0f, 0.0f));
    Listener* opposite = Listen(VECTOR3D(0.0f, 800.0f, 0.0f));
    opposite->GetEngineObject()->GetFrameDirty().Rotate(3.14159265f, 1);
    Link(d, same);
    Link(d, opposite);
    Send(d, 1);
    for (int i = 0; i < 3; ++i) Step(d);
    const ::Frame& door = d->GetEngineObject()->GetFrame();
    const ::Frame& a = same->GetEngineObject()->GetFrame();
    const ::Frame& b = opposite->GetEngineObject()->GetFrame();
    const VECTOR3D want = door.position + door.RotateVector(VECTOR3D(500.0f, 0.0f, 0.0f));
    EXPECT_NEAR(a.position.x, want.x, 1e-2f);
    EXPECT_NEAR(a.position.z, want.z, 1e-2f);
    EXPECT_NEAR(b.position.y, 800.0f, 1e-2f);
    for (int col = 0; col < 3; ++col) {
        const float sign = col == 1 ? 1.0f : -1.0f;
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(a.m[row][col], door.m[row][col], 1e-5f);
            EXPECT_NEAR(b.m[row][col], sign * door.m[row][col], 1e-5f);
        }
    }
    EXPECT_EQ(d->NumCompanionOffsets(), 3);
    Settle(d);
    EXPECT_EQ(d->NumCompanionOffsets(), 0) << "released once the door rests unrun";
}

TEST_F(DoorTest, ADoorComesBackFromItsSavedRecord) {
    Door* fresh = Make({});
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Int("locked", 1),
                                                 SavedField::Int("drive direction", -1),
                                                 SavedField::Int("current state", 1),
                                                 SavedField::Int("target state", 1),
                                                 SavedField::Float("angular speed", 1.2f),
                                                 SavedField::Float("swing angle", 0.4f),
                                                 SavedField::Float("slide offset", 300.0f),
                                                 SavedField::Float("auto-open distance squared", 4.0f),
                                                 SavedField::Float("auto-close distance squared", 9.0f),
                                             });
}

// A door saved in mid-swing takes its swing's sign again and carries its companions on from where
// they stood: without that, its state says it moves while its frame stands still.
TEST_F(DoorTest, ADoorLoadedInMidSwingGoesOnTurningWithItsCompanion) {
    for (const int dir : {Door::kClockwise, Door::kCounterClockwise}) {
        Door* d = Make({{Door::Def::Dir, dir}});
        Listener* sign = Listen(VECTOR3D(600.0f, 0.0f, 0.0f));
        Link(d, sign);
        Send(d, 1);
        for (int i = 0; i < 3; ++i) Step(d);
        std::vector<unsigned char> buffer(256);
        DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                         false);
        ASSERT_EQ(d->Save(&out), 0);
        const float yaw = Yaw(d);

        // The same door as a saved game brings it back: its frame and run state from the engine's
        // record, its own fields from the door's.
        Door* loaded = Put<Door>(d->GetEngineObject()->GetTemplateIndex(), VECTOR3D(), Ball(300.0f));
        loaded->GetEngineObject()->GetFrameDirty() = d->GetEngineObject()->GetFrame();
        loaded->GetEngineObject()->SetRunState(Object::kRunAlways);
        Link(loaded, sign);
        DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
        ASSERT_EQ(loaded->Load(&in), 0);
        EXPECT_EQ(loaded->GetSwingSign(), dir == Door::kClockwise ? 1 : -1);
        const VECTOR3D offset = loaded->GetEngineObject()->GetFrame().TransformVectorToFrame(
            sign->GetEngineObject()->GetPosition() - loaded->GetEngineObject()->GetPosition());
        Step(loaded);
        EXPECT_GT(std::fabs(Yaw(loaded) - yaw), 0.05f) << "the frame turns on";
        EXPECT_EQ(loaded->NumCompanionOffsets(), 1);
        const ::Frame& f = loaded->GetEngineObject()->GetFrame();
        const VECTOR3D want = f.position + f.RotateVector(offset);
        EXPECT_NEAR(sign->GetEngineObject()->GetPosition().x, want.x, 1e-2f) << "the companion follows";
        EXPECT_NEAR(sign->GetEngineObject()->GetPosition().z, want.z, 1e-2f);
    }
}

TEST(DoorDefinitionsTest, TheRowCarriesItsLabelsAndDefaults) {
    struct Case {
        int index;
        const char* display;  // null: the key is its name
        unsigned int value;
    };
    const Case cases[] = {
        {DoorDef::MsgOpen, "Msg Sent When Opened", 0},
        {DoorDef::MsgClose, "Msg Sent When Closed", 0},
        {DoorDef::MsgLock, nullptr, 14},
        {DoorDef::MsgUnlock, nullptr, 15},
        {DoorDef::Dir, nullptr, 0},
        {DoorDef::Locked, nullptr, 0},
        {DoorDef::LockBehind, nullptr, 0},
        {DoorDef::AutoOpen, nullptr, 1},
        {DoorDef::OpenDist, nullptr, unsigned(F(6000.0f))},
        {DoorDef::CloseDist, nullptr, unsigned(F(9000.0f))},
        {DoorDef::DeltaHeight, nullptr, unsigned(F(2000.0f))},
        {DoorDef::OpenAngle, nullptr, unsigned(F(1.57f))},
        {DoorDef::AngOpenSpeed, nullptr, unsigned(F(1.5f))},
        {DoorDef::AngOpenAccel, nullptr, unsigned(F(0.9f))},
        {DoorDef::NumBounces, nullptr, 0},
        {DoorDef::BounceMultiplier, nullptr, unsigned(F(0.15f))},
        {DoorDef::OpenSpeed, nullptr, unsigned(F(2000.0f))},
        {DoorDef::CloseSpeed, nullptr, unsigned(F(2000.0f))},
        {DoorDef::Distance, nullptr, unsigned(F(2000.0f))},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(DoorDef::kClassId), c.index);
        ASSERT_NE(p, nullptr) << c.index;
        if (c.display) {
            EXPECT_STREQ(p->pszDisplayName, c.display);
        }
        EXPECT_EQ(p->uiDefault, c.value) << c.index;
    }
    const ObjParam* dir = GetObjParam(FindObjectDefinition(DoorDef::kClassId), DoorDef::Dir);
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(dir->pszChoices, nullptr);
    EXPECT_STREQ(dir->pszChoices, "Clockwise,Counter-Clockwise,Up,Down,Left,Right");
}

}  // namespace doortest_cpp
}  // namespace
}  // namespace leveltest
