// The sound processor as a register script: blocks written to sound memory, voices set up and
// keyed, output rendered and read back sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ConsoleSdk/Iop/IopSoundServer.h"
#include "ConsoleSdk/Spu2/Spu2.h"

namespace {
namespace spu2test_cpp {

namespace spu2 = sdk::spu2;
namespace reg = sdk::spu2::reg;

uint16_t VoiceReg(uint16_t code, int voice) {
    return static_cast<uint16_t>(code | ((voice % 24) << 1) | (voice / 24));
}

// A block whose 28 samples are q << (12 - shift): filter 0, every nibble q.
std::vector<uint8_t> FlatBlock(int q, int shift, uint8_t flags) {
    std::vector<uint8_t> b(16, 0);
    b[0] = static_cast<uint8_t>(shift);
    b[1] = flags;
    const uint8_t n = static_cast<uint8_t>(q & 0xF);
    for (int i = 2; i < 16; ++i) b[i] = static_cast<uint8_t>(n | (n << 4));
    return b;
}

void WriteBlocks(uint32_t at, const std::vector<std::vector<uint8_t>>& blocks) {
    for (size_t i = 0; i < blocks.size(); ++i) spu2::WriteMemory(at + uint32_t(i * 16), blocks[i].data(), 16);
}

// Full volumes, the fastest attack, the envelope held, no release to speak of.
void SetUpVoice(int voice, uint32_t start, uint16_t pitch = 4096, uint16_t env1 = 0x000F,
                uint16_t env2 = 0x1FC0) {
    spu2::SetParam(VoiceReg(reg::kVolumeLeft, voice), 0x3FFF);
    spu2::SetParam(VoiceReg(reg::kVolumeRight, voice), 0x3FFF);
    spu2::SetParam(VoiceReg(reg::kPitch, voice), pitch);
    spu2::SetParam(VoiceReg(reg::kEnvelope1, voice), env1);
    spu2::SetParam(VoiceReg(reg::kEnvelope2, voice), env2);
    spu2::SetAddress(VoiceReg(reg::kStartAddress, voice), start);
}

void KeyOn(int voice) {
    spu2::SetSwitch(static_cast<uint16_t>(reg::kKeyOn | (voice / 24)), 1u << (voice % 24));
}
void KeyOff(int voice) {
    spu2::SetSwitch(static_cast<uint16_t>(reg::kKeyOff | (voice / 24)), 1u << (voice % 24));
}

std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    spu2::Render(out.data(), frames);
    return out;
}

class Spu2Test : public ::testing::Test {
protected:
    void SetUp() override {
        spu2::Reset();
        for (int core = 0; core < 2; ++core) {
            spu2::SetParam(static_cast<uint16_t>(reg::kMasterLeft | core), 0x3FFF);
            spu2::SetParam(static_cast<uint16_t>(reg::kMasterRight | core), 0x3FFF);
        }
    }
    void TearDown() override {
        spu2::UseBaselineMixing(false);
        spu2::Reset();
    }
};

TEST_F(Spu2Test, BlocksDecodeWithTheirFilterAndShift) {
    struct Case {
        uint8_t header;
        uint8_t nibbles;  // every byte of the block
        int s1, s2;
        int16_t first, second;
    };
    const Case cases[] = {
        {0x0C, 0x11, 0, 0, 1, 1},                  // shift 12: the nibble itself
        {0x00, 0x77, 0, 0, 28672, 28672},          // shift 0: 7 << 12
        {0x00, 0x88, 0, 0, -32768, -32768},        // -8 << 12
        {0x1C, 0x00, 6400, 0, 6000, 5625},         // filter 1: 60/64 of the last sample
        {0x2C, 0x00, 6400, 6400, 6300, 6120},      // filter 2: (115 - 52)/64 of a flat history
        {0x0C, 0xF1, 0, 0, 1, -1},                 // low nibble first
        {0x4C, 0x00, 32767, 32767, 31743, 29791},  // filter 4
    };
    for (const Case& c : cases) {
        uint8_t block[16];
        std::memset(block, c.nibbles, sizeof block);
        block[0] = c.header;
        block[1] = 0;
        int16_t out[28];
        int s1 = c.s1, s2 = c.s2;
        spu2::DecodeBlock(block, out, s1, s2);
        EXPECT_EQ(out[0], c.first) << std::hex << int(c.header) << " " << int(c.nibbles);
        EXPECT_EQ(out[1], c.second) << std::hex << int(c.header) << " " << int(c.nibbles);
        EXPECT_EQ(s1, out[27]);
        EXPECT_EQ(s2, out[26]);
    }
}

TEST_F(Spu2Test, AOneShotPlaysItsBlocksOnceThenFallsSilentWithItsEndFlag) {
    WriteBlocks(0x1000, {FlatBlock(2, 0, 0), FlatBlock(3, 0, 0), FlatBlock(4, 0, spu2::kLoopEnd)});
    spu2::SetAddress(VoiceReg(reg::kLoopAddress, 5), 0x5000);
    SetUpVoice(5, 0x1000);
    KeyOn(5);
    EXPECT_EQ(spu2::GetAddress(VoiceReg(reg::kCurrentAddress, 5)), 0x1000u);
    std::vector<int16_t> out = Render(100);
    // One sample late, an attack of three samples, then the blocks' values scaled by the volumes.
    EXPECT_EQ(out[0], 0);
    EXPECT_GT(out[10 * 2], 0);
    EXPECT_EQ(out[10 * 2], out[10 * 2 + 1]) << "both sides at full volume";
    const int16_t first = out[20 * 2], second = out[40 * 2], third = out[70 * 2];
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NEAR(second * 2.0 / 3.0, first, 3.0);
    for (size_t f = 86; f < 100; ++f) ASSERT_EQ(out[f * 2], 0) << "silent after its end, frame " << f;
    EXPECT_EQ(spu2::GetSwitch(reg::kEndFlags), 1u << 5);
    EXPECT_EQ(spu2::GetAddress(VoiceReg(reg::kCurrentAddress, 5)), 0x5000u) << "it went to its loop address";
    EXPECT_EQ(spu2::GetParam(VoiceReg(reg::kEnvelopeLevel, 5)), 0u);
    KeyOn(5);
    EXPECT_EQ(spu2::GetSwitch(reg::kEndFlags), 0u) << "key on clears the end flag";
}

TEST_F(Spu2Test, ALoopRepeatsFromItsLoopStartBlockAndPitchSetsTheSpeed) {
    WriteBlocks(0x2000, {FlatBlock(1, 12, 0), FlatBlock(5, 12, spu2::kLoopStart | spu2::kLoopRepeat),
                         FlatBlock(6, 12, spu2::kLoopEnd | spu2::kLoopRepeat)});
    struct Case {
        uint16_t pitch;
        size_t framesPerBlock;
    };
    for (const Case c : {Case{4096, 28}, Case{2048, 56}, Case{8192, 14}, Case{1024, 112}}) {
        SetUpVoice(30, 0x2000, c.pitch);
        KeyOn(30);
        std::vector<uint32_t> addresses;
        for (int i = 0; i < 9; ++i) {
            Render(c.framesPerBlock);
            addresses.push_back(spu2::GetAddress(VoiceReg(reg::kCurrentAddress, 30)));
        }
        const std::vector<uint32_t> want = {0x2010, 0x2020, 0x2010, 0x2020, 0x2010,
                                            0x2020, 0x2010, 0x2020, 0x2010};
        EXPECT_EQ(addresses, want) << "pitch " << c.pitch;
        EXPECT_EQ(spu2::GetAddress(VoiceReg(reg::kLoopAddress, 30)), 0x2010u);
        EXPECT_EQ(spu2::GetSwitch(static_cast<uint16_t>(reg::kEndFlags | 1)), 1u << 6);
        EXPECT_GT(spu2::GetParam(VoiceReg(reg::kEnvelopeLevel, 30)), 0x7000u) << "a loop never ends";
    }
}

TEST_F(Spu2Test, EnvelopesAttackDecayAndReleaseAtTheirRates) {
    WriteBlocks(0x3000, {FlatBlock(1, 12, spu2::kLoopStart | spu2::kLoopEnd | spu2::kLoopRepeat)});
    struct Case {
        uint16_t env1, env2;
        size_t frames;  // before reading
        bool keyOff;    // after the attack
        int low, high;  // the level read
    };
    const Case cases[] = {
        {0x1E0F, 0x1FDF, 200, false, 15900, 16100},  // the layer's envelope: linear attack, 80 a sample
        {0x1E0F, 0x1FDF, 420, false, 0x7FFF, 0x7FFF},
        {0x000F, 0x1FC0, 4, false, 0x7FFF, 0x7FFF},   // rate 0: three samples
        {0x0008, 0x1FC0, 400, false, 16000, 0x4800},  // fast decay to the sustain level (8 + 1) * 0x800
        {0x000F, 0x1FC0, 10, true, 0, 0},             // release rate 0: gone at once
        {0x000F, 0x1FC8, 10, true, 0x7FFF - 640, 0x7FFF - 640},  // release rate 32: 64 a sample
        {0x000F, 0x1FDF, 1000, true, 0x7FF0, 0x7FFF},            // release rate 124: hardly moves
    };
    for (const Case& c : cases) {
        SetUpVoice(1, 0x3000, 4096, c.env1, c.env2);
        KeyOn(1);
        if (c.keyOff) {
            Render(4);
            KeyOff(1);
        }
        Render(c.frames);
        const int level = static_cast<int>(spu2::GetParam(VoiceReg(reg::kEnvelopeLevel, 1)));
        EXPECT_GE(level, c.low) << std::hex << c.env1 << " " << c.env2;
        EXPECT_LE(level, c.high) << std::hex << c.env1 << " " << c.env2;
    }
}

TEST_F(Spu2Test, VolumesAndTheCoresMasterVolumesShapeTheTwoSides) {
    WriteBlocks(0x4000, {FlatBlock(4, 0, spu2::kLoopStart | spu2::kLoopEnd | spu2::kLoopRepeat)});
    SetUpVoice(2, 0x4000);
    SetUpVoice(26, 0x4000);
    spu2::SetParam(VoiceReg(reg::kVolumeRight, 2), 0);        // core 0's voice on the left only
    spu2::SetParam(VoiceReg(reg::kVolumeLeft, 26), 0);        // core 1's on the right only
    spu2::SetParam(VoiceReg(reg::kVolumeRight, 26), 0x1FFF);  // at half volume
    KeyOn(2);
    KeyOn(26);
    std::vector<int16_t> out = Render(50);
    const int left = out[40 * 2], right = out[40 * 2 + 1];
    EXPECT_GT(left, 0);
    EXPECT_NEAR(right, left / 2, 3);
    // Core 0's output passes through core 1: core 1's master scales both.
    spu2::SetParam(reg::kMasterLeft | 1, 0x1FFF);
    spu2::SetParam(reg::kMasterRight | 1, 0x1FFF);
    out = Render(50);
    EXPECT_NEAR(out[40 * 2], left / 2, 3);
    EXPECT_NEAR(out[40 * 2 + 1], right / 2, 3);
    spu2::SetParam(reg::kMasterLeft, 0);
    out = Render(50);
    EXPECT_EQ(out[40 * 2], 0) << "core 0 silenced";
    EXPECT_EQ(spu2::GetParam(reg::kCurrentMasterLeft | 1), 0x1FFFu);
}

// The chip as plainly as it can be written: every output frame visits every voice, a sample at a
// time. The mixer, which works a voice at a time over runs of frames, must give the same output,
// addresses, end flags and envelope levels.
class ReferenceChip {
public:
    struct Voice {
        uint16_t volumeLeft = 0, volumeRight = 0, pitch = 0, env1 = 0, env2 = 0;
        uint32_t start = 0, loop = 0, current = 0;
        int16_t samples[28] = {};
        uint8_t flags = 0;
        int position = 0, s1 = 0, s2 = 0, previous = 0, next = 0;
        uint32_t fraction = 0;
        int phase = 0;  // off, attack, decay, sustain, release
        int level = 0;
        uint32_t count = 0;
    };
    std::vector<uint8_t> memory = std::vector<uint8_t>(spu2::kMemoryBytes);
    Voice voices[48];
    uint32_t endFlags[2] = {0, 0};
    int master[2][2] = {};

    static int Clamp(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
    static int Gain(uint16_t r) { return (r & 0x8000) ? 0x7FFF : int16_t(uint16_t(r << 1)); }

    static void Decode(const uint8_t* b, int16_t out[28], int& s1, int& s2) {
        static const int filters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
        const int filter = std::min(4, b[0] >> 4), shift = std::min(12, b[0] & 0xF);
        for (int i = 0; i < 28; ++i) {
            int q = (b[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
            if (q >= 8) q -= 16;
            const int s = Clamp(q * (1 << (12 - shift)) +
                                ((s1 * filters[filter][0] + s2 * filters[filter][1] + 32) >> 6));
            out[i] = int16_t(s);
            s2 = s1;
            s1 = s;
        }
    }
    void Decode(Voice& v) {
        const uint8_t* b = memory.data() + v.current;
        v.flags = b[1];
        if (v.flags & spu2::kLoopStart) v.loop = v.current;
        Decode(b, v.samples, v.s1, v.s2);
        v.position = 0;
    }
    void KeyOn(int i) {
        Voice& v = voices[i];
        v.current = v.start;
        v.s1 = v.s2 = 0;
        Decode(v);
        v.previous = 0;
        v.next = v.samples[0];
        v.fraction = 0;
        v.phase = 1;
        v.level = 0;
        v.count = 0;
        endFlags[i / 24] &= ~(1u << (i % 24));
    }
    void KeyOff(int i) {
        if (voices[i].phase != 0) {
            voices[i].phase = 4;
            voices[i].count = 0;
        }
    }
    static void Step(Voice& v, int rate, bool exponential, bool decrease) {
        const int shift = rate >> 2;
        int step = decrease ? -8 + (rate & 3) : 7 - (rate & 3);
        uint32_t samples = 1;
        if (shift < 11)
            step *= 1 << (11 - shift);
        else
            samples = 1u << (shift - 11);
        if (exponential && !decrease && v.level > 0x6000) samples *= 4;
        if (exponential && decrease) step = step * v.level / 32768;
        if (++v.count < samples) return;
        v.count = 0;
        v.level = std::clamp(v.level + step, 0, 0x7FFF);
    }
    static void Envelope(Voice& v) {
        if (v.phase == 1) {
            Step(v, (v.env1 >> 8) & 0x7F, (v.env1 & 0x8000) != 0, false);
            if (v.level >= 0x7FFF) v.phase = 2, v.count = 0;
        } else if (v.phase == 2) {
            if (v.level <= std::min(0x7FFF, ((v.env1 & 0xF) + 1) * 0x800))
                v.phase = 3, v.count = 0;
            else
                Step(v, ((v.env1 >> 4) & 0xF) << 2, true, true);
        } else if (v.phase == 3) {
            Step(v, (v.env2 >> 6) & 0x7F, (v.env2 & 0x8000) != 0, (v.env2 & 0x4000) != 0);
        } else if (v.phase == 4) {
            Step(v, (v.env2 & 0x1F) << 2, (v.env2 & 0x20) != 0, true);
            if (v.level == 0) v.phase = 0;
        }
    }
    void Render(int16_t* out, size_t frames) {
        for (size_t f = 0; f < frames; ++f) {
            int sum[2][2] = {};
            for (int i = 0; i < 48; ++i) {
                Voice& v = voices[i];
                const int s = v.previous + (((v.next - v.previous) * int(v.fraction)) >> 12);
                Envelope(v);
                const int shaped = (s * v.level) >> 15;
                sum[i / 24][0] += (shaped * Gain(v.volumeLeft)) >> 15;
                sum[i / 24][1] += (shaped * Gain(v.volumeRight)) >> 15;
                v.fraction += std::min<uint32_t>(v.pitch, 0x3FFF);
                while (v.fraction >= 4096) {
                    v.fraction -= 4096;
                    if (++v.position == 28) {
                        if (v.flags & spu2::kLoopEnd) {
                            endFlags[i / 24] |= 1u << (i % 24);
                            v.current = v.loop;
                            if (!(v.flags & spu2::kLoopRepeat)) v.phase = 0, v.level = 0;
                        } else {
                            v.current = (v.current + 16) & (spu2::kMemoryBytes - 1);
                        }
                        Decode(v);
                    }
                    v.previous = v.next;
                    v.next = v.samples[v.position];
                }
            }
            for (int side = 0; side < 2; ++side) {
                const int core0 = (Clamp(sum[0][side]) * master[0][side]) >> 15;
                out[f * 2 + side] = int16_t(Clamp((Clamp(core0 + sum[1][side]) * master[1][side]) >> 15));
            }
        }
    }
};

TEST_F(Spu2Test, EveryBlockHeaderDecodesAsThePlainFormula) {
    // Every filter and shift byte (filters above 4 and shifts above 12 clamp), loud nibbles that
    // clip, and histories at both ends of the range.
    uint32_t seed = 777;
    for (int header = 0; header < 256; ++header) {
        for (int trial = 0; trial < 8; ++trial) {
            uint8_t block[16];
            for (uint8_t& byte : block) {
                seed = seed * 1664525u + 1013904223u;
                byte = uint8_t(seed >> 24);
            }
            block[0] = uint8_t(header);
            const int start1 = trial < 2 ? 32767 : trial < 4 ? -32768 : int(int16_t(seed >> 8));
            const int start2 = trial % 2 ? -32768 : int(int16_t(seed));
            int16_t ours[28], theirs[28];
            int s1 = start1, s2 = start2, r1 = start1, r2 = start2;
            spu2::DecodeBlock(block, ours, s1, s2);
            ReferenceChip::Decode(block, theirs, r1, r2);
            for (int i = 0; i < 28; ++i)
                ASSERT_EQ(ours[i], theirs[i]) << "header " << header << " sample " << i;
            EXPECT_EQ(s1, r1);
            EXPECT_EQ(s2, r2);
        }
    }
}

TEST_F(Spu2Test, TheMixerMatchesAPlainSampleBySampleChip) {
    // Both of the mixer's paths: the wide registers' (where the processor has them) and the plain
    // vector code's.
    // Each with master volumes of positive gains, and with -32768 (0x4000) on one core of each
    // side, whose product with a clamped -32768 only the last clamp brings back.
    for (const int run : {0, 1, 2, 3}) {
        const bool baseline = run >= 2, negative = run % 2 == 1;
        SCOPED_TRACE(std::string(baseline ? "plain vector path" : "the processor's widest path") +
                     (negative ? ", negative master gains" : ""));
        spu2::Reset();
        spu2::UseBaselineMixing(baseline);
        if (!baseline && !spu2::MixesWide()) continue;
        // Blocks of every filter and shift, loops and one-shots; voices of every pitch and envelope.
        ReferenceChip ref;
        uint32_t seed = 12345;
        auto random = [&seed](uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        const uint32_t base = 0x10000, blocks = 3000;
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t block[16];
            for (uint8_t& byte : block) byte = uint8_t(random(256));
            block[0] = uint8_t(random(6) << 4 | random(16));  // filter 5 and shifts above 12 clamp
            const uint32_t kind = random(40);
            block[1] = kind == 0   ? spu2::kLoopEnd
                       : kind == 1 ? (spu2::kLoopEnd | spu2::kLoopRepeat)
                       : kind < 4  ? spu2::kLoopStart
                                   : 0;
            spu2::WriteMemory(base + b * 16, block, 16);
            std::memcpy(ref.memory.data() + base + b * 16, block, 16);
        }
        for (int core = 0; core < 2; ++core) {
            uint16_t l = uint16_t(0x2000 + random(0x1FFF)), r = uint16_t(0x2000 + random(0x1FFF));
            if (negative) (core == 0 ? l : r) = 0x4000;
            spu2::SetParam(uint16_t(reg::kMasterLeft | core), l);
            spu2::SetParam(uint16_t(reg::kMasterRight | core), r);
            ref.master[core][0] = ReferenceChip::Gain(l);
            ref.master[core][1] = ReferenceChip::Gain(r);
        }
        const uint16_t pitches[] = {0, 1, 1000, 4095, 4096, 4097, 6000, 12000, 0x3FFF, 0x5000};
        const uint16_t env1s[] = {0x1E0F, 0x000F, 0x8A08, 0x7F00, 0x0080, 0x9FF3};
        const uint16_t env2s[] = {0x1FDF, 0x1FC0, 0x1FC8, 0xC0A5, 0x4040, 0x8E6A, 0xFFFF, 0x1F80};
        auto setUp = [&](int i) {
            ReferenceChip::Voice& v = ref.voices[i];
            v.volumeLeft = uint16_t(random(0x10000));
            v.volumeRight = uint16_t(random(0x4000));
            v.pitch = pitches[random(10)];
            v.env1 = env1s[random(6)];
            v.env2 = env2s[random(8)];
            v.start = base + random(blocks) * 16;
            v.loop = base + random(blocks) * 16;
            spu2::SetParam(VoiceReg(reg::kVolumeLeft, i), v.volumeLeft);
            spu2::SetParam(VoiceReg(reg::kVolumeRight, i), v.volumeRight);
            spu2::SetParam(VoiceReg(reg::kPitch, i), v.pitch);
            spu2::SetParam(VoiceReg(reg::kEnvelope1, i), v.env1);
            spu2::SetParam(VoiceReg(reg::kEnvelope2, i), v.env2);
            spu2::SetAddress(VoiceReg(reg::kStartAddress, i), v.start);
            spu2::SetAddress(VoiceReg(reg::kLoopAddress, i), v.loop);
            KeyOn(i);
            ref.KeyOn(i);
        };
        for (int i = 0; i < 48; ++i)
            if (i % 7 != 3) setUp(i);  // some voices never keyed on
        const size_t pieces[] = {1, 27, 255, 256, 257, 800, 4800};
        size_t frames = 0;
        for (int round = 0; round < 60; ++round) {
            const size_t n = pieces[random(7)];
            std::vector<int16_t> ours = Render(n), theirs(n * 2);
            ref.Render(theirs.data(), n);
            frames += n;
            for (size_t k = 0; k < n * 2; ++k)
                ASSERT_EQ(ours[k], theirs[k]) << "round " << round << " frame " << k / 2 << " side " << k % 2;
            for (int i = 0; i < 48; ++i) {
                ASSERT_EQ(spu2::GetAddress(VoiceReg(reg::kCurrentAddress, i)), ref.voices[i].current) << i;
                ASSERT_EQ(spu2::GetAddress(VoiceReg(reg::kLoopAddress, i)), ref.voices[i].loop) << i;
                ASSERT_EQ(int(spu2::GetParam(VoiceReg(reg::kEnvelopeLevel, i))), ref.voices[i].level) << i;
            }
            for (int core = 0; core < 2; ++core)
                ASSERT_EQ(spu2::GetSwitch(uint16_t(reg::kEndFlags | core)), ref.endFlags[core]);
            // Voices keyed off, keyed on again and set up afresh between pieces.
            const int i = int(random(48));
            if (random(2) == 0) {
                KeyOff(i);
                ref.KeyOff(i);
            } else {
                setUp(i);
            }
        }
        EXPECT_GT(frames, 20000u);
    }
}

TEST_F(Spu2Test, MemoryMovesTowardsLowerAddressesOverlapping) {
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    spu2::WriteMemory(0x10800, bytes.data(), bytes.size());
    spu2::MoveMemory(0x10800, 0x10000, bytes.size());
    std::vector<uint8_t> back(bytes.size());
    spu2::ReadMemory(0x10000, back.data(), back.size());
    EXPECT_EQ(back, bytes);
    // Addresses wrap at 2 MB.
    spu2::WriteMemory(spu2::kMemoryBytes - 2, bytes.data(), 4);
    uint8_t low[2];
    spu2::ReadMemory(0, low, 2);
    EXPECT_EQ(low[0], bytes[2]);
    EXPECT_EQ(low[1], bytes[3]);
}

TEST_F(Spu2Test, TheMixerThreadFollowsTheVerticalBlanksAndWritesTheWavFile) {
    WriteBlocks(0x4000, {FlatBlock(3, 0, spu2::kLoopStart | spu2::kLoopEnd | spu2::kLoopRepeat)});
    SetUpVoice(0, 0x4000);
    spu2::SetParam(VoiceReg(reg::kVolumeRight, 0), 0);
    KeyOn(0);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("spu2-test-" + std::to_string(::getpid()) + ".wav"))
            .string();
    std::string error;
    ASSERT_TRUE(spu2::SetOutputFile(path, &error)) << error;
    spu2::CaptureOutput(true);
    spu2::StartMixer(spu2::Pace::kVblank);
    for (int i = 0; i < 120; ++i) spu2::OnVblank();
    spu2::StopMixer();  // mixes what the fields ask for first
    ASSERT_TRUE(spu2::CloseOutputFile(&error)) << error;
    const std::vector<int16_t> heard = spu2::TakeCaptured();
    const size_t frames = 120ull * 48000 * 1001 / 60000;  // two seconds of fields at 59.94 Hz
    ASSERT_EQ(heard.size(), frames * 2);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_EQ(file.size(), 44 + frames * 4);
    auto u32 = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    auto u16 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8); };
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(u32(4), 36 + frames * 4);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 2u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u32(40), frames * 4);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(static_cast<int16_t>(u16(44 + i * 2)), heard[i]) << i;
    EXPECT_GT(heard[1000 * 2], 0);
    EXPECT_EQ(heard[1000 * 2 + 1], 0);
}

// A run killed before it closes its wave (kill -9) still leaves a header that counts what reached
// the file, to within the last second; and a full disk reports the write's own reason.
TEST_F(Spu2Test, TheWavHeaderFollowsTheDataWhileTheRunGoesOn) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("spu2-live-" + std::to_string(::getpid()) + ".wav"))
            .string();
    std::string error;
    ASSERT_TRUE(spu2::SetOutputFile(path, &error)) << error;
    spu2::StartMixer(spu2::Pace::kManual);
    ASSERT_TRUE(spu2::Advance(48000 * 3 + 100));
    auto onDisk = [&] {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint32_t data =
            file.size() < 44 ? 0 : uint32_t(file[40] | file[41] << 8 | file[42] << 16 | file[43] << 24);
        return std::make_pair(file.size(), data);
    };
    const auto [size, data] = onDisk();
    EXPECT_GE(data, 48000u * 2 * 4) << "all but the last second written so far";
    EXPECT_LE(44 + data, size) << "never more than the file holds";
    spu2::StopMixer();
    ASSERT_TRUE(spu2::CloseOutputFile(&error)) << error;
    EXPECT_EQ(onDisk().second, (48000u * 3 + 100) * 4);
    std::remove(path.c_str());

    ASSERT_TRUE(spu2::SetOutputFile("/dev/full", &error)) << error;
    spu2::StartMixer(spu2::Pace::kManual);
    ASSERT_TRUE(spu2::Advance(48000 * 2));
    spu2::StopMixer();
    EXPECT_FALSE(spu2::CloseOutputFile(&error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}

TEST_F(Spu2Test, ByHandTheMixerMixesWhatIsAskedAndTheDeviceQueueFillsUp) {
    spu2::StartMixer(spu2::Pace::kManual);
    const uint64_t before = spu2::FramesRendered();
    ASSERT_TRUE(spu2::Advance(1000));
    ASSERT_TRUE(spu2::Advance(7));
    EXPECT_EQ(spu2::FramesRendered() - before, 1007u);
    spu2::StopMixer();
    EXPECT_FALSE(spu2::Advance(1)) << "no mixer";
    spu2::StartMixer(spu2::Pace::kDevice);
    for (int i = 0; i < 2000 && spu2::QueuedOutput() < 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(spu2::QueuedOutput(), 4096u) << "the mixer waits for the device once the queue is full";
    std::vector<int16_t> out(1000 * 2);
    EXPECT_EQ(spu2::TakeOutput(out.data(), 1000), 1000u);
    spu2::StopMixer();
}

// Paced lockstep in a window: the clock's thread mixes each field and queues it for the device,
// never waiting on it; a device that falls behind loses the oldest frames, and the newest play.
TEST_F(Spu2Test, ACallerPacedMixerQueuesItsFieldsForTheDeviceWithoutWaiting) {
    WriteBlocks(0x4000, {FlatBlock(1, 12, spu2::kLoopStart), FlatBlock(3, 12, 0), FlatBlock(-5, 12, 0),
                         FlatBlock(7, 12, spu2::kLoopEnd | spu2::kLoopRepeat)});
    spu2::SetAddress(VoiceReg(reg::kLoopAddress, 2), 0x4000);
    SetUpVoice(2, 0x4000, 3000);
    KeyOn(2);
    spu2::StartMixer(spu2::Pace::kCaller, true);
    spu2::CaptureOutput(true);
    spu2::OnVblank();
    EXPECT_EQ(spu2::QueuedOutput(), 800u) << "one field: 48,000 / 59.94 frames";
    for (int i = 0; i < 20; ++i) spu2::OnVblank();  // far more than the queue holds
    ASSERT_EQ(spu2::QueuedOutput(), 4096u);
    const std::vector<int16_t> mixed = spu2::TakeCaptured();
    std::vector<int16_t> out(4096 * 2);
    ASSERT_EQ(spu2::TakeOutput(out.data(), 4096), 4096u);
    ASSERT_GE(mixed.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), mixed.end() - static_cast<long>(out.size())))
        << "the newest frames, in order";
    EXPECT_NE(*std::min_element(out.begin(), out.end()), *std::max_element(out.begin(), out.end()));
    EXPECT_EQ(spu2::QueuedOutput(), 0u);
    spu2::CaptureOutput(false);
    spu2::StopMixer();

    spu2::StartMixer(spu2::Pace::kCaller);
    spu2::OnVblank();
    EXPECT_EQ(spu2::QueuedOutput(), 0u) << "without a device nothing is queued";
    EXPECT_EQ(spu2::TakeOutput(out.data(), 10), 0u);
    spu2::StopMixer();
}

TEST_F(Spu2Test, TheSoundModuleKeepsTheSilentLoopAndMarksRingsOfWaveData) {
    sdk::iop::StartSoundModule();
    // A voice parked on the silent block stays inside its 64 bytes.
    SetUpVoice(7, sdk::iop::kSilentBlockAddress);
    KeyOn(7);
    for (int i = 0; i < 50; ++i) {
        Render(13);
        const uint32_t a = spu2::GetAddress(VoiceReg(reg::kCurrentAddress, 7));
        ASSERT_GE(a, 0x5000u);
        ASSERT_LT(a, 0x5040u);
    }
    EXPECT_EQ(Render(1)[0], 0);
    // Wave data as the tool writes it: a one-shot's last block ends it; a looping sound's repeats.
    std::vector<uint8_t> data;
    for (int b = 0; b < 8; ++b) {
        std::vector<uint8_t> k = FlatBlock(1, 12, b == 7 ? spu2::kLoopEnd : 0);
        data.insert(data.end(), k.begin(), k.end());
    }
    struct Case {
        uint32_t marks;
        uint8_t firstFlags, lastFlags;
    };
    const Case cases[] = {
        {0x01, 0, spu2::kLoopEnd},                        // loaded whole: its own flags
        {0x01 | 0x20, spu2::kLoopStart, spu2::kLoopEnd},  // a one-shot's end stays
    };
    for (const Case& c : cases) {
        sdk::iop::WriteWaveData(0x8000, data.data(), uint32_t(data.size()), c.marks);
        uint8_t first, last;
        spu2::ReadMemory(0x8001, &first, 1);
        spu2::ReadMemory(0x8000 + 7 * 16 + 1, &last, 1);
        EXPECT_EQ(first, c.firstFlags) << c.marks;
        EXPECT_EQ(last, c.lastFlags) << c.marks;
    }
    // A ring half with no end of its own: its end turns back to the ring's start.
    data[7 * 16 + 1] = 0;
    sdk::iop::WriteWaveData(0x8000, data.data(), uint32_t(data.size()), 0x01 | 0x10);
    uint8_t last;
    spu2::ReadMemory(0x8000 + 7 * 16 + 1, &last, 1);
    EXPECT_EQ(last, spu2::kLoopEnd | spu2::kLoopRepeat);
    // A looping stream's data end in the middle of the ring goes on into the next data.
    data[7 * 16 + 1] = spu2::kLoopEnd | spu2::kLoopRepeat;
    data[3 * 16 + 1] = spu2::kLoopStart | spu2::kLoopRepeat;
    sdk::iop::WriteWaveData(0x9000, data.data(), uint32_t(data.size()), 0x01 | 0x40);
    uint8_t mid;
    spu2::ReadMemory(0x9000 + 7 * 16 + 1, &last, 1);
    spu2::ReadMemory(0x9000 + 3 * 16 + 1, &mid, 1);
    EXPECT_EQ(last & spu2::kLoopEnd, 0);
    EXPECT_EQ(mid & spu2::kLoopStart, 0) << "only the ring's start is a loop start";
    sdk::iop::StopSoundModule();
}

TEST_F(Spu2Test, BatchesOfOneTo128CommandsAreApplied) {
    std::vector<uint8_t> batch;
    auto add = [&](uint16_t kind, uint16_t r, uint32_t v) {
        const uint8_t c[8] = {uint8_t(kind), uint8_t(kind >> 8), uint8_t(r),       uint8_t(r >> 8),
                              uint8_t(v),    uint8_t(v >> 8),    uint8_t(v >> 16), uint8_t(v >> 24)};
        batch.insert(batch.end(), c, c + 8);
    };
    for (int i = 0; i < 128; ++i) add(1, VoiceReg(reg::kPitch, i % 48), uint32_t(i));
    EXPECT_TRUE(sdk::iop::ApplySoundCommands(batch.data(), batch.size()));
    EXPECT_EQ(spu2::GetParam(VoiceReg(reg::kPitch, 47)), 95u);
    add(3, VoiceReg(reg::kStartAddress, 3), 0x7000);
    EXPECT_FALSE(sdk::iop::ApplySoundCommands(batch.data(), batch.size())) << "129 commands";
    EXPECT_FALSE(sdk::iop::ApplySoundCommands(batch.data(), 0));
    EXPECT_FALSE(sdk::iop::ApplySoundCommands(batch.data(), 12)) << "not whole commands";
    EXPECT_TRUE(sdk::iop::ApplySoundCommands(batch.data() + 128 * 8, 8));
    EXPECT_EQ(spu2::GetAddress(VoiceReg(reg::kStartAddress, 3)), 0x7000u);
}

}  // namespace spu2test_cpp
}  // namespace
