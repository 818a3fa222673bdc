// Volume: 200 plays a second for 60 s of game time over the 48 voices, with 3-D sounds coming in
// and out of hearing, voices stolen, music changes, and a save and restore of the playing sounds
// halfway.
#include <cstdlib>
#include <set>

#include "Engine/Sound/SoundTestSupport.h"
#include "Shared/DataResource.h"

namespace {
namespace soundvolumetest_cpp {

using namespace soundtest;

class SoundVolumeTest : public SoundFixture {};

// Every sound is found by its handle, and the voices the sounds hold are the voices in use.
void CheckConsistent(int frame) {
    int voiced = 0;
    for (int i = 0; i < g_Sounddb.NumPlayingSounds(); ++i) {
        Sound* s = g_Sounddb.GetPlayingSound(i);
        ASSERT_EQ(g_Sounddb.GetSound(s->GetID()), s) << "frame " << frame;
        auto* p = static_cast<SoundPS2*>(s);
        for (int c = 0; c < 2; ++c)
            if (p->GetSpuVoice(c) != -1) {
                ++voiced;
                ASSERT_EQ(static_cast<SoundSystemPS2*>(g_pSoundSystem)->GetVoiceOwner(p->GetSpuVoice(c)), p);
            }
    }
    ASSERT_EQ(voiced, 48 - static_cast<SoundSystemPS2*>(g_pSoundSystem)->NumFreeVoices())
        << "frame " << frame;
}

TEST_F(SoundVolumeTest, TwoHundredPlaysASecondForAMinute) {
    std::map<uint16_t, tools::SoundDesc> sounds;
    for (uint16_t u = 1; u <= 8; ++u)
        sounds[u] = Desc("shot", 0.1 + 0.15 * u, eSoundCatEffect, false, u % 6 + 2, 6.0f);
    sounds[20] = Desc("hum", 3.0, eSoundCatAmbient, true, 6, 10.0f);
    sounds[30] = Desc("tune a", 2.0, eSoundCatMusic, true, 5);
    sounds[31] = Desc("tune b", 2.0, eSoundCatMusic, true, 5);
    Write(sounds);
    Preload({1, 2, 3, 4, 5, 6, 7, 8, 20, 30, 31});
    System()->RecordCommands(false);
    const unsigned int freeMemory = System()->FreeSpuBytes();

    std::srand(7);
    auto randomPoint = [] {
        return VECTOR3D(static_cast<float>(std::rand() % 40000 - 20000), 0.0f,
                        static_cast<float>(std::rand() % 40000 - 20000));
    };
    std::vector<int> ambients;
    for (int i = 0; i < 20; ++i) ambients.push_back(g_Sounddb.Play(Id(20), randomPoint(), 0, 0.0f));
    const int frames = 60 * 30;
    double owed = 0.0;
    uint32_t lastHandle = g_Sounddb.GetLastHandle();
    int plays = 0, most = 0;
    for (int f = 0; f < frames; ++f) {
        owed += 200.0 / 30.0;
        while (owed >= 1.0) {
            owed -= 1.0;
            const uint16_t unit = static_cast<uint16_t>(1 + std::rand() % 8);
            const unsigned int flags = std::rand() % 4 == 0 ? Sound::kPlay2D : 0u;
            const int h = g_Sounddb.Play(Id(unit), randomPoint(), flags, 0.0f);
            ASSERT_NE(h, 0);
            ASSERT_GT(static_cast<uint32_t>(h), lastHandle) << "handles only rise";
            lastHandle = static_cast<uint32_t>(h);
            ++plays;
        }
        if (f % 150 == 0) g_Sounddb.Play(Id(30 + (f / 150) % 2), VECTOR3D(), Sound::kPlay2D, 0.0f);
        MoveEar(VECTOR3D(static_cast<float>(f * 10 % 20000 - 10000), 0, 0));
        Frame(33);
        most = std::max(most, g_Sounddb.NumPlayingSounds());
        if (f % 30 == 0) {
            ASSERT_NO_FATAL_FAILURE(CheckConsistent(f));
        }

        if (f == frames / 2) {
            // A save and a restore of what plays: the looping sounds come back, the rest does not.
            int looping = 0;
            for (int i = 0; i < g_Sounddb.NumPlayingSounds(); ++i)
                looping += g_Sounddb.GetPlayingSound(i)->IsLooping();
            const uint32_t handleBefore = g_Sounddb.GetLastHandle();
            DataResource w(eDataResourceWrite, 0, 1 << 20, false);
            ASSERT_EQ(g_Sounddb.SaveSounds(&w), 0);
            std::vector<unsigned char> bytes(w.Lock(), w.Lock() + w.BytesWritten());
            g_Sounddb.StopAll(true);
            DataResource r(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()),
                           false);
            ASSERT_EQ(g_Sounddb.RestoreSavedSounds(&r), 0);
            EXPECT_EQ(g_Sounddb.NumPlayingSounds(), looping);
            for (int h : ambients) EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(h));
            EXPECT_EQ(g_Sounddb.GetLastHandle(), handleBefore) << "handles go on from where they were";
        }
    }
    EXPECT_EQ(plays, 12000);
    EXPECT_LT(most, 600) << "one-shots end after their length";
    EXPECT_LE(g_Sounddb.GetCatProperties(eSoundCatMusic).list.Count(), 2) << "one music at a time";
    EXPECT_GT(System()->NumCommits(), frames / 2);
    g_Sounddb.StopAll(true);
    EXPECT_EQ(System()->NumFreeVoices(), 48);
    g_Sounddb.FlushAll(true);
    EXPECT_EQ(System()->FreeSpuBytes(), SoundSystemPS2::kHeapSize) << "every block back after the flush";
    EXPECT_GE(System()->FreeSpuBytes(), freeMemory);
}

}  // namespace soundvolumetest_cpp
}  // namespace
