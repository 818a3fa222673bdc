// Streams heard through the sound processor: a stereo sound longer than three turns of its ring
// plays sample for sample as its source decodes, while refills follow the voice's address.
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Spu2/Spu2.h"
#include "Engine/Sound/SoundTestSupport.h"

namespace {
namespace soundstreamtest_cpp {

using namespace soundtest;
namespace spu2 = sdk::spu2;

// A voice's sample as the chip mixes it at full envelope through one core's master volume, then
// core 1's (core 0's output passes through core 1).
int Mixed(int sample, int voiceGain, int core, int master0, int master1) {
    auto clamp = [](int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); };
    const int voice = (((sample * 0x7FFF) >> 15) * voiceGain) >> 15;
    const int core1In = core == 0 ? (clamp(voice) * master0) >> 15 : voice;
    return clamp((clamp(core1In) * master1) >> 15);
}

int Gain(unsigned int reg) { return static_cast<int16_t>(static_cast<uint16_t>(reg << 1)); }

class SoundStreamTest : public SoundFixture {
protected:
    void TearDown() override {
        spu2::StopMixer();
        SoundFixture::TearDown();
    }

    // Unit 1: a stereo music sound of the two channels, long enough to stream.
    // The channels are moved in: the tests keep only what they decode of them.
    void WriteStereo(const char* name, std::vector<int16_t> left, std::vector<int16_t> right, bool looping) {
        tools::SoundDesc d;
        d.name = name;
        d.channels = 2;
        d.samplesPerSecond = 48000;
        d.category = eSoundCatMusic;
        d.dropOffMax = 100.0f;
        d.looping = looping;
        d.samples.push_back(std::move(left));
        d.samples.push_back(std::move(right));
        // Moved, not copied again: a long stereo sound's copies are megabytes.
        std::map<uint16_t, tools::SoundDesc> sounds;
        sounds.emplace(1, std::move(d));
        Write(sounds);
        SoundBuffer* b = Loaded(1);
        ASSERT_TRUE(b && b->IsValid());
        ASSERT_TRUE(b->IsStreaming());
        EXPECT_EQ(b->IsLooping(), looping);
        m_iStreamBytes = b->GetTotalSize();
        b->Release(0);
    }

    // Plays unit 1 after 800 frames of silence on a mixer run by hand, and takes the voices' gains:
    // the first channel on the left only, the second on the right.
    void Play() {
        spu2::StartMixer(spu2::Pace::kManual);
        spu2::CaptureOutput(true);
        ASSERT_TRUE(spu2::Advance(800));
        const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
        ASSERT_TRUE(VoicedOf(h)->Hardware_IsPlaying());
        ASSERT_TRUE(sdk::iop::WaitUntilIdle());
        EXPECT_EQ(spu2::TakeCaptured().size() / 2, 800u);
        m_iLeft = VoicedOf(h)->GetSpuVoice(0);
        m_iRight = VoicedOf(h)->GetSpuVoice(1);
        SoundSystemPS2& sys = *System();
        m_iGainLeft = Gain(sys.SdGetParam(m_iLeft, SoundSystemPS2::kVolumeLeft));
        m_iGainRight = Gain(sys.SdGetParam(m_iRight, SoundSystemPS2::kVolumeRight));
        EXPECT_EQ(sys.SdGetParam(m_iLeft, SoundSystemPS2::kVolumeRight), 0u);
        EXPECT_EQ(sys.SdGetParam(m_iRight, SoundSystemPS2::kVolumeLeft), 0u);
        m_iMaster0 = Gain(sys.SdGetParam(0, SoundSystemPS2::kMasterLeft));
        m_iMaster1 = Gain(sys.SdGetParam(24, SoundSystemPS2::kMasterLeft));
    }

    // At least `frames` more at the pace of the game's frames (800 a frame): refills are asked for
    // as the voices move on, and each is served before the next frame.
    void Listen(size_t frames) {
        {
            sdk::HostMemoryScope host;  // what the test heard is no console memory
            m_Heard.reserve((frames + 800) * 2);
        }
        for (size_t mixed = 0; mixed < frames; mixed += 800) {
            ASSERT_TRUE(spu2::Advance(800));
            const std::vector<int16_t> piece = spu2::TakeCaptured();
            m_Heard.insert(m_Heard.end(), piece.begin(), piece.end());
            Frame(16);
            ASSERT_TRUE(sdk::iop::WaitUntilIdle());
            ASSERT_TRUE(datatest::SpinUntil([] { return SoundDataBase::NumPendingStreams() == 0; }));
        }
    }

    // How many of the first `frames` heard are not the sources as mixed, one sample late, from
    // sample 420 on (past the attack's rise to the full envelope); the first such in `first`.
    size_t Wrong(const std::vector<int16_t>& left, const std::vector<int16_t>& right, size_t frames,
                 size_t* first) const {
        size_t wrong = 0;
        for (size_t i = 420; i < frames; ++i) {
            const int wantL = Mixed(left[i], m_iGainLeft, m_iLeft / 24, m_iMaster0, m_iMaster1);
            const int wantR = Mixed(right[i], m_iGainRight, m_iRight / 24, m_iMaster0, m_iMaster1);
            if (m_Heard[(i + 1) * 2] != wantL || m_Heard[(i + 1) * 2 + 1] != wantR) {
                if (wrong++ == 0) *first = i;
            }
        }
        return wrong;
    }

    unsigned int m_iStreamBytes = 0;
    int m_iLeft = 0, m_iRight = 0, m_iGainLeft = 0, m_iGainRight = 0, m_iMaster0 = 0, m_iMaster1 = 0;
    std::vector<int16_t> m_Heard;
};

TEST_F(SoundStreamTest, AStereoStreamOverThreeRingTurnsPlaysItsSourceSampleForSample) {
    // 20 s at 48 kHz: 548,576 bytes a channel, over three turns of the 163,840-byte ring.
    const size_t frames = 20 * 48000;
    // The sources and what the test compares against them are the test's own, on the host's heap;
    // the console's heap holds what the console holds, the stream's units and rings.
    std::optional<sdk::HostMemoryScope> host(std::in_place);
    std::vector<int16_t> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        left[i] = static_cast<int16_t>(9000.0 * std::sin(6.283185307179586 * 220.0 * t) *
                                       (1.0 + 0.3 * std::sin(t)));
        right[i] = static_cast<int16_t>(7000.0 * std::sin(6.283185307179586 * 331.0 * t + 1.0));
    }
    const std::vector<int16_t> sourceL = tools::DecodeAdpcm(tools::EncodeAdpcm(left));
    const std::vector<int16_t> sourceR = tools::DecodeAdpcm(tools::EncodeAdpcm(right));
    host.reset();
    WriteStereo("long", std::move(left), std::move(right), false);
    ASSERT_GT(m_iStreamBytes, 3u * 163840u);
    Play();
    Listen(frames + 4800);
    ASSERT_FALSE(HasFatalFailure());
    size_t first = 0;
    EXPECT_EQ(Wrong(sourceL, sourceR, frames, &first), 0u)
        << "first at sample " << first << " (ring turn " << first * 16 / 28 / 163840 << ")";
    // Then the stream's end stops the voice.
    const size_t blocks = (frames + 27) / 28;  // the last one padded with silence
    for (size_t i = blocks * 28 + 2; i < frames + 4800; ++i) ASSERT_EQ(m_Heard[i * 2], 0) << i;
}

// A looping stereo stream whose end falls inside a half of its ring (2.95 halves long, like the
// demo's tune): the ring's halves hold the end and the loop's start together, and two and a half
// passes play sample for sample, the loop without a seam.
TEST_F(SoundStreamTest, ALoopingStreamWrapsInsideARingHalfWithoutASeam) {
    const size_t length = 423360;  // 15,120 blocks: 241,920 bytes a channel
    std::optional<sdk::HostMemoryScope> host(std::in_place);
    std::vector<int16_t> left(length), right(length);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        left[i] = static_cast<int16_t>(8000.0 * std::sin(6.283185307179586 * 250.0 * t) *
                                       (1.0 + 0.5 * std::sin(t)));
        right[i] = static_cast<int16_t>(6000.0 * std::sin(6.283185307179586 * 375.0 * t + 0.5 * t));
    }
    // The decoder's history runs on over the loop: the passes decoded one after the other.
    auto passes = [](const std::vector<int16_t>& samples) {
        const std::vector<uint8_t> once = tools::EncodeAdpcm(samples, 0);
        std::vector<uint8_t> thrice;
        for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
        return tools::DecodeAdpcm(thrice);
    };
    const std::vector<int16_t> sourceL = passes(left), sourceR = passes(right);
    host.reset();
    WriteStereo("tune", std::move(left), std::move(right), true);
    ASSERT_EQ(sourceL.size(), 3 * length);
    Play();
    const size_t frames = length * 5 / 2;
    Listen(frames + 800);
    ASSERT_FALSE(HasFatalFailure());
    size_t first = 0;
    EXPECT_EQ(Wrong(sourceL, sourceR, frames, &first), 0u)
        << "first at sample " << first << " (pass " << first / length << ", ring half "
        << (first % length) * 16 / 28 / 81920 << ")";
}

}  // namespace soundstreamtest_cpp
}  // namespace
