#include "SoundWriter.h"

#include <samplerate.h>
#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DatabaseWriter.h"
#include "ToolSupport.h"

namespace tools {

namespace {

// Prediction coefficients of the five filters, in 64ths.
constexpr int kFilter[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

int Clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

int Predict(int filter, int s1, int s2) {
    return (s1 * kFilter[filter][0] + s2 * kFilter[filter][1] + 32) >> 6;
}

// One block with a given filter and shift: the nibbles, the decoded samples' history and the error.
struct Trial {
    uint8_t nibbles[kAdpcmBlockSamples];
    int s1, s2;
    int64_t error;
};

Trial EncodeTrial(const int16_t* in, int filter, int shift, int s1, int s2) {
    Trial t{};
    const int step = 1 << (12 - shift);
    for (size_t i = 0; i < kAdpcmBlockSamples; ++i) {
        const int prediction = Predict(filter, s1, s2);
        const int residual = in[i] - prediction;
        int q = static_cast<int>(std::lround(static_cast<double>(residual) / step));
        q = std::clamp(q, -8, 7);
        const int decoded = Clamp16(q * step + prediction);
        const int64_t e = in[i] - decoded;
        t.error += e * e;
        t.nibbles[i] = static_cast<uint8_t>(q & 0xF);
        s2 = s1;
        s1 = decoded;
    }
    t.s1 = s1;
    t.s2 = s2;
    return t;
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& samples, long loopStart) {
    const size_t blocks = std::max<size_t>(1, (samples.size() + kAdpcmBlockSamples - 1) / kAdpcmBlockSamples);
    std::vector<uint8_t> out(blocks * kAdpcmBlockBytes, 0);
    const size_t loopBlock =
        loopStart < 0 ? blocks : std::min(blocks - 1, static_cast<size_t>(loopStart) / kAdpcmBlockSamples);
    int s1 = 0, s2 = 0;
    for (size_t b = 0; b < blocks; ++b) {
        int16_t in[kAdpcmBlockSamples] = {};
        for (size_t i = 0; i < kAdpcmBlockSamples; ++i) {
            const size_t k = b * kAdpcmBlockSamples + i;
            if (k < samples.size()) in[i] = samples[k];
        }
        Trial best{};
        best.error = INT64_MAX;
        int bestFilter = 0, bestShift = 0;
        for (int filter = 0; filter < 5; ++filter)
            for (int shift = 0; shift <= 12; ++shift) {
                Trial t = EncodeTrial(in, filter, shift, s1, s2);
                if (t.error < best.error) {
                    best = t;
                    bestFilter = filter;
                    bestShift = shift;
                }
            }
        s1 = best.s1;
        s2 = best.s2;
        uint8_t* block = out.data() + b * kAdpcmBlockBytes;
        block[0] = static_cast<uint8_t>((bestFilter << 4) | bestShift);
        uint8_t flags = 0;
        if (b >= loopBlock) flags |= kAdpcmLoopRepeat;
        if (b == loopBlock) flags |= kAdpcmLoopStart;
        if (b == blocks - 1) flags |= kAdpcmLoopEnd;
        block[1] = flags;
        for (size_t i = 0; i < kAdpcmBlockSamples; i += 2)
            block[2 + i / 2] = static_cast<uint8_t>(best.nibbles[i] | (best.nibbles[i + 1] << 4));
    }
    return out;
}

std::vector<int16_t> DecodeAdpcm(const std::vector<uint8_t>& blocks) {
    std::vector<int16_t> out;
    out.reserve(blocks.size() / kAdpcmBlockBytes * kAdpcmBlockSamples);
    int s1 = 0, s2 = 0;
    for (size_t b = 0; b + kAdpcmBlockBytes <= blocks.size(); b += kAdpcmBlockBytes) {
        const int filter = std::min(4, blocks[b] >> 4);
        const int shift = std::min(12, blocks[b] & 0xF);
        for (size_t i = 0; i < kAdpcmBlockSamples; ++i) {
            const int nibble = (blocks[b + 2 + i / 2] >> ((i & 1) * 4)) & 0xF;
            const int q = nibble >= 8 ? nibble - 16 : nibble;
            const int s = Clamp16(q * (1 << (12 - shift)) + Predict(filter, s1, s2));
            out.push_back(static_cast<int16_t>(s));
            s2 = s1;
            s1 = s;
        }
    }
    return out;
}

std::vector<uint8_t> InterleaveStereo(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right) {
    std::vector<uint8_t> out;
    const size_t total = std::max(left.size(), right.size());
    // Sized once: a long stream grown by doubling would need three times its size at the end.
    out.reserve(2 * total);
    for (size_t at = 0; at < total; at += kStereoBlockBytes) {
        const size_t n = std::min(kStereoBlockBytes, total - at);
        for (const std::vector<uint8_t>* c : {&left, &right})
            for (size_t i = 0; i < n; ++i) out.push_back(at + i < c->size() ? (*c)[at + i] : 0);
    }
    return out;
}

std::vector<uint8_t> EncodeSoundHeader(const SoundDesc& d, uint32_t loadSize) {
    uint32_t flags = 0;
    if (d.looping) flags |= 0x8;
    if (d.killIfLate) flags |= 0x10;
    if (d.side == 1) flags |= 0x20;
    if (d.side == 2) flags |= 0x40;
    ResourceBytes b;
    b.Text(d.name).Text("");
    b.U32(0).U32(0);
    b.Text("");
    b.U32(flags).U16(static_cast<uint16_t>(d.channels)).U16(static_cast<uint16_t>(d.bitsPerSample));
    b.U32(d.samplesPerSecond);
    b.U32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(d.volume * 10000.0f))));
    b.U32(static_cast<uint32_t>(d.category));
    auto f32 = [&b](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        b.U32(bits);
    };
    f32(d.dropOffMin);
    f32(d.dropOffMax);
    f32(d.pitchVariation);
    b.U32(static_cast<uint32_t>(d.vibration));
    b.U32(static_cast<uint32_t>((d.loadPriority & 0xF) | ((d.playPriority & 0xF) << 4)));
    b.Text(d.subtitle);
    b.U32(0);
    b.U32(loadSize);
    b.U32(0);
    return b.Bytes();
}

std::vector<uint8_t> EncodeSoundAmplitude(const std::vector<uint16_t>& values, uint32_t rate, int blockLength,
                                          bool compress) {
    std::vector<uint8_t> out;
    PutU32(out, compress ? 1u : 0u);
    PutU32(out, rate);
    PutU32(out, static_cast<uint32_t>(blockLength));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(values.size()));
    std::vector<uint8_t> raw;
    for (uint16_t v : values) {
        raw.push_back(static_cast<uint8_t>(v));
        raw.push_back(static_cast<uint8_t>(v >> 8));
    }
    if (!compress) {
        out.insert(out.end(), raw.begin(), raw.end());
        return out;
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    packed.resize(size);
    PutU32(out, static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<uint16_t> AmplitudeOf(const std::vector<int16_t>& samples, int blockLength) {
    std::vector<uint16_t> out;
    if (blockLength <= 0) return out;
    for (size_t at = 0; at < samples.size(); at += static_cast<size_t>(blockLength)) {
        int peak = 0;
        for (size_t i = at; i < samples.size() && i < at + static_cast<size_t>(blockLength); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        out.push_back(static_cast<uint16_t>(std::min(65535, peak * 2)));
    }
    return out;
}

SoundUnitResources SoundResources(const SoundDesc& d) {
    SoundUnitResources r;
    size_t length = 0;
    for (const auto& c : d.samples) length = std::max(length, c.size());
    std::vector<std::vector<uint8_t>> encoded;
    for (int c = 0; c < d.channels; ++c) {
        // A channel shorter than the longest (or missing) is padded with silence in a copy; the
        // others are encoded where they are.
        const bool given = c < static_cast<int>(d.samples.size());
        const std::vector<int16_t>* s = given ? &d.samples[static_cast<size_t>(c)] : nullptr;
        std::vector<int16_t> padded;
        if (!s || s->size() != length) {
            if (s) padded = *s;
            padded.resize(length, 0);
            s = &padded;
        }
        encoded.push_back(EncodeAdpcm(*s, d.looping ? d.loopStart : -1));
    }
    std::vector<uint8_t> wave = d.channels == 2 ? InterleaveStereo(encoded[0], encoded[1]) : encoded[0];
    r.resources.emplace_back(kSoundHeaderType, EncodeSoundHeader(d, static_cast<uint32_t>(wave.size())));
    if (d.amplitudeBlock > 0 && !d.samples.empty())
        r.resources.emplace_back(
            kSoundAmplitudeType,
            EncodeSoundAmplitude(AmplitudeOf(d.samples[0], d.amplitudeBlock), d.samplesPerSecond,
                                 d.amplitudeBlock, d.compressAmplitude));
    r.resources.emplace_back(kSoundWaveType, std::move(wave));
    return r;
}

bool ReadSoundFile(const std::string& path, uint32_t rate, SoundDesc* d, std::string* error) {
    // libsndfile quietly reads a wave cut short as a shorter sound; the disc must not carry it.
    {
        std::vector<uint8_t> head;
        if (!CheckInputFile(path, uint64_t(1) << 31, error)) return false;
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (in) {
            head.resize(65536);
            head.resize(std::fread(head.data(), 1, head.size(), in));
            std::fseek(in, 0, SEEK_END);
            const long size = std::ftell(in);
            std::fclose(in);
            if (size >= 0 && !CheckWavLength(path, head, static_cast<uint64_t>(size), error)) return false;
        }
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        sf_close(f);
        *error = path + ": " + std::to_string(info.channels) + " channels (1 or 2 are supported)";
        return false;
    }
    // Sound memory holds about 2 MB: a file that claims more than 1 << 24 frames is not a sound.
    if (info.frames < 0 || info.frames > (1 << 24)) {
        sf_close(f);
        *error = path + ": " + std::to_string(info.frames) + " frames (at most 16777216 are supported)";
        return false;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    if (got != info.frames) {
        *error =
            path + ": " + std::to_string(info.frames) + " frames announced, " + std::to_string(got) + " read";
        return false;
    }
    frames.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    uint32_t outRate = static_cast<uint32_t>(info.samplerate);
    if (rate != 0 && rate != outRate && got > 0) {
        SRC_DATA src{};
        const double ratio = static_cast<double>(rate) / info.samplerate;
        std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(got) * ratio) + 16) *
                               static_cast<size_t>(info.channels));
        src.data_in = frames.data();
        src.input_frames = static_cast<long>(got);
        src.data_out = out.data();
        src.output_frames = static_cast<long>(out.size() / static_cast<size_t>(info.channels));
        src.src_ratio = ratio;
        const int e = src_simple(&src, SRC_SINC_BEST_QUALITY, info.channels);
        if (e != 0) {
            *error = path + ": resampling failed: " + src_strerror(e);
            return false;
        }
        out.resize(static_cast<size_t>(src.output_frames_gen) * static_cast<size_t>(info.channels));
        frames.swap(out);
        outRate = rate;
    }
    d->channels = info.channels;
    d->samplesPerSecond = outRate;
    d->samples.assign(static_cast<size_t>(info.channels), {});
    const size_t n = frames.size() / static_cast<size_t>(info.channels);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < info.channels; ++c) {
            const float v = frames[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
            d->samples[static_cast<size_t>(c)].push_back(
                static_cast<int16_t>(std::clamp(std::lround(v * 32767.0f), -32768L, 32767L)));
        }
    return true;
}

namespace {

// libsndfile writes through these into memory, so that the file itself is only ever replaced whole.
struct WavBuffer {
    std::vector<uint8_t> bytes;
    sf_count_t at = 0;
};

sf_count_t BufferLength(void* user) {
    return static_cast<sf_count_t>(static_cast<WavBuffer*>(user)->bytes.size());
}

sf_count_t BufferSeek(sf_count_t offset, int whence, void* user) {
    auto* b = static_cast<WavBuffer*>(user);
    sf_count_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? b->at
                                           : static_cast<sf_count_t>(b->bytes.size());
    if (base + offset < 0) return -1;
    b->at = base + offset;
    return b->at;
}

sf_count_t BufferRead(void* out, sf_count_t count, void* user) {
    auto* b = static_cast<WavBuffer*>(user);
    const sf_count_t size = static_cast<sf_count_t>(b->bytes.size());
    const sf_count_t n = b->at >= size ? 0 : std::min(count, size - b->at);
    if (n > 0) std::memcpy(out, b->bytes.data() + b->at, static_cast<size_t>(n));
    b->at += n;
    return n;
}

sf_count_t BufferWrite(const void* in, sf_count_t count, void* user) {
    auto* b = static_cast<WavBuffer*>(user);
    const size_t end = static_cast<size_t>(b->at + count);
    if (end > b->bytes.size()) b->bytes.resize(end);
    std::memcpy(b->bytes.data() + b->at, in, static_cast<size_t>(count));
    b->at += count;
    return count;
}

sf_count_t BufferTell(void* user) { return static_cast<WavBuffer*>(user)->at; }

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool CheckWavLength(const std::string& path, const std::vector<uint8_t>& head, uint64_t fileSize,
                    std::string* error) {
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return true;  // not a RIFF wave: libsndfile judges it alone
    uint64_t at = 12;
    while (at + 8 <= head.size()) {
        const uint64_t size = Le32(head.data() + at + 4);
        if (std::memcmp(head.data() + at, "data", 4) == 0) {
            if (at + 8 + size > fileSize) {
                *error = path + ": the data chunk at byte " + std::to_string(at) + " claims " +
                         std::to_string(size) + " bytes and the file ends after " +
                         std::to_string(fileSize - at - 8) + " (a cut file)";
                return false;
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return true;
}

bool WriteWavFile(const std::string& path, const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                  std::string* error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    WavBuffer buffer;
    SF_VIRTUAL_IO io{BufferLength, BufferSeek, BufferRead, BufferWrite, BufferTell};
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    if (!f) {
        *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    const size_t n = channels.empty() ? 0 : channels[0].size();
    std::vector<int16_t> frames;
    for (size_t i = 0; i < n; ++i)
        for (const auto& c : channels) frames.push_back(i < c.size() ? c[i] : 0);
    const sf_count_t wrote = sf_writef_short(f, frames.data(), static_cast<sf_count_t>(n));
    std::string why = wrote == static_cast<sf_count_t>(n) ? "" : sf_strerror(f);
    if (sf_close(f) != 0 && why.empty()) why = "the sound library could not finish the file";
    if (!why.empty()) {
        *error = path + ": " + why;
        return false;
    }
    return WriteHostFileReplacing(path, buffer.bytes.data(), buffer.bytes.size(), error);
}

}  // namespace tools
