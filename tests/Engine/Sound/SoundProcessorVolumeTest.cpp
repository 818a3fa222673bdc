// Volume through the sound processor: ten minutes of game time mixed as it plays, with all 48
// voices busy and sounds stealing them, a stream running throughout, and the chip's voices, the
// layer's voice table and the voice-address mirror agreeing all along.
#include <cstdlib>
#include <map>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Spu2/Spu2.h"
#include "Engine/Sound/SoundTestSupport.h"

namespace {
namespace soundprocessorvolumetest_cpp {

// Under a sanitizer (ten times slower or more) the same run is two minutes long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kMinutes = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kMinutes = 2;
#else
constexpr int kMinutes = 10;
#endif
#else
constexpr int kMinutes = 10;
#endif

using namespace soundtest;
namespace spu2 = sdk::spu2;

class SoundProcessorVolumeTest : public SoundFixture {
protected:
    void TearDown() override {
        spu2::StopMixer();
        SoundFixture::TearDown();
    }
};

TEST_F(SoundProcessorVolumeTest, TenMinutesWithEveryVoiceBusyAndStealing) {
    std::map<uint16_t, tools::SoundDesc> sounds;
    for (uint16_t u = 1; u <= 8; ++u) {
        sounds[u] = Desc("shot", 0.3 + 0.2 * u, eSoundCatEffect, false, u % 5 + 3, 20.0f);
        sounds[u].samples = {Tone(0.3 + 0.2 * u, 200.0 + 50.0 * u)};
    }
    sounds[20] = Desc("hum", 1.5, eSoundCatAmbient, true, 6, 20.0f);
    // A looping stream over its ring, at 44.1 kHz.
    tools::SoundDesc river = Desc("river", 9.0, eSoundCatAmbient, true, 9, 20.0f);
    river.samplesPerSecond = 44100;
    river.samples = {Tone(9.0, 97.0, 44100)};
    sounds[30] = river;
    Write(sounds);
    Preload({1, 2, 3, 4, 5, 6, 7, 8, 20, 30});
    System()->RecordCommands(false);
    spu2::StartMixer(spu2::Pace::kManual);

    std::srand(11);
    const int stream = g_Sounddb.Play(Id(30), VECTOR3D(), Sound::kPlay2D, 0.0f);
    ASSERT_TRUE(VoicedOf(stream)->Hardware_IsPlaying());
    for (int i = 0; i < 10; ++i) g_Sounddb.Play(Id(20), VECTOR3D(float(i * 300), 0.0f, 0.0f), 0, 0.0f);
    // Ten minutes of 100 ms frames; each frame's sound is mixed before the next.
    const int frames = kMinutes * 60 * 10;
    int fullFrames = 0, stolen = 0;
    for (int f = 0; f < frames; ++f) {
        for (int k = 0; k < 5; ++k) {
            const uint16_t unit = static_cast<uint16_t>(1 + std::rand() % 8);
            const int h = g_Sounddb.Play(Id(unit), VECTOR3D(float(std::rand() % 8000 - 4000), 0.0f, 0.0f),
                                         std::rand() % 3 == 0 ? Sound::kPlay2D : 0u, 0.0f);
            ASSERT_NE(h, 0);
        }
        const int freeBefore = System()->NumFreeVoices();
        ASSERT_TRUE(spu2::Advance(4800));
        Frame(100);
        ASSERT_TRUE(sdk::iop::WaitUntilIdle());
        if (freeBefore == 0) ++fullFrames;
        if (f % 50 == 0) {
            // Every owned voice is keyed on somewhere in sound memory, every free one parked or idle.
            for (int v = 0; v < SoundSystemPS2::kNumVoices; ++v) {
                const uint32_t a = SoundSystemPS2::GetSPURegister(0, v);
                ASSERT_LT(a, spu2::kMemoryBytes) << v;
                ASSERT_EQ(a % 16, 0u) << v;
                if (!System()->GetVoiceOwner(v) && a != 0) {
                    ASSERT_GE(a, SoundSystemPS2::kSilentBlock) << "frame " << f << " voice " << v;
                }
            }
        }
        if (!g_Sounddb.PSound_IsPlaying(stream)) ++stolen;
    }
    EXPECT_GT(fullFrames, frames / 2) << "all 48 voices busy most of the time";
    EXPECT_EQ(stolen, 0) << "the stream's high priority keeps its voice";
    EXPECT_EQ(spu2::FramesRendered(), uint64_t(frames) * 4800u);
    g_Sounddb.StopAll(true);
    EXPECT_EQ(System()->NumFreeVoices(), 48);
    g_Sounddb.FlushAll(true);
    EXPECT_EQ(System()->FreeSpuBytes(), SoundSystemPS2::kHeapSize);
}

}  // namespace soundprocessorvolumetest_cpp
}  // namespace
