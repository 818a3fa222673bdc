#include <cmath>

#include "Engine/Sequence/SequenceTestSupport.h"
#include "Shared/DataResource.h"

using namespace scenetest;
using nlohmann::json;

namespace {
namespace sequenceplaybacktest_cpp {

class ScenePlayTest : public SceneFixture {
protected:
    float X(Object* o) { return o->GetPosition().x; }
};

TEST_F(ScenePlayTest, EventsOfOneTimeRunInTheirTypesOrder) {
    Write(Scenes({Scene(1, {Role(1, 1,
                                 {Key(0.0f, 3.0f), Ev("run", 0.0f, {{"release", false}}),
                                  Ev("message", 1.0f, {{"message", 9}})}),
                            Role(2, 2, {Ev("show", 0.5f), Key(2.0f, 1.0f, {{"interpolate", "linear"}})})}),
                  Scene(2, json::array())}));
    Place(1);
    Place(2);
    const unsigned int id = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    SequenceInstance* in = Instance(id);
    ASSERT_EQ(in->NumEvents(), 5);
    const int expected[][2] = {{0, 1}, {0, 0}, {1, 0}, {0, 2}, {1, 1}};  // run/stop before the key at 0.0
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(in->GetOrderedEvent(i).iActor, expected[i][0]) << i;
        EXPECT_EQ(in->GetOrderedEvent(i).iEvent, expected[i][1]) << i;
    }
    EXPECT_TRUE(in->IsPreloaded());
    // The first key at 0 leaves no duration; the second actor's first key comes at 2.0.
    EXPECT_EQ(in->GetActorState(0).fInvDuration, 0.0f);
    EXPECT_FLOAT_EQ(in->GetActorState(1).fInvDuration, 0.5f);
    EXPECT_EQ(in->GetActorState(0).iEndKey, 0);
    EXPECT_EQ(in->GetActorState(0).iKeyAfter, -1);

    // A scene without actors is never prepared and ends at its first frame.
    const unsigned int none = PlayNow(2, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(none)->IsActive(); }));
    EXPECT_FALSE(Instance(none)->IsPreloaded());
    EXPECT_EQ(Instance(none)->NumEvents(), 0);
    Frame();
    EXPECT_TRUE(g_Sequencedb.IsDone(none));
    EXPECT_FALSE(g_Sequencedb.IsDone(id));
}

TEST_F(ScenePlayTest, TheDatabaseHandsOutOneInstanceASceneAndIdsCountUp) {
    Write(Scenes({Scene(1, {Role(1, 1, {Key(5.0f, 0.0f)})}, {{"skippable", true}}),
                  Scene(2, {Role(1, 1, {Key(5.0f, 0.0f)})}), Scene(3, {Role(1, 1, {Key(5.0f, 0.0f)})})}));
    Place(1);
    // Prefetch makes the instance that Play then plays; a skippable scene only prepared is not
    // playing.
    EXPECT_NE(g_Sequencedb.Prefetch(Id(1), 7, ePrefetchLeave, true), 1);
    ASSERT_EQ(g_Sequencedb.NumInstances(), 1);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(1)->IsPreloaded(); }));
    EXPECT_TRUE(Instance(1)->IsPrefetching());
    EXPECT_FALSE(g_Sequencedb.AreSkipableSequencesPlaying());
    g_Sequencedb.FastForwardAllSkipable(true);
    EXPECT_FALSE(Instance(1)->IsFastForwarding()) << "only prepared";
    EXPECT_EQ(PlayNow(1, 0), 1u);
    EXPECT_EQ(PlayNow(1, 0), 1u) << "the same scene twice";
    EXPECT_EQ(g_Sequencedb.NumInstances(), 1);
    EXPECT_TRUE(g_Sequencedb.AreSkipableSequencesPlaying());
    EXPECT_EQ(PlayNow(2, 0), 2u);
    EXPECT_EQ(PlayNow(3, 1), 3u);
    EXPECT_TRUE(Instance(3)->GetFlags() & SequenceInstance::kLooped) << "start flag 1 loops";
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(3)->IsActive(); }));
    g_Sequencedb.FastForwardAllSkipable(true);
    EXPECT_TRUE(Instance(1)->IsFastForwarding());
    EXPECT_FALSE(Instance(2)->IsFastForwarding()) << "not skippable";
    EXPECT_EQ(g_Sequencedb.FastForward(2), 1);
    EXPECT_TRUE(Instance(2)->IsFastForwarding());
    // Stopping the first of 1, 2, 3 leaves 3, 2.
    EXPECT_EQ(g_Sequencedb.Stop(1), 1);
    ASSERT_EQ(g_Sequencedb.NumInstances(), 2);
    EXPECT_EQ(g_Sequencedb.GetInstance(0)->GetID(), 3u);
    EXPECT_EQ(g_Sequencedb.GetInstance(1)->GetID(), 2u);
    EXPECT_TRUE(g_Sequencedb.IsDone(1));
    EXPECT_EQ(g_Sequencedb.Stop(1), 0);
    EXPECT_EQ(g_Sequencedb.FastForward(1), 0);
    // A unit the database lacks, once known to be invalid.
    TAMBLESequence* missing = Load(9);
    ASSERT_TRUE(missing && missing->IsInvalid());
    missing->Release();
    EXPECT_EQ(PlayNow(9, 0), 0u) << "no such scene";
    EXPECT_EQ(g_Sequencedb.Prefetch(Id(9), 7, ePrefetchLeave, true), 1);
    EXPECT_EQ(PlayNow(1, 0), 4u) << "ids are never reused";
}

// Keys at 1.0 (x 0) and 3.0 (x 10): linear, eased in, eased out, not eased, spline.
TEST_F(ScenePlayTest, KeyFramesInterpolateByTheirFlags) {
    struct Case {
        json flags;
        float at, x;
    } cases[] = {
        {{{"interpolate", "linear"}}, 2.0f, 5.0f},
        {{{"interpolate", "linear"}, {"ease_in", true}},
         1.5f,
         10.0f * (0.5f - 0.5f * std::cos(3.1415927f * 0.25f))},
        {{{"interpolate", "linear"}, {"ease_in", true}}, 2.5f, 7.5f},
        {{{"interpolate", "linear"}, {"ease_out", true}},
         2.5f,
         10.0f * (0.5f - 0.5f * std::cos(3.1415927f * 0.75f))},
        {{{"interpolate", "linear"}, {"ease_in", true}, {"position_not_eased", true}}, 1.5f, 2.5f},
        {{{"interpolate", "spline"}}, 2.0f, 5.0f},  // only two keys: linear
        {{{"interpolate", "none"}}, 2.0f, 0.0f},
        {{{"interpolate", "linear"}, {"keep_position", true}}, 2.0f, 0.0f},
    };
    uint16_t unit = 1;
    json scenes = json::array();
    for (const Case& c : cases)
        scenes.push_back(Scene(unit++, {Role(1, 1, {Key(1.0f, 0.0f), Key(3.0f, 10.0f, c.flags)})}));
    Write({{"scenes", scenes}});
    Object* o = Place(1, VECTOR3D(-50.0f, 0.0f, 0.0f));
    unit = 1;
    for (const Case& c : cases) {
        o->SetPosition(VECTOR3D(-50.0f, 0.0f, 0.0f));
        const unsigned int id = PlayNow(unit++, 0);
        ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
        Frame(100);  // time 0
        const int frames = static_cast<int>(std::lround(c.at * 10.0f));
        for (int i = 0; i < frames; ++i) Frame(100);
        EXPECT_NEAR(Instance(id)->GetTime(), c.at, 1e-4f);
        EXPECT_NEAR(X(o), c.x, 2e-3f) << c.flags.dump() << " at " << c.at;
        g_Sequencedb.Stop(id);
    }
}

TEST_F(ScenePlayTest, SplinesPassThroughFourKeys) {
    Write(Scenes({Scene(1, {Role(1, 1,
                                 {Key(0.0f, 0.0f), Key(1.0f, 10.0f, {{"interpolate", "spline"}}),
                                  Key(2.0f, 30.0f, {{"interpolate", "spline"}}),
                                  Key(3.0f, 30.0f, {{"interpolate", "spline"}})})})}));
    Object* o = Place(1);
    const unsigned int id = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    // Catmull-Rom through 0, 10, 30, 30 in the segment 10 -> 30, at t = 0.5; and the first segment
    // with P0 taken as P1: 0, 0, 10, 30 at t = 0.5.
    auto curve = [](float p0, float p1, float p2, float p3, float t) {
        const float t2 = t * t, t3 = t2 * t;
        return p0 * (-0.5f * t3 + t2 - 0.5f * t) + p1 * (1.5f * t3 - 2.5f * t2 + 1.0f) +
               p2 * (-1.5f * t3 + 2.0f * t2 + 0.5f * t) + p3 * (0.5f * t3 - 0.5f * t2);
    };
    Frame(100);
    for (int i = 0; i < 5; ++i) Frame(100);
    EXPECT_NEAR(X(o), curve(0, 0, 10, 30, 0.5f), 1e-3f);
    for (int i = 0; i < 10; ++i) Frame(100);
    EXPECT_NEAR(X(o), curve(0, 10, 30, 30, 0.5f), 1e-3f);
}

TEST_F(ScenePlayTest, TimeScaleAndFieldOfViewBlendAndComeBack) {
    Write(Scenes({Scene(1, {Role(1, 1,
                                 {Ev("timescale", 0.0f, {{"scale", 1.0}, {"fov", 60}}),
                                  Ev("timescale", 2.0f, {{"scale", 0.5}, {"fov", 30}}), Key(2.5f, 0.0f)})}),
                  Scene(2, {Role(1, 1,
                                 {Ev("timescale", 0.0f, {{"scale", 1.0}, {"fov", 0}}),
                                  Ev("timescale", 2.0f, {{"scale", 1.0}, {"fov", 0}}), Key(2.5f, 0.0f)})})}));
    Place(1);
    const unsigned int id = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    Frame(100);
    EXPECT_EQ(Instance(id)->GetSavedTimeScale(), 1.0f);
    // The game's step is scaled by the scene's scale: at scene time 1.0 the blend is halfway.
    while (Instance(id)->GetTime() < 1.0f - 1e-4f) Frame(100);
    const float t = Instance(id)->GetTime();
    EXPECT_NEAR(g_GameState.GetTimeScale(), 1.0f - 0.25f * t, 1e-4f);
    EXPECT_NEAR(m_Display.GetFieldOfViewDegrees(), 60.0f - 15.0f * t, 1e-3f);
    g_Sequencedb.Stop(id);
    EXPECT_EQ(g_GameState.GetTimeScale(), 1.0f) << "the saved scale comes back";
    EXPECT_FLOAT_EQ(m_Display.GetFieldOfViewDegrees(), m_Display.GetDefaultFOVDegrees());
    // A field of view of 0 is never set.
    m_Display.SetFieldOfViewDegrees(70.0f);
    const unsigned int zero = PlayNow(2, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(zero)->IsActive(); }));
    for (int i = 0; i < 15; ++i) {
        Frame(100);
        EXPECT_FLOAT_EQ(m_Display.GetFieldOfViewDegrees(), 70.0f);
    }
}

TEST_F(ScenePlayTest, RunStopShowAndMessageEventsReachTheObject) {
    Write(Scenes({Scene(
        1,
        {Role(1, 1,
              {Key(0.0f, 0.0f), Ev("run", 0.0f, {{"release", true}}),
               Key(2.0f, 20.0f, {{"interpolate", "linear"}}), Ev("run", 1.0f, {{"release", false}}),
               Ev("show", 1.2f, {{"visible", false}}), Ev("message", 1.4f, {{"message", 300}, {"value", 77}}),
               Ev("message", 1.6f, {{"message", 301}})})})}));
    Object* o = Place(1);
    const unsigned int id = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    for (int i = 0; i <= 7; ++i) Frame(100);  // to 0.7
    EXPECT_EQ(Messages(o).Numbers(), std::vector<unsigned int>{0x1002});
    EXPECT_EQ(Messages(o).got[0].size, 12u);
    EXPECT_EQ(X(o), 0.0f) << "a released actor is left alone";
    for (int i = 0; i < 5; ++i) Frame(100);  // to 1.2
    EXPECT_EQ(Messages(o).Numbers(), (std::vector<unsigned int>{0x1002, 0x1001}));
    EXPECT_NEAR(X(o), 12.0f, 1e-3f) << "locked again, it follows the keys";
    EXPECT_FALSE(o->IsVisible());
    for (int i = 0; i < 4; ++i) Frame(100);
    ASSERT_EQ(Messages(o).got.size(), 4u);
    const Received& with = Messages(o).got[2];
    EXPECT_EQ(with.number, 300u);
    EXPECT_EQ(with.size, 20u);
    EXPECT_EQ(with.words[1], 1u);
    EXPECT_EQ(with.words[3], 77u);
    EXPECT_EQ(with.words[4], 0u) << "the fifth word is cleared";
    EXPECT_EQ(Messages(o).got[3].size, 12u);
}

TEST_F(ScenePlayTest, LateSoundsStartInOrNotAtAll) {
    tools::SoundDesc d;
    d.name = "tone";
    d.samples = {std::vector<int16_t>(22050, 1000)};  // one second at 22,050 a second
    Write(Scenes({Scene(1, {Role(1, 1, {Ev("sound", 2.0f, {{"sound", Id(40)}}), Key(5.0f, 0.0f)})})}), {}, {},
          {{40, d}});
    Place(1);
    SoundBuffer* b = g_Sounddb.GetSoundBufferFromId(Id(40));
    ASSERT_TRUE(b && datatest::SpinUntil([b] { return !b->IsPending(); }));
    b->Release(0);
    // A frame that reaches the event at 2.0 some time late, after a hitch.
    struct Case {
        unsigned int lateMs;
        bool plays;
        float in;
    } cases[] = {{500, true, 0.5f}, {1500, false, 0.0f}, {50, true, 0.0f}};
    for (const Case& c : cases) {
        const unsigned int id = PlayNow(1, 0);
        ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
        for (int i = 0; i < 20; ++i) Frame(100);  // 1.9
        g_GameState.SetMaxTimeStep(5.0f);
        Frame(100 + c.lateMs);
        g_GameState.SetMaxTimeStep(0.1f);
        SequenceInstance* in = Instance(id);
        EXPECT_NEAR(in->GetTime(), 2.0f + static_cast<float>(c.lateMs) * 0.001f, 1e-3f);
        if (c.plays) {
            ASSERT_EQ(in->NumPlayingSounds(), 1) << c.lateMs;
            Sound* s = g_Sounddb.GetSound(in->GetPlayingSound(0).iHandle);
            ASSERT_NE(s, nullptr);
            EXPECT_NEAR(s->GetRequestedPlayPosition(), c.in, 2e-3f) << c.lateMs;
            EXPECT_NEAR(in->GetPlayingSound(0).fEnd, g_GameState.GetGameTimer() + 1.0f, 1e-3f);
        } else {
            EXPECT_EQ(in->NumPlayingSounds(), 0) << "it would have ended already";
        }
        g_Sequencedb.Stop(id);
        Frame(100);
        EXPECT_EQ(g_Sounddb.NumPlayingSounds(), 0) << "stopping the scene stops its sounds";
    }
}

TEST_F(ScenePlayTest, SkippingRunsEveryEventToTheChapterWithoutSounds) {
    tools::SoundDesc d;
    d.name = "tone";
    d.samples = {std::vector<int16_t>(2205, 1000)};
    json events = json::array();
    for (int i = 1; i <= 12; ++i)
        events.push_back(Ev("message", static_cast<float>(i) - 0.05f, {{"message", 100 + i}}));
    events.push_back(Ev("sound", 5.0f, {{"sound", Id(40)}}));
    events.push_back(Ev("chapter", 10.0f));
    events.push_back(Key(0.0f, 0.0f));
    events.push_back(Key(10.0f, 100.0f));
    events.push_back(Key(20.0f, 200.0f, {{"interpolate", "linear"}}));
    Write(Scenes({Scene(1, {Role(1, 1, events)}, {{"skippable", true}})}), {}, {}, {{40, d}});
    Object* o = Place(1);
    const unsigned int id = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    Frame(100);
    for (int i = 0; i < 30; ++i) Frame(100);  // 3.0
    EXPECT_EQ(Messages(o).got.size(), 3u);
    g_Sequencedb.FastForwardAllSkipable(false);
    Frame(100);
    SequenceInstance* in = Instance(id);
    EXPECT_EQ(Messages(o).got.size(), 10u) << "every event up to the chapter in one frame";
    EXPECT_EQ(in->NumPlayingSounds(), 0);
    EXPECT_EQ(g_Sounddb.NumPlayingSounds(), 0);
    EXPECT_EQ(X(o), 100.0f);
    EXPECT_FALSE(in->IsFastForwarding());
    EXPECT_EQ(in->GetTime(), 10.0f);
    Frame(100);
    EXPECT_NEAR(in->GetTime(), 10.1f, 1e-4f) << "and it runs on from the chapter";
    EXPECT_NEAR(X(o), 101.0f, 1e-2f);
    // To the end: everything left, then the scene is over.
    g_Sequencedb.FastForwardAllSkipable(true);
    Frame(100);
    EXPECT_TRUE(g_Sequencedb.IsDone(id));
    EXPECT_EQ(Messages(o).got.size(), 12u);
    EXPECT_EQ(X(o), 200.0f);
}

// Without a landscape no layer lies under any key, so each placement of the camera starts the
// fader, and so does the end of a scene that holds the camera; a skip starts it once.
TEST_F(ScenePlayTest, TheCameraStartsTheFaderWhenItJumpsAndWhenItIsGivenBack) {
    Write(Scenes({Scene(1, {Role(1, 1, {Key(0.0f, 0.0f), Key(1.0f, 41000.0f), Key(2.0f, 41000.0f)})},
                        {{"skippable", true}})}));
    Object* camera = Place(1);
    g_ObjectManager.SetCameraObject(camera);
    unsigned int id = PlayNow(1, 0);
    ASSERT_TRUE(datatest::SpinUntil([&] { return Instance(id)->IsActive(); }));
    EXPECT_TRUE(Instance(id)->GetFlags() & SequenceInstance::kCameraIsActor);
    RunUntilDone(id, 100);
    EXPECT_EQ(m_QFL.faders, 3 + 1);
    EXPECT_EQ(camera->GetPosition().x, 41000.0f);
    camera->SetPosition(VECTOR3D());
    id = PlayNow(1, 0);
    Frame(100);
    EXPECT_EQ(m_QFL.faders, 5);
    g_Sequencedb.FastForwardAllSkipable(true);
    Frame(100);
    EXPECT_TRUE(g_Sequencedb.IsDone(id));
    EXPECT_EQ(m_QFL.faders, 6) << "not for the keys skipped over, and once for the end";
    EXPECT_EQ(camera->GetPosition().x, 41000.0f);
}

TEST_F(ScenePlayTest, ActorsWhoseObjectsAreGoneAreReportedOrEndALoopedScene) {
    Write(Scenes({Scene(1, {Role(1, 1, {Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(2.0f, 1.0f)}, "gone"),
                            Role(2, 2, {Key(0.0f, 0.0f), Key(1.5f, 5.0f)})}),
                  Scene(2, {Role(1, 1, {Key(0.0f, 0.0f), Key(1.0f, 1.0f)})}, {{"looped", true}})}));
    Object* doomed = Place(1);
    Object* stays = Place(2);
    const unsigned int id = PlayNow(1, 0);
    Frame(100);
    doomed->SetQFLObject(NullQFLObject::Get());
    doomed->Free();
    ErrorSink::Clear();
    for (int i = 0; i < 16; ++i) Frame(100);
    EXPECT_EQ(CountErrors("Actor 'gone' in TAMBLE scene 'scene1' no longer exists!"), 2) << "once an event";
    EXPECT_EQ(stays->GetPosition().x, 5.0f) << "the others go on";
    RunUntilDone(id, 100);
    EXPECT_EQ(CountErrors("no longer exists"), 0);

    const unsigned int looped = PlayNow(2, 0);
    Frame(100);
    EXPECT_TRUE(g_Sequencedb.IsDone(looped)) << "ends at the gone actor's first event";
    EXPECT_EQ(CountErrors("no longer exists"), 0);
}

TEST_F(ScenePlayTest, ThePlayersSceneLowersTheMusicUntilItEnds) {
    Write(Scenes(
        {Scene(1, {Role(1, 1, {Key(0.0f, 0.0f), Key(1.0f, 0.0f)})}),
         Scene(2, {Role(1, 1,
                        {Key(0.0f, 0.0f),
                         Ev("music", 0.5f, {{"music", Id(50)}, {"continue", true}, {"attenuation", 0.8}}),
                         Key(1.0f, 0.0f)})})}));
    Object* player = Place(1);
    g_ObjectManager.SetPlayerObject(player);
    g_Sounddb.SetMasterAttenuation(eSoundCatMusic, 0.9f, 0.0f);
    unsigned int id = PlayNow(1, 0);
    const SoundCatProperties& music = g_Sounddb.GetCatProperties(eSoundCatMusic);
    EXPECT_EQ(music.target, 0.5f);
    EXPECT_NE(music.rate, 0.0f) << "over half a second";
    RunUntilDone(id, 100);
    EXPECT_EQ(music.target, 0.9f) << "raised back to what it was";
    for (int i = 0; i < 10; ++i) Frame(100);
    // A music event that asks its music to go on keeps the scene's level.
    id = PlayNow(2, 0);
    RunUntilDone(id, 100);
    EXPECT_FLOAT_EQ(music.target, 0.8f);
}

}  // namespace sequenceplaybacktest_cpp
}  // namespace
