#include <vector>

#include "Engine/Anim/AnimTestSupport.h"
#include "Engine/Sequence/SequenceTestSupport.h"
#include "Shared/DataResource.h"

using namespace scenetest;
using nlohmann::json;

namespace {
namespace sequencesavetest_cpp {

class SceneStateTest : public SceneFixture {
protected:
    std::vector<unsigned char> SaveAll() {
        DataResource w(eDataResourceWrite, 0, 1u << 20, false);
        EXPECT_EQ(g_Sequencedb.SaveInstances(&w), 0);
        const unsigned int size = w.BytesWritten();
        std::vector<unsigned char> bytes(w.Lock(), w.Lock() + size);
        w.Unlock();
        return bytes;
    }
    int RestoreAll(std::vector<unsigned char>& bytes) {
        DataResource r(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        return g_Sequencedb.RestoreInstances(&r);
    }
};

// Ten actors, two minutes, 500 events: key frames every 2.5 s (some interpolated), a message at
// every other key, chapters every 20 s on the first actor.
json LongScene() {
    json actors = json::array();
    for (int a = 0; a < 10; ++a) {
        json events = json::array();
        for (int k = 0; k < 49; ++k) {
            const float t = 0.5f + 2.5f * static_cast<float>(k) + 0.01f * static_cast<float>(a);
            if (k % 2 == 0)
                events.push_back(Ev("message", t, {{"message", 1000 + a * 100 + k}}));
            else
                events.push_back(Key(t, static_cast<float>(a * 1000 + k),
                                     k % 3 == 0 ? json{{"interpolate", "linear"}} : json::object()));
        }
        events.push_back(a == 0 ? Ev("chapter", 20.0f)
                                : Key(121.0f, static_cast<float>(a), {{"interpolate", "linear"}}));
        actors.push_back(Role(static_cast<uint32_t>(a + 1), a + 1, events));
    }
    for (int c = 2; c <= 5; ++c) actors[0]["events"][48 - c] = Ev("chapter", 20.0f * static_cast<float>(c));
    return Scenes({Scene(1, actors, {{"skippable", true}})});
}

TEST_F(SceneStateTest, EveryEventFiresOnceAtItsTimeAtEveryFrameRate) {
    Write(LongScene());
    std::vector<Object*> objects;
    for (int a = 0; a < 10; ++a) objects.push_back(Place(a + 1));
    std::vector<float> ends;
    for (const unsigned int ms : {67u, 33u, 17u}) {
        for (Object* o : objects) {
            o->SetPosition(VECTOR3D());
            Messages(o).got.clear();
        }
        const unsigned int id = PlayNow(1, 0);
        ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
        Frame(100);
        size_t total = 0;
        int frames = 0;
        while (!g_Sequencedb.IsDone(id) && frames < 20000) {
            const float before = Instance(id)->GetTime();
            size_t got = 0;
            for (Object* o : objects) got += Messages(o).got.size();
            Frame(ms);
            ++frames;
            size_t now = 0;
            for (Object* o : objects) now += Messages(o).got.size();
            if (!g_Sequencedb.IsDone(id) && now > got) {
                // The messages of this frame were due in it, not before.
                const float t = Instance(id)->GetTime();
                EXPECT_GT(t, before);
                total += now - got;
            }
        }
        EXPECT_TRUE(g_Sequencedb.IsDone(id)) << ms;
        for (int a = 0; a < 10; ++a) {
            std::vector<unsigned int> expected;
            for (int k = 0; k < 49; k += 2)
                if (!(a == 0 && k >= 43 && k <= 46))
                    expected.push_back(static_cast<unsigned int>(1000 + a * 100 + k));
            EXPECT_EQ(Messages(objects[static_cast<size_t>(a)]).Numbers(), expected)
                << "actor " << a << " at " << ms;
        }
        if (ends.empty())
            for (Object* o : objects) ends.push_back(o->GetPosition().x);
        for (int a = 0; a < 10; ++a)
            EXPECT_EQ(objects[static_cast<size_t>(a)]->GetPosition().x, ends[static_cast<size_t>(a)]);
        (void)total;
    }
    // Skipping to each chapter, then to the end, leaves everyone where a full play does.
    for (Object* o : objects) o->SetPosition(VECTOR3D());
    const unsigned int id = PlayNow(1, 0);
    Frame(100);
    for (int chapter = 1; chapter <= 5 && !g_Sequencedb.IsDone(id); ++chapter) {
        g_Sequencedb.FastForwardAllSkipable(false);
        Frame(33);
        EXPECT_NEAR(Instance(id)->GetTime(), 20.0f * static_cast<float>(chapter), 0.05f);
        Frame(33);
    }
    g_Sequencedb.FastForwardAllSkipable(true);
    Frame(33);
    EXPECT_TRUE(g_Sequencedb.IsDone(id));
    for (int a = 0; a < 10; ++a)
        EXPECT_EQ(objects[static_cast<size_t>(a)]->GetPosition().x, ends[static_cast<size_t>(a)]);
}

TEST_F(SceneStateTest, ASaveInMidSceneRestoresToTheSameFrames) {
    Write(LongScene());
    std::vector<Object*> objects;
    for (int a = 0; a < 10; ++a) objects.push_back(Place(a + 1));
    // Ids count up to 9 before the scene plays.
    for (int i = 0; i < 8; ++i) g_Sequencedb.Stop(PlayNow(1, 0));
    const unsigned int id = PlayNow(1, 0);
    ASSERT_EQ(id, 9u);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    for (int i = 0; i < 600; ++i) Frame(100);  // a minute in
    std::vector<VECTOR3D> at;
    for (Object* o : objects) at.push_back(o->GetPosition());
    std::vector<unsigned char> saved = SaveAll();
    const float time = Instance(id)->GetTime();
    std::vector<std::vector<float>> frames;
    for (int i = 0; i < 200; ++i) {
        Frame(100);
        frames.emplace_back();
        for (Object* o : objects) frames.back().push_back(o->GetPosition().x);
    }
    // Back as a saved game comes back: the objects where they were, the database empty.
    g_Sequencedb.Reset();
    for (size_t i = 0; i < objects.size(); ++i) objects[i]->SetPosition(at[i]);
    ASSERT_EQ(RestoreAll(saved), 0);
    ASSERT_EQ(g_Sequencedb.NumInstances(), 1);
    EXPECT_EQ(Instance(id)->GetTime(), time);
    EXPECT_TRUE(Instance(id)->IsActive());
    EXPECT_EQ(g_Sequencedb.GetNextInstanceID(), 10u) << "above the restored ids";
    for (int i = 0; i < 200; ++i) {
        Frame(100);
        for (size_t a = 0; a < objects.size(); ++a)
            ASSERT_EQ(objects[a]->GetPosition().x, frames[static_cast<size_t>(i)][a])
                << "frame " << i << " actor " << a;
    }
}

TEST_F(SceneStateTest, RecordsWhoseSceneIsGoneOrWhoseIndicesDoNotFitFailTheRestore) {
    Write(Scenes({Scene(1, {Role(1, 1, {Key(0.0f, 0.0f), Key(9.0f, 1.0f)})}), Scene(2, json::array())}));
    Place(1);
    const unsigned int one = PlayNow(1, 0);
    const unsigned int two = PlayNow(2, 0);  // never prepared: no actor states
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(one)->IsActive() && Instance(two)->IsActive(); }));
    std::vector<unsigned char> good = SaveAll();
    g_Sequencedb.Reset();
    ASSERT_EQ(RestoreAll(good), 0);
    ASSERT_EQ(g_Sequencedb.NumInstances(), 2);
    EXPECT_EQ(Instance(two)->NumActorStates(), 0);
    EXPECT_EQ(Instance(one)->NumActorStates(), 1);
    EXPECT_EQ(Instance(one)->NumEvents(), 2);

    // The first record's scene id (bytes 12 to 15 of the stream) names a unit the database lacks;
    // then an event index beyond the actor's events.
    std::vector<unsigned char> gone = good;
    gone[12] = 99;
    std::vector<unsigned char> index = good;
    const size_t firstEvent = 4 + 9 * 4 + 76 + 4;
    index[firstEvent + 4] = 7;
    for (auto* bytes : {&gone, &index}) {
        g_Sequencedb.Reset();
        EXPECT_EQ(RestoreAll(*bytes), -1);
        EXPECT_EQ(g_Sequencedb.NumInstances(), 0);
    }
    std::vector<unsigned char> cut(good.begin(), good.begin() + 40);
    g_Sequencedb.Reset();
    EXPECT_EQ(RestoreAll(cut), -1);
}

// Characters: a chain of four nodes, channels 0 and 1 on nodes 0 and 1, and two animations.
class SceneActorTest : public SceneStateTest {
protected:
    void WriteWithCharacter(const json& scenes) {
        tools::CharacterDesc c = animtest::Skeleton(4);
        c.channels.push_back({0, {}});
        c.channels.push_back({1, {}});
        Write(scenes, {{1, animtest::CharacterUnit(c)}},
              {{2, animtest::Motion(4, 2.0f, 0.1f, 1.0f, 0.0f)},
               {3, animtest::Motion(4, 2.0f, 0.1f, 0.5f, 0.0f)}});
        for (uint16_t u : {2, 3}) {
            Animation* a = g_Animdb.GetAnimFromId(Id(u));
            ASSERT_TRUE(a && datatest::SpinUntil([a] { return !a->IsPending(); }));
            a->Release();
        }
    }
};

TEST_F(SceneActorTest, AnimationEventsReplacedInTheirFrameOrLateStartFurtherIn) {
    WriteWithCharacter(Scenes(
        {Scene(1, {Role(1, 1,
                        {Ev("animation", 1.0f, {{"animation", 5}}),  // an invalid id: would be reported
                         Ev("animation", 1.05f, {{"animation", Id(2)}})}),
                   Role(2, 2,
                        {Ev("animation", 1.0f, {{"animation", 5}, {"channel", 1}}),
                         Ev("animation", 1.05f, {{"animation", Id(3)}}), Key(3.0f, 0.0f)}),
                   Role(3, 3,
                        {Ev("animation", 0.9f, {{"animation", Id(2)}, {"speed", 2.0}}),
                         Ev("attach", 1.0f, {{"actor", 1}, {"channel", 1}})}),
                   Role(4, 4, {Ev("animation", 0.9f, {{"animation", Id(3)}})})})}));
    Object* one = PlaceCharacter(1, 1);
    Object* two = PlaceCharacter(2, 1);
    Object* three = PlaceCharacter(3, 1);
    Object* four = PlaceCharacter(4, 1);
    const unsigned int id = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    for (int i = 0; i < 11; ++i) Frame(98);  // 0.98 s: the events at 0.9 run 0.08 s late
    EXPECT_NEAR(Instance(id)->GetTime(), 0.98f, 1e-4f);
    // Start + dt x speed, and dt alone without a speed of its own.
    EXPECT_NEAR(three->GetActor()->GetAnimTime(0), 0.16f, 1e-3f);
    EXPECT_NEAR(four->GetActor()->GetAnimTime(0), 0.08f, 1e-3f);
    ErrorSink::Clear();
    g_GameState.SetMaxTimeStep(1.0f);
    Frame(100);  // to 1.08: past 1.0 and 1.05 in one frame
    g_GameState.SetMaxTimeStep(0.1f);
    EXPECT_EQ(one->GetActor()->GetAnimID(0), DataUnitID(Id(2)));
    EXPECT_EQ(two->GetActor()->GetAnimID(0), DataUnitID(Id(3)));
    EXPECT_EQ(CountErrors("Invalid TAMBLE anim on actor 'a'"), 1) << "only the one on channel 1 ran";
    // The attach moved actor 1's object onto actor 3's node 1 and told it.
    EXPECT_EQ(three->GetActor()->GetAttachedObjectByNode(1), one);
    EXPECT_EQ(Messages(one).Numbers(), std::vector<unsigned int>{0x1003});
}

TEST_F(SceneActorTest, TwoScenesOnOneActorGiveItsFlagsBackOnlyWhenBothLetGo) {
    WriteWithCharacter(
        Scenes({Scene(1, {Role(1, 1, {Ev("run", 0.0f, {{"release", false}}), Key(50.0f, 0.0f)})}),
                Scene(2, {Role(1, 1, {Key(50.0f, 0.0f)})})}));
    Object* o = PlaceCharacter(1, 1);
    Actor* a = o->GetActor();
    const uint32_t original = a->GetFlags();
    const unsigned int first = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(first)->IsActive(); }));
    Frame(100);
    EXPECT_TRUE(a->GetFlags() & Actor::kPlayingSequence) << "locked by the run/stop event";
    const unsigned int second = PlayNow(2, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(second)->IsActive(); }));
    EXPECT_EQ(Instance(second)->GetActorState(0).dwSavedActorFlags, original) << "inherited from the first";
    ASSERT_FALSE(original & Actor::kStripX);
    a->SetFlag(Actor::kStripX, true);  // a bit the scenes give back
    g_Sequencedb.Stop(first);
    EXPECT_TRUE(a->GetFlags() & Actor::kStripX) << "the second scene still holds it";
    g_Sequencedb.Stop(second);
    EXPECT_FALSE(a->GetFlags() & Actor::kStripX);
    EXPECT_TRUE(a->GetFlags() & Actor::kPlayingSequence) << "a bit kept as it stands";
}

}  // namespace sequencesavetest_cpp
}  // namespace
