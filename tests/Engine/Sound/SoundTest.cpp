// The playing sound: roll-off, pan, Doppler, audibility and its hysteresis, one-shots out of hearing,
// fades, pitch, and the listener it is heard from.
#include <cmath>

#include "Engine/Sound/SoundTestSupport.h"

namespace {
namespace soundtest_cpp {

using namespace soundtest;

constexpr float kThousandWu = 1000.0f / 2048.0f;  // 1000 world units in level units

class SoundTest : public SoundFixture {
protected:
    // The volume the voice of a 3-D sound got at a distance along z (no pan there).
    float VolumeAt(int handle, float z) {
        SoundOf(handle)->SetPosition(VECTOR3D(0.0f, 0.0f, z));
        Frame();
        SoundPS2* s = VoicedOf(handle);
        if (!s->Hardware_IsPlaying()) return -1.0f;
        return static_cast<float>(LastParam(*System(), s->GetSpuVoice(0), SoundSystemPS2::kVolumeLeft)) /
               16383.0f;
    }
};

TEST_F(SoundTest, RollOffFallsTwoDecibelsPerStepThenFadesOverTheLastTenth) {
    tools::SoundDesc d = Desc("hum", 5.0, eSoundCatAmbient, true, 5, kThousandWu);
    Write({{1, d}});
    Preload({1});
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(0, 0, 10), 0, 0.0f);
    struct Case {
        float distance, volume;
    } cases[] = {{10.0f, 1.0f},     {60.0f, 1.0f},     {120.0f, 0.7943f}, {660.0f, 0.1f},
                 {900.0f, 0.0398f}, {950.0f, 0.0164f}, {1000.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(VolumeAt(h, c.distance), c.volume, 2e-4f);
    }
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(h)) << "a looping sound out of hearing keeps running";
}

TEST_F(SoundTest, AudibilityHasTenPercentHysteresis) {
    Write({{1, Desc("hum", 5.0, eSoundCatAmbient, true, 5, kThousandWu)}});
    Preload({1});
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(0, 0, 999), 0, 0.0f);
    Frame();
    EXPECT_TRUE(VoicedOf(h)->Hardware_IsPlaying());
    EXPECT_TRUE(g_Sounddb.PSound_IsAudible(h));
    EXPECT_GE(VolumeAt(h, 1050.0f), 0.0f) << "an audible sound stays audible up to 1.1 x";
    EXPECT_LT(VolumeAt(h, 1150.0f), 0.0f);
    EXPECT_FALSE(g_Sounddb.PSound_IsAudible(h));
    EXPECT_EQ(System()->NumFreeVoices(), 48) << "out of hearing it gives its voice up";
    EXPECT_LT(VolumeAt(h, 1050.0f), 0.0f) << "and comes back only inside the drop-off";
    EXPECT_GE(VolumeAt(h, 990.0f), 0.0f);
    EXPECT_EQ(g_Sounddb.NumAudible3DSounds(), 1);
}

TEST_F(SoundTest, AOneShotOutOfHearingTimesOutWithoutAVoice) {
    tools::SoundDesc d = Desc("bang", 2.0, eSoundCatEffect, false, 5, kThousandWu);
    Write({{1, d}});
    Preload({1});
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(0, 0, 5000), 0, 0.0f);
    Frame();
    const float length = g_Sounddb.Sound_GetLength(Id(1));
    const float start = g_Sounddb.GetSoundTimer();
    while (g_Sounddb.PSound_IsPlaying(h) && g_Sounddb.GetSoundTimer() < start + 5.0f) Frame();
    EXPECT_NEAR(g_Sounddb.GetSoundTimer() - start, length + 0.1f, 0.05f);
    EXPECT_EQ(System()->Recorded().Count(), 0) << "it never took a voice";
}

TEST_F(SoundTest, PanFollowsTheListenersRightAxisNarrowingNearTheCentre) {
    Write({{1, Desc("hum", 5.0, eSoundCatAmbient, true, 5, 16.0f)}});
    Preload({1});
    g_Sounddb.SetStereo(true);
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(1000, 0, 0), 0, 0.0f);
    Frame();
    const float d = 1000.0f * 1000.0f / 16777216.0f;
    EXPECT_NEAR(SoundOf(h)->GetPan(), d * d, 1e-6f);
    SoundOf(h)->SetPosition(VECTOR3D(-8000, 0, 0));
    Frame();
    EXPECT_FLOAT_EQ(SoundOf(h)->GetPan(), -1.0f);
    const int voice = VoicedOf(h)->GetSpuVoice(0);
    const int left = LastParam(*System(), voice, SoundSystemPS2::kVolumeLeft);
    const int right = LastParam(*System(), voice, SoundSystemPS2::kVolumeRight);
    EXPECT_GT(left, right) << "a negative pan moves a mono sound to the left";
    SoundOf(h)->SetPosition(VECTOR3D(0, 0, 0));
    Frame();
    EXPECT_EQ(SoundOf(h)->GetPan(), 0.0f) << "at the listener's own position";
}

TEST_F(SoundTest, DopplerRaisesAnApproachingSourceAndLowersAReceedingOne) {
    tools::SoundDesc d =
        Desc("engine", 3.0, eSoundCatEffect, true, 5, 80.0f);  // short: a stream keeps its pitch
    Write({{1, d}});
    Preload({1});
    const float unitsPerMeter = g_GameState.GetWorldUnitsPerMeter();
    g_GameState.SetWorldUnitsPerMeter(2048.0f);
    const float c = g_GameState.GetSpeedOfSound();
    ASSERT_GT(c, 0.0f);
    struct Case {
        const char* what;
        float speed;  // towards the listener, world units a second
        float timeScale;
        float ratio;
        float from;  // distance at the start, within hearing all the way
    } cases[] = {{"approaching at half the speed of sound", c / 2.0f, 1.0f, 1.5f, 80000.0f},
                 {"receding faster than c / 2", -0.8f * c, 1.0f, 0.5f, 10000.0f},
                 {"slower than one per cent", 0.005f * c, 1.0f, 1.0f, 40000.0f},
                 {"time at half speed", c / 2.0f, 0.5f, 1.0f, 80000.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g_GameState.SetTimeScale(k.timeScale);
        Object* car = NewObject(VECTOR3D(0, 0, k.from));
        const int h = g_Sounddb.Play(Id(1), car, 0, 0.0f);
        ASSERT_NE(h, 0);
        for (int i = 0; i < 4; ++i) {
            car->SetPosition(car->GetPosition() - VECTOR3D(0, 0, k.speed * g_GameState.GetTimeStep()));
            Frame();
        }
        EXPECT_NEAR(g_Sounddb.PSound_GetFrequency(h), k.ratio, 1e-3f);
        if (k.ratio == 1.5f) {
            EXPECT_EQ(LastParam(*System(), VoicedOf(h)->GetSpuVoice(0), SoundSystemPS2::kPitch), 2822);
        }
        g_Sounddb.PSound_Stop(h, 0.0f);
    }
    g_GameState.SetTimeScale(1.0f);
    g_GameState.SetWorldUnitsPerMeter(unitsPerMeter);
}

TEST_F(SoundTest, FadesPitchAndNames) {
    tools::SoundDesc d = Desc("bell", 5.0, eSoundCatGUI, true);
    d.pitchVariation = 10.0f;
    Write({{1, d}});
    Preload({1});
    float low = 2.0f, high = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
        low = std::fmin(low, SoundOf(h)->GetPitchFactor());
        high = std::fmax(high, SoundOf(h)->GetPitchFactor());
        g_Sounddb.PSound_Stop(h, 0.0f);
    }
    EXPECT_GE(low, 100.0f / 110.0f);
    EXPECT_LT(low, 0.93f);
    EXPECT_LE(high, 1.10f);
    EXPECT_GT(high, 1.07f);

    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.5f);
    Sound* s = SoundOf(h);
    EXPECT_NEAR(s->GetAttenuation(), 0.92f, 1e-5f) << "a fade-in from silence, one step run at the start";
    Frames(4);
    EXPECT_NEAR(s->GetAttenuation(), 0.6f, 1e-4f);
    s->FadeOut(1.0f);
    Frames(5);
    EXPECT_NEAR(s->GetAttenuation(), 0.68f, 1e-4f) << "out from where the fade-in had got to";
    s->DisallowAttenuationKill();
    s->FadeOut(0.0f);
    Frames(2);
    ASSERT_TRUE(g_Sounddb.PSound_IsPlaying(h)) << "protected: silent, not ended";
    s->AllowAttenuationKill();
    Frame();
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(h));

    const int n = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    EXPECT_EQ(g_Sounddb.PSound_SetNoteOffset(n, 12.0f), 0);
    EXPECT_NEAR(g_Sounddb.PSound_GetFrequency(n), 2.0f, 1e-5f);
    EXPECT_STREQ(SoundOf(n)->GetName(), "bell");
    Sound* unresolved = SoundSystem::CreateSound(5, 0x1234);
    EXPECT_STREQ(unresolved->GetName(), "<00001234>");
    delete unresolved;
}

TEST_F(SoundTest, TheListenerMovesAndGivesAVelocityUnlessItJumps) {
    SoundSystem* sys = g_pSoundSystem;
    MoveEar(VECTOR3D(0, 0, 0));
    Frame();
    VECTOR3D v;
    sys->GetListenerVelocity(v);
    EXPECT_EQ(v, VECTOR3D()) << "a listener at the origin stores no position";
    MoveEar(VECTOR3D(10, 0, 0));
    Frame();
    sys->GetListenerVelocity(v);
    EXPECT_EQ(v, VECTOR3D()) << "the first update from the origin only stores";
    // 30,720 world units a second at 25 frames a second: 1228.8 a frame.
    MoveEar(VECTOR3D(10.0f + 1228.8f, 0, 0));
    Frame();
    sys->GetListenerVelocity(v);
    EXPECT_NEAR(v.x, 12288.0f, 0.5f);
    MoveEar(VECTOR3D(10.0f + 1228.8f + 3072.5f, 0, 0));
    Frame();
    sys->GetListenerVelocity(v);
    EXPECT_EQ(v, VECTOR3D()) << "a jump gives no Doppler shift";

    g_Sounddb.SetListenerObject(nullptr);
    camera.worldFrame.SetPosition(VECTOR3D(5, 6, 7));
    VECTOR3D p, axis(9, 9, 9);
    sys->GetListenerPosition(p);
    EXPECT_EQ(p, VECTOR3D(5, 6, 7)) << "without a listener object, the camera";
    sys->GetListenerAxis(0, axis);
    EXPECT_EQ(axis, camera.worldFrame.GetAxis(0)) << "and the camera's axes";
    camera.Reset();
    EXPECT_EQ(sys->Effect_SetVolume(0.5f), 0);
    EXPECT_EQ(sys->Effect_GetDamping(), 0.0f);
    EXPECT_FALSE(g_Sounddb.Effect_IsEnabled());
    EXPECT_FALSE(g_Sounddb.Effect_StoreCurrentState());
}

}  // namespace soundtest_cpp
}  // namespace
