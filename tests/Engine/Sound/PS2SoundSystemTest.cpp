// The console layer's stand-in as the sound database drives it: the command batch, voice hand-out
// and stealing, pitch and play-position registers.
#include "Engine/Sound/SoundTestSupport.h"

namespace {
namespace ps2soundsystemtest_cpp {

using namespace soundtest;

class PS2SoundSystemTest : public SoundFixture {};

TEST_F(PS2SoundSystemTest, TheBatchMergesSwitchesAndSendsWhenFull) {
    SoundSystemPS2& sys = *System();
    sys.CommitSettings();
    sys.ClearRecorded();
    sys.SdSetSwitch(3, SoundSystemPS2::kKeyOn);
    sys.SdSetSwitch(5, SoundSystemPS2::kKeyOn);
    sys.SdSetSwitch(27, SoundSystemPS2::kKeyOn);
    sys.CommitSettings();
    ASSERT_EQ(sys.Recorded().Count(), 2);
    EXPECT_EQ(sys.Recorded()[0].reg, 0x1500u);
    EXPECT_EQ(sys.Recorded()[0].value, 0x28u) << "voices 3 and 5 of core 0 in one command";
    EXPECT_EQ(sys.Recorded()[1].reg, 0x1501u);
    EXPECT_EQ(sys.Recorded()[1].value, 0x8u);

    const int commits = sys.NumCommits();
    for (int i = 0; i < 128; ++i)
        sys.SdSetParam(i % 48, SoundSystemPS2::kPitch, static_cast<unsigned int>(i));
    EXPECT_EQ(sys.NumCommits(), commits);
    sys.SdSetParam(0, SoundSystemPS2::kPitch, 999);
    EXPECT_EQ(sys.NumCommits(), commits + 1) << "the 129th command sends the first 128";
    EXPECT_EQ(sys.Recorded().Count(), 2 + 128);
    EXPECT_EQ(sys.Recorded().Last().reg, SoundSystemPS2::kPitch | (7u << 1) | 1u)
        << "voice 31: core 1, voice 7";

    sys.ClearRecorded();
    sys.SetVolume(1.5f);
    sys.SetVolume(-0.1f);
    EXPECT_EQ(sys.Recorded().Count(), 0);
    sys.SetVolume(1.0f);
    ASSERT_EQ(sys.Recorded().Count(), 3);  // with the pitch left in the batch
    EXPECT_EQ(sys.Recorded()[1].reg, SoundSystemPS2::kMasterLeft | 1u);
    EXPECT_EQ(sys.Recorded()[1].value, 16383u);
    EXPECT_FLOAT_EQ(sys.GetVolume(), 1.0f);
}

TEST_F(PS2SoundSystemTest, VoicesAlternateCoresAndTheLowestPriorityIsStolen) {
    std::map<uint16_t, tools::SoundDesc> sounds = {{1, Desc("loop", 10.0, 0, true, 5)},
                                                   {2, Desc("low", 10.0, 0, true, 4)},
                                                   {3, Desc("high", 10.0, 0, true, 9)}};
    Write(sounds);
    Preload({1, 2, 3});
    std::vector<int> handles;
    for (int i = 0; i < 48; ++i) handles.push_back(g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f));
    const int expected[] = {47, 23, 46, 22};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(VoicedOf(handles[static_cast<size_t>(i)])->GetSpuVoice(0), expected[i]);
    EXPECT_EQ(System()->NumFreeVoices(), 0);

    const int low = g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f);
    EXPECT_FALSE(VoicedOf(low)->Hardware_IsPlaying()) << "lower than every playing sound: no voice";
    Frame();
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(low));

    const int same = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    EXPECT_TRUE(VoicedOf(same)->Hardware_IsPlaying()) << "equal priority steals";
    EXPECT_EQ(VoicedOf(same)->GetSpuVoice(0), 0) << "from the lowest-numbered voice";
    int silent = 0;
    for (int h : handles) silent += VoicedOf(h)->Hardware_IsPlaying() ? 0 : 1;
    EXPECT_EQ(silent, 1);
}

TEST_F(PS2SoundSystemTest, PitchAndPlayPositionRegisters) {
    tools::SoundDesc fast = Desc("fast", 1.0, 0, true), full = Desc("full", 1.0, 0, true);
    fast.samplesPerSecond = 44100;
    fast.samples = {Tone(1.0, 440.0, 44100)};
    full.samplesPerSecond = 48000;
    full.samples = {Tone(1.0, 440.0, 48000)};
    Write({{1, fast}, {2, full}, {3, Desc("beep", 2.0, 0, true)}});
    Preload({1, 2, 3});
    const int a = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    const int b = g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f);
    EXPECT_EQ(LastParam(*System(), VoicedOf(a)->GetSpuVoice(0), SoundSystemPS2::kPitch), 3763);
    EXPECT_EQ(LastParam(*System(), VoicedOf(b)->GetSpuVoice(0), SoundSystemPS2::kPitch), 4096);

    const int c = g_Sounddb.Play(Id(3), VECTOR3D(), Sound::kPlay2D, 0.0f);
    SoundPS2* s = VoicedOf(c);
    System()->ClearRecorded();
    const float p = s->GetLength() * 0.4f;
    g_Sounddb.PSound_SetPlayPosition(c, p);
    Frame();
    const auto* buffer = static_cast<const SoundBufferPS2*>(s->GetBuffer());
    const uint32_t middle =
        static_cast<uint32_t>(static_cast<float>(buffer->GetBufferSize()) * p / s->GetLength()) & ~15u;
    EXPECT_EQ(middle % 16u, 0u);
    const auto& r = System()->Recorded();
    bool moved = false;
    for (const SoundCommand& k : r)
        moved = moved || (k.kind == SoundCommand::kAddress && k.value == buffer->GetSpuAddress(0) + middle);
    EXPECT_TRUE(moved) << "the voice starts at the block at or below the position";
    EXPECT_NEAR(s->GetVirtualStartTime(), g_Sounddb.GetSoundTimer() - p, 1e-3f);
}

}  // namespace ps2soundsystemtest_cpp
}  // namespace
