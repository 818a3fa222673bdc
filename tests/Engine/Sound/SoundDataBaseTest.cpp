// The sound database: handles, playing and refusing, categories and their transitions, protection,
// the master mix and its ramps, pause, limited sounds, buffer queries and the save record.
#include <cstring>

#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "Engine/Sound/SoundTestSupport.h"
#include "Shared/DataResource.h"

namespace {
namespace sounddatabasetest_cpp {

using namespace soundtest;

class SoundDataBaseTest : public SoundFixture {};

TEST_F(SoundDataBaseTest, HandlesRiseFromTheFirstAndAStaleHandleFindsNothing) {
    Write({{1, Desc("beep", 1.0)}});
    Preload({1});
    const int h1 = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    const int h2 = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    EXPECT_EQ(static_cast<uint32_t>(h1), 0x80000002u);
    EXPECT_EQ(static_cast<uint32_t>(h2), 0x80000003u);
    EXPECT_EQ(g_Sounddb.Play(0, VECTOR3D(), Sound::kPlay2D, 0.0f), 0) << "id 0 plays nothing";
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(h1));
    EXPECT_EQ(static_cast<uint32_t>(g_Sounddb.PSound_GetSoundID(h1)), Id(1));
    EXPECT_EQ(g_Sounddb.PSound_SetTrackObject(h1, m_Ear.get()), -8) << "a 2-D sound follows nothing";

    EXPECT_EQ(g_Sounddb.PSound_Stop(h1, 0.0f), 0);
    EXPECT_EQ(g_Sounddb.PSound_Stop(h1, 0.0f), -2);
    for (int stale : {h1, 0, 12345}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(g_Sounddb.PSound_SetVolume(stale, 0.5f), -2);
        EXPECT_EQ(g_Sounddb.PSound_SetAttenuation(stale, 0.5f), -2);
        EXPECT_EQ(g_Sounddb.PSound_SetFrequency(stale, 2.0f), -2);
        EXPECT_EQ(g_Sounddb.PSound_SetPosition(stale, VECTOR3D(1, 2, 3)), -2);
        EXPECT_EQ(g_Sounddb.PSound_SetPlayPosition(stale, 0.5f), -2);
        EXPECT_EQ(g_Sounddb.PSound_GetVolume(stale), 0.0f);
        EXPECT_EQ(g_Sounddb.PSound_GetFrequency(stale), 0.0f);
        EXPECT_EQ(g_Sounddb.PSound_GetPriority(stale), -1);
        EXPECT_EQ(g_Sounddb.PSound_GetLength(stale), 0.0f);
        EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(stale));
        EXPECT_FALSE(g_Sounddb.PSound_IsAudible(stale));
        EXPECT_EQ(static_cast<uint32_t>(g_Sounddb.PSound_GetSoundID(stale)), 0u);
    }

    // A fade-out of half a second removes the sound once it is silent.
    EXPECT_EQ(g_Sounddb.PSound_Stop(h2, 0.5f), 0);
    Frames(10);
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(h2));
    EXPECT_NEAR(SoundOf(h2)->GetAttenuation(), 0.8f, 1e-4f);
    Frames(3);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(h2));
    EXPECT_EQ(g_Sounddb.NumPlayingSounds(), 0);
}

TEST_F(SoundDataBaseTest, APlayed2DSoundStartsOnAVoiceWithItsVolumeAndPitch) {
    Write({{1, Desc("beep", 1.0)}});
    Preload({1});
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    SoundPS2* s = VoicedOf(h);
    ASSERT_NE(s, nullptr);
    const int voice = s->GetSpuVoice(0);
    EXPECT_EQ(voice, 47) << "the first voice handed out";
    EXPECT_EQ(LastParam(*System(), voice, SoundSystemPS2::kVolumeLeft), 16383);
    EXPECT_EQ(LastParam(*System(), voice, SoundSystemPS2::kVolumeRight), 16383);
    EXPECT_EQ(LastParam(*System(), voice, SoundSystemPS2::kPitch), 1882) << "22,050 samples a second";
    EXPECT_EQ(KeyOns(*System(), voice), 1);
    EXPECT_FALSE(g_Sounddb.PSound_IsLoaded(h)) << "it joins its category at the next update";
    Frame();
    EXPECT_TRUE(g_Sounddb.PSound_IsLoaded(h));
    EXPECT_EQ(g_Sounddb.NumAudibleSounds(), 1);

    // The owner's volume is mixed with the category's and applied in the next realisation.
    g_Sounddb.SetMasterVolume(eSoundCatEffect, 0.5f);
    EXPECT_EQ(g_Sounddb.PSound_SetVolume(h, 0.5f), 0);
    EXPECT_FLOAT_EQ(g_Sounddb.PSound_GetVolume(h), 0.5f) << "the owner's volume, not the mix";
    Frame();
    EXPECT_EQ(LastParam(*System(), voice, SoundSystemPS2::kVolumeLeft), static_cast<int>(0.25f * 16383.0f));

    // A one-shot sound ends 0.1 s after its length has passed.
    Frames(21);
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(h));
    Frames(5);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(h));
    EXPECT_EQ(System()->NumFreeVoices(), 48);
}

TEST_F(SoundDataBaseTest, PlaysAreRefusedWhileLoadingBeyondTheViewDepthAndWithoutASystem) {
    Write({{1, Desc("beep", 1.0)}});
    Preload({1});
    g_Sounddb.SetLoadingMode(true);
    EXPECT_EQ(g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f), 0);
    bool said = false;
    for (const std::string& m : ErrorSink::Take())
        said = said || m.find("Object tried to play sound while game is loading") != std::string::npos;
    EXPECT_TRUE(said);
    g_Sounddb.SetLoadingMode(false);

    const VECTOR3D far(0.0f, 0.0f, 110000.0f);  // beyond 102,400 world units
    EXPECT_EQ(g_Sounddb.Play(Id(1), far, 0, 0.0f), 0);
    EXPECT_NE(g_Sounddb.Play(Id(1), far, Sound::kPlayAtListener, 0.0f), 0) << "at the listener it plays";
    EXPECT_NE(g_Sounddb.Play(Id(1), far, Sound::kPlay2D, 0.0f), 0);

    g_Sounddb.EnableSoundSystem(false);
    EXPECT_EQ(g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f), 0);
    EXPECT_EQ(g_Sounddb.Update(), -1);
    EXPECT_EQ(g_Sounddb.Sound_GetLength(Id(1)), 0.0f);
    g_Sounddb.EnableSoundSystem(true);
    EXPECT_EQ(g_Sounddb.Update(), 0);
}

TEST_F(SoundDataBaseTest, MusicChangesFadeTheOldOutThenTheNewIn) {
    Write({{1, Desc("first", 10.0, eSoundCatMusic, true)},
           {2, Desc("second", 10.0, eSoundCatMusic, true)},
           {3, Desc("quiet", 10.0, eSoundCatMusic, true, 2)},
           {4, Desc("third", 10.0, eSoundCatMusic, true)}});
    Preload({1, 2, 3, 4});
    const int a = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    EXPECT_TRUE(VoicedOf(a)->Hardware_IsPlaying()) << "music while none plays starts at once";
    EXPECT_EQ(SoundOf(a)->GetAttenuation(), 0.0f);
    EXPECT_TRUE(SoundOf(a)->IsAtListener()) << "the category's flags";

    const int b = g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    EXPECT_TRUE(SoundOf(b)->IsBlocked());
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMusic).outgoing, SoundOf(a));
    Frames(25);  // one second of the two-second fade-out
    EXPECT_NEAR(SoundOf(a)->GetAttenuation(), 0.5f, 1e-3f);
    EXPECT_FALSE(VoicedOf(b)->Hardware_IsPlaying());
    Frames(26);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(a));
    ASSERT_TRUE(g_Sounddb.PSound_IsPlaying(b));
    EXPECT_FALSE(SoundOf(b)->IsBlocked());
    EXPECT_TRUE(VoicedOf(b)->Hardware_IsPlaying());
    EXPECT_GT(SoundOf(b)->GetAttenuation(), 0.9f) << "the new music fades in from silence";
    Frames(52);
    EXPECT_EQ(SoundOf(b)->GetAttenuation(), 0.0f);

    // Lower priority than the playing music: silenced within one update and removed.
    const int q = g_Sounddb.Play(Id(3), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frames(2);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(q));
    EXPECT_EQ(SoundOf(b)->GetAttenuation(), 0.0f);

    // The auto-fade times hold for one change.
    g_Sounddb.SetAutoFadeTimes(eSoundCatMusic, 5.0f, 1.0f);
    const int c = g_Sounddb.Play(Id(4), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frames(27);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(b)) << "faded out over one second";
    Frames(50);
    EXPECT_NEAR(SoundOf(c)->GetAttenuation(), 0.58f, 0.015f) << "two of five seconds of the fade-in";
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMusic).fadeIn, 2.0f);
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMusic).fadeOut, 2.0f);
}

TEST_F(SoundDataBaseTest, ProtectedMusicStaysSilentAndComesBack) {
    Write({{1, Desc("theme", 10.0, eSoundCatMusic, true)}, {2, Desc("fight", 10.0, eSoundCatMusic, true)}});
    Preload({1, 2});
    g_Sounddb.ProtectFromFadeout(eSoundCatMusic);  // an empty category: nothing to protect
    const int a = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    g_Sounddb.ProtectFromFadeout(eSoundCatMusic);
    EXPECT_FALSE(SoundOf(a)->FAttenuationCanKill());
    EXPECT_TRUE(g_Sounddb.IsTopSoundLooping(eSoundCatMusic));

    const int b = g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frames(60);
    ASSERT_TRUE(g_Sounddb.PSound_IsPlaying(a)) << "silent but kept";
    EXPECT_EQ(SoundOf(a)->GetAttenuation(), 1.0f);
    EXPECT_TRUE(VoicedOf(b)->Hardware_IsPlaying());
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMusic).list[0].sound, SoundOf(b));

    g_Sounddb.RestoreFromProtect(eSoundCatMusic, true);
    const SoundCatProperties& music = g_Sounddb.GetCatProperties(eSoundCatMusic);
    EXPECT_EQ(music.list[0].sound, SoundOf(a)) << "back on top";
    EXPECT_TRUE(SoundOf(a)->FAttenuationCanKill());
    EXPECT_EQ(music.outgoing, SoundOf(b));
    Frames(55);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(b));
    Frames(55);
    EXPECT_EQ(SoundOf(a)->GetAttenuation(), 0.0f);

    // Unprotect drops only the upper protection.
    const int c = g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    SoundOf(a)->DisallowAttenuationKill();
    SoundOf(c)->DisallowAttenuationKill();
    g_Sounddb.Unprotect(eSoundCatMusic);
    EXPECT_TRUE(music.list[0].sound->FAttenuationCanKill());
    EXPECT_FALSE(music.list[1].sound->FAttenuationCanKill());
    g_Sounddb.StopAllSounds(eSoundCatMusic, 0.0f);
    EXPECT_EQ(music.list.Count(), 0) << "whatever the protection";
    EXPECT_FALSE(g_Sounddb.IsTopSoundLooping(eSoundCatMusic));
}

TEST_F(SoundDataBaseTest, MasterAndCategoryAttenuationRampOverTheFrames) {
    Write({{1, Desc("hum", 10.0, eSoundCatAmbient, true)}});
    Preload({1});
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    g_Sounddb.SetMasterAttenuation(eSoundCatMaster, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(SoundOf(h)->GetVolume(), 0.5f) << "at once";
    EXPECT_FLOAT_EQ(g_Sounddb.GetMasterAttenuation(eSoundCatMaster), 0.5f);

    g_Sounddb.SetMasterAttenuation(eSoundCatAmbient, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(g_Sounddb.GetMasterAttenuation(eSoundCatAmbient), 1.0f) << "the target during the ramp";
    Frames(12);
    EXPECT_NEAR(g_Sounddb.GetCatProperties(eSoundCatAmbient).attenuation, 0.48f, 1e-4f);
    EXPECT_NEAR(SoundOf(h)->GetVolume(), 0.5f * 0.52f, 1e-4f);
    Frames(14);
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatAmbient).rate, 0.0f);
    EXPECT_EQ(SoundOf(h)->GetVolume(), 0.0f);

    g_Sounddb.SetMasterAttenuation(eSoundCatAmbient, 0.0f, 0.0f);
    g_Sounddb.SetMasterAttenuation(eSoundCatMaster, 0.0f, 0.4f);
    Frames(5);
    EXPECT_NEAR(SoundOf(h)->GetVolume(), 0.75f, 1e-4f) << "halfway back, every category re-applied";
    g_Sounddb.SetMasterVolume(eSoundCatAmbient, 0.25f);
    EXPECT_NEAR(SoundOf(h)->GetVolume(), 0.1875f, 1e-4f);
    EXPECT_FLOAT_EQ(g_Sounddb.GetMasterVolume(eSoundCatAmbient), 0.25f);
}

TEST_F(SoundDataBaseTest, PausedSoundsGiveUpTheirVoicesAndNewOnesWait) {
    Write({{1, Desc("hum", 10.0, eSoundCatAmbient, true)}});
    Preload({1});
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    g_Sounddb.PauseAll();
    EXPECT_TRUE(g_Sounddb.AreSoundsPaused());
    EXPECT_FALSE(VoicedOf(h)->Hardware_IsPlaying());
    const int n = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    EXPECT_TRUE(SoundOf(n)->IsPaused());
    const float timer = g_Sounddb.GetSoundTimer();
    Frames(5);
    EXPECT_EQ(g_Sounddb.GetSoundTimer(), timer) << "the timer stands still";
    EXPECT_FALSE(g_Sounddb.PSound_IsLoaded(n)) << "the update does nothing more";
    g_Sounddb.ResumeAll();
    EXPECT_TRUE(VoicedOf(h)->Hardware_IsPlaying());
    EXPECT_TRUE(VoicedOf(n)->Hardware_IsPlaying());
    Frame();
    EXPECT_GT(g_Sounddb.GetSoundTimer(), timer);
}

TEST_F(SoundDataBaseTest, LimitedSoundsPlayUpToTheirCount) {
    Write({{1, Desc("shot", 5.0)}});
    Preload({1});
    const int a = g_Sounddb.PlayLimited(Id(1), VECTOR3D(), 7, 2, Sound::kPlay2D, 0.0f);
    const int b = g_Sounddb.PlayLimited(Id(1), VECTOR3D(), 7, 2, Sound::kPlay2D, 0.0f);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_EQ(g_Sounddb.PlayLimited(Id(1), VECTOR3D(), 7, 2, Sound::kPlay2D, 0.0f), 0);
    EXPECT_NE(g_Sounddb.PlayLimited(Id(1), VECTOR3D(), 8, 2, Sound::kPlay2D, 0.0f), 0) << "another limit id";
    EXPECT_EQ(g_Sounddb.GetNumLimitedSounds(7), 2);
    g_Sounddb.PSound_Stop(a, 0.0f);
    EXPECT_EQ(g_Sounddb.GetNumLimitedSounds(7), 1);
    EXPECT_NE(g_Sounddb.PlayLimited(Id(1), VECTOR3D(), 7, 2, Sound::kPlay2D, 0.0f), 0);
    EXPECT_EQ(g_Sounddb.GetNumLimitedSounds(99), 0);
}

TEST_F(SoundDataBaseTest, BufferQueriesReadTheHeader) {
    tools::SoundDesc d = Desc("voice", 1.0, eSoundCatEffect, false, 9, 4.0f);
    d.subtitle = "Who goes there?";
    d.dropOffMin = 0.5f;
    d.amplitudeBlock = 735;
    Write({{1, d}});
    const float length = 788.0f * 28.0f / 22050.0f;  // whole blocks
    EXPECT_NEAR(g_Sounddb.Sound_GetLength(Id(1)), length, 1e-5f);
    EXPECT_EQ(g_Sounddb.Sound_GetDropOff(Id(1)), 4.0f * 2048.0f);
    EXPECT_EQ(g_Sounddb.Sound_GetPriority(Id(1)), 9);
    char text[64] = "x";
    EXPECT_TRUE(g_Sounddb.Sound_GetSubtitle(Id(1), text, sizeof text));
    EXPECT_STREQ(text, "Who goes there?");
    EXPECT_TRUE(g_Sounddb.Sound_GetSubtitle(Id(1), text, 4));
    EXPECT_STREQ(text, "Who");
    EXPECT_TRUE(g_Sounddb.Sound_GetSubtitle(Id(1), text, 1));
    EXPECT_STREQ(text, "") << "size 1 leaves room for the terminator only";
    DAAmplitudeData values;
    unsigned int rate = 0;
    int block = 0;
    EXPECT_TRUE(g_Sounddb.Sound_GetAmplitudeData(Id(1), values, rate, block));
    EXPECT_EQ(values.Count(), 30);  // 22,050 samples in blocks of 735
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(block, 735);
    EXPECT_GT(values[3], 20000);
    EXPECT_EQ(g_Sounddb.Sound_GetLength(Id(99)), 0.0f) << "no such unit";
}

// A voice whose data has not arrived has no volume yet (the unset mark); the sound's default
// volume is told without waiting, only once the data is there.
TEST_F(SoundDataBaseTest, TheDefaultVolumeIsToldOnceTheDataHasArrived) {
    tools::SoundDesc d = Desc("thud", 1.0);
    d.volume = 0.3f;
    Write({{1, d}});
    sdk::iop::TheResourceServer().HoldDeliveries(true);
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    ASSERT_NE(h, 0);
    EXPECT_EQ(g_Sounddb.PSound_GetVolume(h), Sound::kUnsetVolume);
    EXPECT_EQ(g_Sounddb.Sound_GetDefaultVolume(Id(1)), Sound::kUnsetVolume) << "still loading";
    sdk::iop::TheResourceServer().HoldDeliveries(false);
    Preload({1});
    EXPECT_NEAR(g_Sounddb.Sound_GetDefaultVolume(Id(1)), 0.3f, 1e-6f);
    EXPECT_EQ(g_Sounddb.Sound_GetDefaultVolume(Id(99)), Sound::kUnsetVolume) << "no such unit";
}

TEST_F(SoundDataBaseTest, ASaveBringsBackTheLoopingSoundsAndTheCategories) {
    Write({{1, Desc("wind", 10.0, eSoundCatAmbient, true)},
           {2, Desc("clank", 1.0)},
           {3, Desc("late", 4.0, 1, true)}});
    Preload({1, 2});
    const int wind = g_Sounddb.Play(Id(1), VECTOR3D(100, 0, 0), 0, 0.0f);
    const int clank = g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    g_Sounddb.PSound_SetVolume(wind, 0.75f);
    const int late = g_Sounddb.Play(Id(3), VECTOR3D(), Sound::kPlay2D, 0.0f);  // still loading
    ASSERT_NE(late, 0);
    const uint32_t last = g_Sounddb.GetLastHandle();

    DataResource w(eDataResourceWrite, 0, 4096, false);
    EXPECT_EQ(g_Sounddb.SaveSounds(&w), 0);
    const unsigned int size = w.BytesWritten();
    std::vector<unsigned char> bytes(w.Lock(), w.Lock() + size);
    w.Unlock();
    g_Sounddb.StopAll(true);
    ASSERT_EQ(g_Sounddb.NumPlayingSounds(), 0);

    DataResource r(eDataResourceRead, 0, bytes.data(), size, false);
    EXPECT_EQ(g_Sounddb.RestoreSavedSounds(&r), 0);
    EXPECT_EQ(g_Sounddb.NumPlayingSounds(), 2);
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(wind));
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(late));
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(clank)) << "a one-shot sound is not saved";
    EXPECT_FLOAT_EQ(g_Sounddb.PSound_GetVolume(wind), 0.75f);
    EXPECT_EQ(SoundOf(wind)->GetPosition(), VECTOR3D(100, 0, 0));
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatAmbient).list.Count(), 1);
    EXPECT_EQ(g_Sounddb.GetLastHandle(), last);
    EXPECT_EQ(static_cast<uint32_t>(g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f)), last + 1);
    Frames(3);
    EXPECT_TRUE(VoicedOf(wind)->Hardware_IsPlaying()) << "a 3-D sound starts at its audibility check";
    EXPECT_TRUE(g_Sounddb.PSound_IsLoaded(late));
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatAmbient).list.Count(), 2);
}

TEST_F(SoundDataBaseTest, ARestoredCategoryDropsEntriesWhoseSoundDidNotComeBack) {
    DataResource w(eDataResourceWrite, 0, 1024, false);
    w.Write(1.0f);
    w.Write(0x80000010u);
    w.Write(0);  // no sounds
    for (int c = -1; c < kNumSoundCats; ++c) {
        w.Write(0xFFFFFFFFu);
        w.Write(2.0f);
        w.Write(2.0f);
        w.Write(c == eSoundCatMusic ? 1 : 0);
        if (c == eSoundCatMusic) {
            w.Write(0x80000005u);
            w.Write(5);
            w.Write(1.0f);
        }
    }
    // The stand-in's own record comes first.
    DataResource s(eDataResourceWrite, 0, 1024, false);
    g_pSoundSystem->Save(&s);
    std::vector<unsigned char> bytes(s.Lock(), s.Lock() + s.BytesWritten());
    bytes.insert(bytes.end(), w.Lock(), w.Lock() + w.BytesWritten());
    DataResource r(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(g_Sounddb.RestoreSavedSounds(&r), 0);
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMusic).list.Count(), 0);
    EXPECT_FALSE(g_Sounddb.IsTopSoundLooping(eSoundCatMusic));
    g_Sounddb.ProtectFromFadeout(eSoundCatMusic);
    g_Sounddb.StopAllSounds(eSoundCatMusic, 1.0f);
    EXPECT_EQ(g_Sounddb.Update(), 0);
}

// Whether a run has sound (a text console has none) does not change the record: a save made with
// sound off loads with sound on and the other way round, and what follows is read where it was
// written. A category whose count is more than the stream holds is read as empty at once.
TEST_F(SoundDataBaseTest, TheRecordHasOneFormWithOrWithoutASoundSystem) {
    for (const bool soundAtSave : {false, true}) {
        g_Sounddb.Reset();
        if (soundAtSave) {
            ASSERT_EQ(g_Sounddb.Initialize(false), 0);
        }
        DataResource w(eDataResourceWrite, 0, 4096, false);
        EXPECT_EQ(g_Sounddb.SaveSounds(&w), 0);
        w.Write(0x5EEDu);
        std::vector<unsigned char> bytes(w.Lock(), w.Lock() + w.BytesWritten());
        w.Unlock();
        g_Sounddb.Reset();
        if (!soundAtSave) {
            ASSERT_EQ(g_Sounddb.Initialize(false), 0);
        }
        DataResource r(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        EXPECT_EQ(g_Sounddb.RestoreSavedSounds(&r), 0) << soundAtSave;
        unsigned int after = 0;
        EXPECT_EQ(r.Read(&after), 0) << soundAtSave;
        EXPECT_EQ(after, 0x5EEDu) << soundAtSave;
    }

    DataResource w(eDataResourceWrite, 0, 1024, false);
    SoundSystem::SaveNone(&w);  // the run has no sound system now
    w.Write(1.0f);
    w.Write(0x80000010u);
    w.Write(0);
    w.Write(0xFFFFFFFFu);
    w.Write(2.0f);
    w.Write(2.0f);
    w.Write(0x7FFFFFFF);  // the master record's count, with nothing after it
    std::vector<unsigned char> bytes(w.Lock(), w.Lock() + w.BytesWritten());
    w.Unlock();
    DataResource r(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(g_Sounddb.RestoreSavedSounds(&r), 0);
    EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMaster).list.Count(), 0);
}

}  // namespace sounddatabasetest_cpp
}  // namespace
