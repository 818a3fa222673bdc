// The level's machinery at a level's volume: 40 doors (swinging with 0 to 3 bounces, sliding in four
// directions, some with companions, some locked and unlocked) and 30 mechanisms (slides and turns
// with loops, pauses and sounds) driven by a seeded stream of messages for ten minutes of 33-ms
// frames. Every two minutes each object is saved and replaced by a new one loaded from its record,
// which must save the same bytes again. Throughout, no door leaves its two states and no motion
// leaves [0, distance]; at the end every door rests open or closed, every motion rests, and no
// loop sound is left playing. The frames' cost is printed against the 33-ms frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Level/Door.h"
#include "Game/Level/Mechanism.h"
#include "LevelTestSounds.h"
#include "Shared/DataResource.h"

namespace leveltest {
namespace {
namespace levelmachineryvolumetest_cpp {

using gametest::F;

// Plays every sound it is asked for and keeps the loops still playing: a door's loop (flag 1) and
// a mechanism's (played on the object) count until stopped.
class LoopSounds : public LevelSounds {
public:
    int Play(DataUnitID id, const VECTOR3D& at, unsigned int flags, float fade) override {
        const int h = LevelSounds::Play(id, at, flags, fade);
        if (flags & 1) loops.insert(h);
        played.clear();
        return h;
    }
    int Play(DataUnitID id, Object* o, unsigned int flags, float fade) override {
        const int h = LevelSounds::Play(id, o, flags, fade);
        loops.insert(h);
        played.clear();
        return h;
    }
    int PSound_Stop(int handle, float) override {
        loops.erase(handle);
        return 0;
    }
    std::set<int> loops;
};

std::vector<unsigned char> Record(QFLObject* q) {
    std::vector<unsigned char> buffer(1024);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    EXPECT_EQ(q->Save(&out), 0);
    buffer.resize(out.BytesWritten());
    return buffer;
}

class LevelMachineryVolumeTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        use = std::make_unique<UseSounds>(&sounds);
    }
    void TearDown() override {
        for (auto& g : game) g->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        game.clear();
        use.reset();
        LevelObjectTest::TearDown();
    }
    // The object's game object replaced by a new one of the same class loaded from its record, as a
    // saved game brings it back; the new one must save the same record.
    template <class T>
    T* Reload(T* old) {
        const std::vector<unsigned char> record = Record(old);
        Object* o = old->GetEngineObject();
        auto made = std::make_unique<T>(o);
        T* fresh = made.get();
        DataResource in(eDataResourceRead, 0, const_cast<unsigned char*>(record.data()),
                        static_cast<unsigned int>(record.size()), false);
        EXPECT_EQ(fresh->Load(&in), 0);
        EXPECT_EQ(Record(fresh), record);
        o->SetQFLObject(fresh);
        for (auto& g : game)
            if (g.get() == old) g = std::move(made);
        return fresh;
    }
    static void Send(QFLObject* q, int number) {
        if (number != 0) g_pMessage->SendMessage(nullptr, q->GetEngineObject(), number, nullptr);
    }

    LoopSounds sounds;
    std::unique_ptr<UseSounds> use;
};

TEST_F(LevelMachineryVolumeTest, FortyDoorsAndThirtyMechanismsRunTenMinutesThroughSavesAndLoads) {
    std::mt19937 random(20261229u);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };

    std::vector<Door*> doors;
    for (int i = 0; i < 40; ++i) {
        const int dir = i < 16 ? i % 2 : 2 + i % 4;
        const int row =
            Row(DoorDef::kClassId,
                gametest::TemplateValues(DoorDef::kClassId, {{DoorDef::Dir, dir},
                                                             {DoorDef::AutoOpen, 0},
                                                             {DoorDef::NumBounces, i % 4},
                                                             {DoorDef::OpenLoopSound, 300},
                                                             {DoorDef::CloseLoopSound, 301},
                                                             {DoorDef::BangSound, 302},
                                                             {DoorDef::Locked, i >= 30 ? 1 : 0},
                                                             {DoorDef::OpenSpeed, F(uniform(800, 3000))},
                                                             {DoorDef::Distance, F(uniform(500, 4000))}}));
        Door* d = Put<Door>(row, VECTOR3D(4096.0f * (i % 8), 0.0f, 4096.0f * (i / 8)), Ball(300.0f));
        if (i % 4 == 0) Link(d, Listen(d->GetEngineObject()->GetPosition() + VECTOR3D(600.0f, 0.0f, 0.0f)));
        EXPECT_EQ(d->Initialize(nullptr), 0);
        doors.push_back(d);
    }
    std::vector<Mechanism*> mechanisms;
    std::vector<float> slideDistance, rotationDistance;
    for (int i = 0; i < 30; ++i) {
        const float total = uniform(1.0f, 6.0f);
        const float slide = uniform(-4.0f, 4.0f), turn = uniform(-180.0f, 180.0f);
        const int row =
            Row(MechanismDef::kClassId,
                gametest::TemplateValues(MechanismDef::kClassId,
                                         {{MechanismDef::RunVisible, 0},
                                          {MechanismDef::SlideTotalTime, F(total)},
                                          {MechanismDef::SlideAccelTime, F(uniform(0.0f, total * 0.6f))},
                                          {MechanismDef::SlideDecelTime, F(uniform(0.0f, total * 0.6f))},
                                          {MechanismDef::SlideDist, F(slide)},
                                          {MechanismDef::SlideLoop, pick(2)},
                                          {MechanismDef::SlidePauseStart, F(uniform(0.0f, 2.0f))},
                                          {MechanismDef::SlidePauseEnd, F(uniform(0.0f, 2.0f))},
                                          {MechanismDef::RotTotalTime, F(uniform(1.0f, 6.0f))},
                                          {MechanismDef::RotDist, F(turn)},
                                          {MechanismDef::RotLoop, pick(2)},
                                          {MechanismDef::RotAxis, pick(3)},
                                          {MechanismDef::MsgRotStop, 13},
                                          {MechanismDef::SlideAxis, pick(3)}},
                                         {{MechanismDef::SndSlideForwardFull, {310}},
                                          {MechanismDef::SndSlideReverseFull, {311}},
                                          {MechanismDef::SndRotateForwardFull, {312}},
                                          {MechanismDef::SndRotateNegativeFull, {313}},
                                          {MechanismDef::SndSlideForwardAccel, {314}}}));
        Mechanism* m =
            Put<Mechanism>(row, VECTOR3D(4096.0f * (i % 6), 8192.0f, 4096.0f * (i / 6)), Ball(300.0f));
        EXPECT_EQ(m->Initialize(nullptr), 0);
        mechanisms.push_back(m);
        slideDistance.push_back(std::fabs(slide));
        rotationDistance.push_back(std::fabs(turn));
    }

    // Door messages: On, Off, Lock (14), Unlock (15); mechanism messages: the registry's ten, six,
    // two and one for the slide, eight and nine for the turn, and 13 to stop the turn.
    const int doorMessages[] = {1, 2, 1, 2, 1, 2, 14, 15, 15};
    const int mechanismMessages[] = {10, 6, 2, 1, 8, 9, 13, 6};
    constexpr int kFrames = 10 * 60 * 30;  // ten minutes of 33-ms frames
    constexpr int kSaveEvery = 2 * 60 * 30;
    double runSeconds = 0.0;
    long doorRuns = 0, mechanismRuns = 0;  // runs while moving, to show the stream keeps them busy
    for (int frame = 1; frame <= kFrames + 900; ++frame) {
        const bool settling = frame > kFrames;
        if (!settling && frame % 15 == 0) {
            for (int k = 0; k < 4; ++k) Send(doors[pick(40)], doorMessages[pick(9)]);
            for (int k = 0; k < 3; ++k) Send(mechanisms[pick(30)], mechanismMessages[pick(8)]);
        }
        if (frame == kFrames + 1)
            for (Door* d : doors) Send(d, 15), Send(d, 2);  // unlocked and closed
        // A stop during a pause lets the reversal after it set off again: stops go on coming.
        if (settling && frame % 30 == 0)
            for (Mechanism* m : mechanisms) Send(m, 2), Send(m, 13);
        if (!settling && frame % kSaveEvery == 0) {
            for (Door*& d : doors) d = Reload(d);
            for (Mechanism*& m : mechanisms) m = Reload(m);
        }
        Advance(33);
        const auto start = std::chrono::steady_clock::now();
        for (Door* d : doors)
            if (d->GetEngineObject()->RunState() != Object::kRunNever) {
                doorRuns += d->GetEngineObject()->RunState() == Object::kRunAlways;
                d->Run();
            }
        for (Mechanism* m : mechanisms)
            if (m->GetEngineObject()->RunState() != Object::kRunNever) {
                ++mechanismRuns;
                m->Run();
            }
        runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (Door* d : doors) {
            ASSERT_TRUE(d->GetTargetState() == 0 || d->GetTargetState() == 1) << frame;
            ASSERT_TRUE(d->GetCurrentState() == 0 || d->GetCurrentState() == 1) << frame;
        }
        for (size_t i = 0; i < mechanisms.size(); ++i) {
            const float s = mechanisms[i]->GetSlide().GetPosition(-1.0f, true);
            const float r = mechanisms[i]->GetRotation().GetPosition(-1.0f, true);
            ASSERT_GE(s, 0.0f) << frame;
            ASSERT_LE(s, slideDistance[i] + 1e-3f) << frame;
            ASSERT_GE(r, 0.0f) << frame;
            ASSERT_LE(r, rotationDistance[i] + 1e-3f) << frame;
        }
    }
    for (Door* d : doors) {
        EXPECT_NE(d->GetEngineObject()->RunState(), Object::kRunAlways) << "a door still moving";
        EXPECT_EQ(d->GetTargetState(), d->GetCurrentState());
        EXPECT_EQ(d->GetLoopHandle(), 0);
    }
    for (Mechanism* m : mechanisms) {
        // At rest; a stopped motion may still hold the start a reversal asked for.
        EXPECT_EQ(m->GetSlide().GetPhase(), MechanismMotion::kIdle);
        EXPECT_EQ(m->GetRotation().GetPhase(), MechanismMotion::kIdle);
        EXPECT_EQ(m->GetSlide().GetLoopHandle(), 0);
        EXPECT_EQ(m->GetRotation().GetLoopHandle(), 0);
    }
    EXPECT_TRUE(sounds.loops.empty()) << sounds.loops.size() << " loops still playing";
    EXPECT_GT(doorRuns, 40 * 500L) << "the doors hardly moved";
    EXPECT_GT(mechanismRuns, 30 * 3000L) << "the mechanisms hardly moved";
    const double perFrame = runSeconds / (kFrames + 900) * 1000.0;
    std::printf("40 doors and 30 mechanisms: %.4f ms a frame of 33 ms (%ld door and %ld mechanism runs)\n",
                perFrame, doorRuns, mechanismRuns);
    EXPECT_LT(perFrame, 33.0);
}

}  // namespace levelmachineryvolumetest_cpp
}  // namespace
}  // namespace leveltest
