#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Input/InputTestSupport.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/World/Object.h"

namespace {
namespace vibrationtest_cpp {

using namespace inputtest;

class VibrationTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        UseFakes();
        ASSERT_TRUE(m->Initialize());
        m_fSavedTimer = g_GameState.GetGameTimer();
    }
    void TearDown() override {
        m->Vibrate_StopAll();
        g_GameState.SetGameTimer(m_fSavedTimer);
        g_pSoundSystem = nullptr;
        ManagerTest::TearDown();
    }
    // One mix at game time t; the motors the first pad got.
    std::array<float, 2> MixAt(float t) {
        g_GameState.SetGameTimer(t);
        size_t before = pad[0].intensities.size();
        m->Vibrate_Update();
        EXPECT_EQ(pad[0].intensities.size(), before + 1);
        return pad[0].intensities.empty() ? std::array<float, 2>{-1, -1} : pad[0].intensities.back();
    }
    int Play(DataUnitID curve, bool looping, float fadeIn, float t) {
        g_GameState.SetGameTimer(t);
        return m->Vibrate_Play(curve, looping, fadeIn);
    }

    TestCurves m_Curves;
    float m_fSavedTimer = 0.0f;
};

TEST_F(VibrationTest, ALoopingVibrationFadesInAndWrapsAround) {
    int h = Play(kConst08, true, 0.5f, 10.0f);
    EXPECT_EQ(h, 1);
    EXPECT_NEAR(MixAt(10.25f)[0], 0.5f * 0.8f, 1e-5f);
    EXPECT_NEAR(MixAt(10.25f)[1], 0.5f * 0.8f, 1e-5f);
    EXPECT_NEAR(MixAt(11.0f)[0], 0.8f, 1e-5f);
    EXPECT_EQ(Play(kRamp, true, 0.0f, 10.0f), 2);  // handles count up
    m->Vibrate_Stop(1, 0.0f);
    EXPECT_NEAR(MixAt(12.5f)[0], 0.5f, 1e-4f);  // the sample at 0.5 s of the second round
    EXPECT_TRUE(m->Vibrate_GetLooping(2));
    EXPECT_NEAR(m->Vibrate_GetPlayPosition(2), 2.5f, 1e-5f);
    EXPECT_EQ(m->Vibrate_GetNumPlayingVibrations(), 1);
}

TEST_F(VibrationTest, AFadingStopScalesDownAndThenRemoves) {
    int h = Play(kConst08, true, 0.0f, 15.0f);
    g_GameState.SetGameTimer(20.0f);
    m->Vibrate_Stop(h, 1.0f);
    EXPECT_NEAR(MixAt(20.5f)[0], 0.4f, 1e-5f);
    EXPECT_NEAR(MixAt(21.0f)[0], 0.0f, 1e-5f);
    EXPECT_EQ(m->Vibrate_GetNumPlayingVibrations(), 1);
    MixAt(21.01f);
    EXPECT_EQ(m->Vibrate_GetNumPlayingVibrations(), 0);
}

TEST_F(VibrationTest, AOnceOnlyVibrationEndsWithoutAFadeAfterOneRound) {
    Play(kConst08, false, 0.0f, 0.0f);
    EXPECT_NEAR(MixAt(1.99f)[0], 0.8f, 1e-5f);  // no fade-out unless a stop sets one
    EXPECT_NEAR(MixAt(2.0f)[0], 0.8f, 1e-5f);
    EXPECT_EQ(MixAt(2.01f)[0], 0.0f);
    EXPECT_EQ(m->Vibrate_GetNumPlayingVibrations(), 0);
}

TEST_F(VibrationTest, MixesAddClampAndSnapToZero) {
    const struct {
        DataUnitID a;
        DataUnitID b;
        float motor0;
        float motor1;
    } cases[] = {
        {kConst07, kConst07, 1.0f, 0.0f},  // 1.4 clamps
        {kNeg03, 0, 0.3f, 0.0f},           // magnitude
        {kConst004, 0, 0.0f, 0.0f},        // below 0.05
        {kConst04, kConst004, 0.44f, 0.44f},
    };
    for (const auto& c : cases) {
        m->Vibrate_StopAll();
        Play(c.a, true, 0.0f, 1.0f);
        if (c.b) Play(c.b, true, 0.0f, 1.0f);
        auto mix = MixAt(1.5f);
        EXPECT_NEAR(mix[0], c.motor0, 1e-5f) << c.a << " " << c.b;
        EXPECT_NEAR(mix[1], c.motor1, 1e-5f) << c.a << " " << c.b;
    }
}

TEST_F(VibrationTest, VolumeStereoAndMasterScaleTheSample) {
    int h = Play(kConst04, true, 0.0f, 0.0f);
    m->Vibrate_SetStereo(h, 0.5f);
    auto mix = MixAt(1.0f);
    EXPECT_NEAR(mix[0], 0.2f, 1e-5f);
    EXPECT_NEAR(mix[1], 0.6f, 1e-5f);
    m->Vibrate_SetStereo(h, 1.0f);
    m->Vibrate_SetVolume(h, 0.5f);
    m->Vibrate_SetMasterVolume(0.5f);
    EXPECT_NEAR(MixAt(1.0f)[0], 0.1f, 1e-5f);
    m->Vibrate_SetFollowVolume(h, false);  // the record's volume is then not applied
    EXPECT_NEAR(MixAt(1.0f)[0], 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(m->Vibrate_GetVolume(h), 0.5f);
    EXPECT_FLOAT_EQ(m->Vibrate_GetMasterVolume(), 0.5f);
    EXPECT_EQ(m->Vibrate_GetVolume(99), 0.0f);  // no such handle
}

TEST_F(VibrationTest, APlacedVibrationFollowsTheListener) {
    // The listener object stands at the origin, looking along z.
    Object ear;
    SoundSystemPS2 listener;
    listener.SetListenerObject(&ear);
    g_pSoundSystem = &listener;
    int h = Play(kConst04, true, 0.0f, 0.0f);
    m->Vibrate_Set3DPosition(h, VECTOR3D(2048.0f, 0.0f, 0.0f));  // one level unit to the right
    float a = 1.0f / (1.0f + 2048.0f * 2048.0f * 2.3841858e-08f);
    auto mix = MixAt(1.0f);
    EXPECT_NEAR(mix[0], 0.4f * a, 1e-5f);  // follow stereo is off by default
    EXPECT_NEAR(mix[1], 0.4f * a, 1e-5f);
    m->Vibrate_SetFollowStereo(h, true);
    mix = MixAt(1.0f);
    EXPECT_NEAR(mix[0], 0.0f, 1e-5f);  // 1 - sin(90 degrees)
    EXPECT_NEAR(mix[1], std::min(0.8f * a, 1.0f), 1e-5f);
    m->Vibrate_SetEnableStereoAttenuation(false);
    m->Vibrate_SetEnableVolumeAttenuation(false);
    mix = MixAt(1.0f);
    EXPECT_NEAR(mix[0], 0.4f, 1e-5f);
    EXPECT_EQ(m->Vibrate_Get3DPosition(h), VECTOR3D(2048.0f, 0.0f, 0.0f));
}

TEST_F(VibrationTest, DisablingPausesEveryVibrationWhereItWas) {
    int h = Play(kRamp, false, 0.0f, 4.9f);
    g_GameState.SetGameTimer(5.0f);
    m->Vibrate_SetEnable(false);
    ASSERT_FALSE(pad[0].intensities.empty());
    EXPECT_EQ(pad[0].intensities.back()[0], 0.0f);  // both motors off at once
    size_t sent = pad[0].intensities.size();
    g_GameState.SetGameTimer(7.0f);
    m->Vibrate_Update();
    EXPECT_EQ(pad[0].intensities.size(), sent);  // nothing mixed while disabled
    g_GameState.SetGameTimer(8.0f);
    m->Vibrate_SetEnable(true);
    EXPECT_NEAR(m->Vibrate_GetPlayPosition(h), 0.1f, 1e-5f);  // shifted by 3 s
    EXPECT_NEAR(MixAt(8.4f)[0], 0.5f, 1e-4f);
}

// Disabling at game time 0 takes effect: the disabled state is not told by a time of 0.
TEST_F(VibrationTest, DisablingAtGameTimeZeroTakesEffect) {
    int h = Play(kConst08, true, 0.0f, 0.0f);
    m->Vibrate_SetEnable(false);
    EXPECT_FALSE(m->IsVibrationEnabled());
    size_t sent = pad[0].intensities.size();
    g_GameState.SetGameTimer(2.0f);
    m->Vibrate_Update();
    EXPECT_EQ(pad[0].intensities.size(), sent);
    m->Vibrate_SetEnable(true);
    EXPECT_NEAR(m->Vibrate_GetPlayPosition(h), 0.0f, 1e-5f);
    EXPECT_NEAR(MixAt(2.5f)[0], 0.8f, 1e-5f);
}

// A stop with a fade that begins at game time 0 still ends the vibration.
TEST_F(VibrationTest, AFadingStopAtGameTimeZeroEnds) {
    int h = Play(kConst08, true, 0.0f, 0.0f);
    m->Vibrate_Stop(h, 0.5f);
    EXPECT_NEAR(MixAt(0.25f)[0], 0.4f, 1e-5f);
    MixAt(0.6f);
    EXPECT_EQ(m->Vibrate_GetNumPlayingVibrations(), 0);
}

// A vibration whose waveform is missing or failed waits; those after it still play.
TEST_F(VibrationTest, AMissingWaveformDoesNotBlockTheOthers) {
    Play(kMissing, true, 0.0f, 0.0f);
    Play(kBroken, true, 0.0f, 0.0f);
    Play(kConst04, true, 0.0f, 0.0f);
    EXPECT_NEAR(MixAt(1.0f)[0], 0.4f, 1e-5f);
    EXPECT_EQ(m->Vibrate_GetNumPlayingVibrations(), 3);
    m->Vibrate_StopAll();
    EXPECT_EQ(m->Vibrate_GetNumPlayingVibrations(), 0);
    EXPECT_EQ(MixAt(1.0f)[0], 0.0f);
}

// Many vibrations started and stopped over many frames: the count stays exact and the mix bounded.
TEST_F(VibrationTest, ManyVibrationsOverManyFrames) {
    srand(7);
    int started = 0;
    std::vector<int> handles;
    for (int frame = 0; frame < 5000; ++frame) {
        float t = static_cast<float>(frame) / 30.0f;
        g_GameState.SetGameTimer(t);
        if (rand() % 3 == 0) {
            const DataUnitID curves[] = {kConst08, kRamp, kConst07, kNeg03, kConst04, kMissing};
            handles.push_back(m->Vibrate_Play(curves[rand() % 6], rand() % 4 == 0, 0.2f));
            ++started;
        }
        if (!handles.empty() && rand() % 4 == 0) {
            size_t i = static_cast<size_t>(rand()) % handles.size();
            m->Vibrate_Stop(handles[i], rand() % 2 ? 0.5f : 0.0f);
            handles.erase(handles.begin() + static_cast<long>(i));
        }
        auto mix = MixAt(t);
        ASSERT_TRUE(mix[0] >= 0.0f && mix[0] <= 1.0f && mix[1] >= 0.0f && mix[1] <= 1.0f) << frame;
        ASSERT_LE(m->Vibrate_GetNumPlayingVibrations(), started);
    }
    EXPECT_GT(started, 1000);
}

}  // namespace vibrationtest_cpp
}  // namespace
