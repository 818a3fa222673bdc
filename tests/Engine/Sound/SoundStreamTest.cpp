// Streams heard through the sound processor: a stereo sound longer than three turns of its ring
// plays sample for sample as its source decodes, while refills follow the voice's address.
#include <cmath>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Spu2/Spu2.h"
#include "Engine/Sound/SoundTestSupport.h"

namespace {

using namespace soundtest;
namespace spu2 = sdk::spu2;

class SoundStreamTest : public SoundFixture {
protected:
    void TearDown() override {
        spu2::StopMixer();
        SoundFixture::TearDown();
    }
};

// A voice's sample as the chip mixes it at full envelope through one core's master volume, then
// core 1's (core 0's output passes through core 1).
int Mixed(int sample, int voiceGain, int core, int master0, int master1) {
    auto clamp = [](int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); };
    const int voice = (((sample * 0x7FFF) >> 15) * voiceGain) >> 15;
    const int core1In = core == 0 ? (clamp(voice) * master0) >> 15 : voice;
    return clamp((clamp(core1In) * master1) >> 15);
}

int Gain(unsigned int reg) { return static_cast<int16_t>(static_cast<uint16_t>(reg << 1)); }

TEST_F(SoundStreamTest, AStereoStreamOverThreeRingTurnsPlaysItsSourceSampleForSample) {
    // 20 s at 48 kHz: 548,576 bytes a channel, over three turns of the 163,840-byte ring.
    const size_t frames = 20 * 48000;
    tools::SoundDesc d;
    d.name = "long";
    d.channels = 2;
    d.samplesPerSecond = 48000;
    d.category = eSoundCatMusic;
    d.dropOffMax = 100.0f;
    std::vector<int16_t> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        left[i] = static_cast<int16_t>(9000.0 * std::sin(6.283185307179586 * 220.0 * t) *
                                       (1.0 + 0.3 * std::sin(t)));
        right[i] = static_cast<int16_t>(7000.0 * std::sin(6.283185307179586 * 331.0 * t + 1.0));
    }
    d.samples = {left, right};
    Write({{1, d}});
    SoundBuffer* b = Loaded(1);
    ASSERT_TRUE(b && b->IsValid());
    ASSERT_TRUE(b->IsStreaming());
    ASSERT_GT(b->GetTotalSize(), 3u * 163840u);
    b->Release(0);
    const std::vector<int16_t> sourceL = tools::DecodeAdpcm(tools::EncodeAdpcm(left));
    const std::vector<int16_t> sourceR = tools::DecodeAdpcm(tools::EncodeAdpcm(right));

    spu2::StartMixer(spu2::Pace::kManual);
    spu2::CaptureOutput(true);
    ASSERT_TRUE(spu2::Advance(800));
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    ASSERT_TRUE(VoicedOf(h)->Hardware_IsPlaying());
    ASSERT_TRUE(sdk::iop::WaitUntilIdle());
    const size_t keyOn = spu2::TakeCaptured().size() / 2;
    EXPECT_EQ(keyOn, 800u);
    const int vl = VoicedOf(h)->GetSpuVoice(0), vr = VoicedOf(h)->GetSpuVoice(1);
    SoundSystemPS2& sys = *System();
    const int gainL = Gain(sys.SdGetParam(vl, SoundSystemPS2::kVolumeLeft));
    const int gainR = Gain(sys.SdGetParam(vr, SoundSystemPS2::kVolumeRight));
    EXPECT_EQ(sys.SdGetParam(vl, SoundSystemPS2::kVolumeRight), 0u) << "the first channel on the left only";
    EXPECT_EQ(sys.SdGetParam(vr, SoundSystemPS2::kVolumeLeft), 0u);
    const int master0 = Gain(sys.SdGetParam(0, SoundSystemPS2::kMasterLeft));
    const int master1 = Gain(sys.SdGetParam(24, SoundSystemPS2::kMasterLeft));

    // The game's frames at the pace of the sound: refills are asked for as the voice moves on.
    std::vector<int16_t> heard;
    heard.reserve((frames + 48000) * 2);
    for (size_t mixed = 0; mixed < frames + 4800; mixed += 800) {
        ASSERT_TRUE(spu2::Advance(800));
        const std::vector<int16_t> piece = spu2::TakeCaptured();
        heard.insert(heard.end(), piece.begin(), piece.end());
        Frame(16);
        ASSERT_TRUE(sdk::iop::WaitUntilIdle());
        ASSERT_TRUE(datatest::SpinUntil([] { return SoundDataBase::NumPendingStreams() == 0; }));
    }
    // One sample late, and the attack's first 410 samples rise to the full envelope.
    size_t wrong = 0, first = 0;
    for (size_t i = 420; i < frames; ++i) {
        const int wantL = Mixed(sourceL[i], gainL, vl / 24, master0, master1);
        const int wantR = Mixed(sourceR[i], gainR, vr / 24, master0, master1);
        if (heard[(i + 1) * 2] != wantL || heard[(i + 1) * 2 + 1] != wantR) {
            if (wrong++ == 0) first = i;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at sample " << first << " (ring turn " << first * 16 / 28 / 163840 << ")";
    // Then the stream's end stops the voice.
    const size_t blocks = (frames + 27) / 28;  // the last one padded with silence
    for (size_t i = blocks * 28 + 2; i < frames + 4800; ++i) ASSERT_EQ(heard[i * 2], 0) << i;
}

// A looping stereo stream whose end falls inside a half of its ring (2.95 halves long, like the
// demo's tune): the ring's halves hold the end and the loop's start together, and two and a half
// passes play sample for sample, the loop without a seam.
TEST_F(SoundStreamTest, ALoopingStreamWrapsInsideARingHalfWithoutASeam) {
    const size_t length = 423360;  // 15,120 blocks: 241,920 bytes a channel
    tools::SoundDesc d;
    d.name = "tune";
    d.channels = 2;
    d.samplesPerSecond = 48000;
    d.category = eSoundCatMusic;
    d.dropOffMax = 100.0f;
    d.looping = true;
    std::vector<int16_t> left(length), right(length);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        left[i] = static_cast<int16_t>(8000.0 * std::sin(6.283185307179586 * 250.0 * t) *
                                       (1.0 + 0.5 * std::sin(t)));
        right[i] = static_cast<int16_t>(6000.0 * std::sin(6.283185307179586 * 375.0 * t + 0.5 * t));
    }
    d.samples = {left, right};
    Write({{1, d}});
    SoundBuffer* b = Loaded(1);
    ASSERT_TRUE(b && b->IsValid());
    ASSERT_TRUE(b->IsStreaming());
    ASSERT_TRUE(b->IsLooping());
    b->Release(0);
    // The decoder's history runs on over the loop: the passes decoded one after the other.
    auto passes = [](const std::vector<int16_t>& samples) {
        const std::vector<uint8_t> once = tools::EncodeAdpcm(samples, 0);
        std::vector<uint8_t> thrice;
        for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
        return tools::DecodeAdpcm(thrice);
    };
    const std::vector<int16_t> sourceL = passes(left), sourceR = passes(right);
    ASSERT_EQ(sourceL.size(), 3 * length);

    spu2::StartMixer(spu2::Pace::kManual);
    spu2::CaptureOutput(true);
    ASSERT_TRUE(spu2::Advance(800));
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    ASSERT_TRUE(VoicedOf(h)->Hardware_IsPlaying());
    ASSERT_TRUE(sdk::iop::WaitUntilIdle());
    spu2::TakeCaptured();
    const int vl = VoicedOf(h)->GetSpuVoice(0), vr = VoicedOf(h)->GetSpuVoice(1);
    SoundSystemPS2& sys = *System();
    const int gainL = Gain(sys.SdGetParam(vl, SoundSystemPS2::kVolumeLeft));
    const int gainR = Gain(sys.SdGetParam(vr, SoundSystemPS2::kVolumeRight));
    const int master0 = Gain(sys.SdGetParam(0, SoundSystemPS2::kMasterLeft));
    const int master1 = Gain(sys.SdGetParam(24, SoundSystemPS2::kMasterLeft));

    const size_t frames = length * 5 / 2;
    std::vector<int16_t> heard;
    heard.reserve((frames + 1600) * 2);
    for (size_t mixed = 0; mixed < frames + 800; mixed += 800) {
        ASSERT_TRUE(spu2::Advance(800));
        const std::vector<int16_t> piece = spu2::TakeCaptured();
        heard.insert(heard.end(), piece.begin(), piece.end());
        Frame(16);
        ASSERT_TRUE(sdk::iop::WaitUntilIdle());
        ASSERT_TRUE(datatest::SpinUntil([] { return SoundDataBase::NumPendingStreams() == 0; }));
    }
    size_t wrong = 0, first = 0;
    for (size_t i = 420; i < frames; ++i) {
        const int wantL = Mixed(sourceL[i], gainL, vl / 24, master0, master1);
        const int wantR = Mixed(sourceR[i], gainR, vr / 24, master0, master1);
        if (heard[(i + 1) * 2] != wantL || heard[(i + 1) * 2 + 1] != wantR) {
            if (wrong++ == 0) first = i;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at sample " << first << " (pass " << first / length << ", ring half "
                         << (first % length) * 16 / 28 / 81920 << ")";
}

}  // namespace
