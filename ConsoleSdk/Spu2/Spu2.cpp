#include "ConsoleSdk/Spu2/Spu2.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wide mixer is compiled on x86 by compilers that take a function's target (GCC, clang).
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TALVO_SPU_AVX2 1
#include <immintrin.h>
#endif

#include "ConsoleSdk/KernelHost.h"

// The mixer's inner steps are forced inline where speed is measured. The sanitized builds check
// correctness, and forcing them there makes their instrumented unit take minutes to compile.
#if defined(TALVO_ASAN)
#define SPU_INLINE
#else
#define SPU_INLINE gnu::always_inline
#endif

namespace sdk::spu2 {
namespace {

// Prediction filters of the ADPCM blocks, in 64ths.
constexpr int kFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

constexpr int kMaxLevel = 0x7FFF;
constexpr uint32_t kAddressMask = kMemoryBytes - 1;
// The most a voice steps per output sample: four source samples.
constexpr uint32_t kMaxPitch = 0x3FFF;

int Clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// A volume register in fixed mode: 15 bits, doubled to a 16-bit gain (0x3FFF is just under 1.0).
int Gain(uint16_t r) { return (r & 0x8000) ? 0x7FFF : static_cast<int16_t>(static_cast<uint16_t>(r << 1)); }

enum class Phase { kOff, kAttack, kDecay, kSustain, kRelease };

struct Voice {
    uint16_t volumeLeft = 0, volumeRight = 0, pitch = 0, envelope1 = 0, envelope2 = 0;
    uint32_t start = 0, loop = 0, current = 0;
    // samples[0] is the sample before the block (the last block's last, 0 after key on), then the
    // block's 28: the output lies between samples[position] and samples[position + 1].
    int16_t samples[kBlockSamples + 1] = {};
    uint8_t flags = 0;      // of the block being played
    int position = 0;       // in samples
    int s1 = 0, s2 = 0;     // decoder history
    uint32_t fraction = 0;  // 12 bits
    Phase phase = Phase::kOff;
    int level = 0;
    uint32_t envelopeCount = 0;
};

struct Chip {
    std::mutex mutex;
    uint8_t memory[kMemoryBytes] = {};
    Voice voices[kVoices];
    uint16_t masterLeft[2] = {0, 0}, masterRight[2] = {0, 0};
    uint32_t endFlags[2] = {0, 0};
    uint64_t rendered = 0;
};

Chip& C() {
    static Chip* chip = new Chip;
    return *chip;
}

// An envelope rate (0-127) from the chip's published rate table: a step size and the samples
// between steps.
struct Rate {
    int step = 0;
    uint32_t samples = 1;
    bool exponential = false, decrease = false;
};

Rate MakeRate(int rate, bool exponential, bool decrease) {
    Rate r;
    const int shift = rate >> 2;
    r.step = decrease ? -8 + (rate & 3) : 7 - (rate & 3);
    if (shift < 11)
        r.step *= 1 << (11 - shift);
    else
        r.samples = 1u << (shift - 11);
    r.exponential = exponential;
    r.decrease = decrease;
    return r;
}

// One sample of an envelope phase at its rate. Exponential attacks slow down above 0x6000, and
// exponential decreases step in proportion to the level.
inline void EnvelopeStep(const Rate& r, int& level, uint32_t& count) {
    uint32_t samples = r.samples;
    if (r.exponential && !r.decrease && level > 0x6000) samples *= 4;
    if (++count < samples) return;
    count = 0;
    int step = r.step;
    if (r.exponential && r.decrease) step = step * level / 32768;
    level = std::clamp(level + step, 0, kMaxLevel);
}

// The four phases' rates from a voice's two envelope words.
struct Envelope {
    Rate attack, decay, sustain, release;
    int sustainLevel = 0;
    explicit Envelope(const Voice& v)
        : attack(MakeRate((v.envelope1 >> 8) & 0x7F, (v.envelope1 & 0x8000) != 0, false)),
          decay(MakeRate(((v.envelope1 >> 4) & 0xF) << 2, true, true)),
          sustain(
              MakeRate((v.envelope2 >> 6) & 0x7F, (v.envelope2 & 0x8000) != 0, (v.envelope2 & 0x4000) != 0)),
          release(MakeRate((v.envelope2 & 0x1F) << 2, (v.envelope2 & 0x20) != 0, true)),
          sustainLevel(std::min(kMaxLevel, ((v.envelope1 & 0xF) + 1) * 0x800)) {}
};

inline void RunEnvelope(const Envelope& e, Phase& phase, int& level, uint32_t& count) {
    switch (phase) {
        case Phase::kOff:
            return;
        case Phase::kAttack:
            EnvelopeStep(e.attack, level, count);
            if (level >= kMaxLevel) {
                phase = Phase::kDecay;
                count = 0;
            }
            return;
        case Phase::kDecay:
            if (level <= e.sustainLevel) {
                phase = Phase::kSustain;
                count = 0;
                return;
            }
            EnvelopeStep(e.decay, level, count);
            return;
        case Phase::kSustain:
            EnvelopeStep(e.sustain, level, count);
            return;
        case Phase::kRelease:
            EnvelopeStep(e.release, level, count);
            if (level == 0) phase = Phase::kOff;
            return;
    }
}

void LoadBlock(Chip& c, Voice& v) {
    const uint8_t* block = c.memory + (v.current & kAddressMask);
    v.flags = block[1];
    if (v.flags & kLoopStart) v.loop = v.current;
    v.samples[0] = v.samples[kBlockSamples];
    DecodeBlock(block, v.samples + 1, v.s1, v.s2);
    v.position = 0;
}

void KeyOn(Chip& c, int index) {
    Voice& v = c.voices[index];
    v.current = v.start;
    v.s1 = v.s2 = 0;
    LoadBlock(c, v);
    v.samples[0] = 0;
    v.fraction = 0;
    v.phase = Phase::kAttack;
    v.level = 0;
    v.envelopeCount = 0;
    c.endFlags[index / kVoicesPerCore] &= ~(1u << (index % kVoicesPerCore));
}

void KeyOff(Voice& v) {
    if (v.phase == Phase::kOff) return;
    v.phase = Phase::kRelease;
    v.envelopeCount = 0;
}

int VoiceOf(uint16_t r) { return (r & 1) * kVoicesPerCore + ((r >> 1) & 0x1F); }
bool IsVoice(uint16_t r) { return ((r >> 1) & 0x1F) < kVoicesPerCore; }

// ---- The mixer thread and the outputs ----

constexpr size_t kPiece = 256;                            // frames mixed at a time
constexpr size_t kDeviceQueueFrames = 4096;               // what may wait for the device
constexpr uint64_t kFieldNumerator = 48000ull * 1001ull;  // frames per field: 48,000 / 59.94
constexpr uint64_t kFieldDenominator = 60000ull;

struct Mixer {
    std::mutex mutex;
    std::condition_variable wake;   // the mixer thread waits on it
    std::condition_variable mixed;  // Advance and TakeOutput's producers wait on it
    std::thread thread;
    bool running = false;
    bool stop = false;
    Pace pace = Pace::kManual;
    bool forDevice = false;  // caller pace: the fields are queued for the device too
    uint64_t target = 0;     // frames to have mixed (manual, vblank)
    uint64_t done = 0;       // frames mixed since the mixer started
    uint64_t fields = 0;
    std::vector<int16_t> queue;  // device pace: a ring of kDeviceQueueFrames frames
    size_t queueHead = 0, queueCount = 0;
    std::atomic<void (*)()> listener{nullptr};
};

Mixer& M() {
    static Mixer* m = new Mixer;
    return *m;
}

struct Outputs {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    uint64_t fileFrames = 0;
    uint64_t headerFrames = 0;  // the frames the header on disk counts
    bool writeFailed = false;
    int writeError = 0;  // the first failed write's reason, kept for the report
    bool capture = false;
    std::vector<int16_t> captured;
};

Outputs& O() {
    static Outputs* o = new Outputs;
    return *o;
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

void WavHeader(uint8_t h[44], uint64_t frames) {
    const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(frames * 4, 0xFFFFFFFFull - 36));
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 2);
    Put32(h + 24, kSampleRate);
    Put32(h + 28, kSampleRate * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, data);
}

void RefreshHeader(Outputs& o) {
    uint8_t header[44];
    WavHeader(header, o.fileFrames);
    errno = 0;
    const long at = std::ftell(o.file);
    const bool ok = std::fflush(o.file) == 0 && at >= 0 && std::fseek(o.file, 0, SEEK_SET) == 0 &&
                    std::fwrite(header, 1, sizeof header, o.file) == sizeof header &&
                    std::fseek(o.file, at, SEEK_SET) == 0 && std::fflush(o.file) == 0;
    if (!ok) {
        o.writeFailed = true;
        o.writeError = errno ? errno : EIO;
        return;
    }
    o.headerFrames = o.fileFrames;
}

void Deliver(const int16_t* frames, size_t n) {
    Outputs& o = O();
    std::lock_guard lock(o.mutex);
    if (o.file && !o.writeFailed) {
        uint8_t bytes[kPiece * 4];
        for (size_t i = 0; i < n * 2; ++i) Put16(bytes + i * 2, static_cast<uint16_t>(frames[i]));
        errno = 0;
        if (std::fwrite(bytes, 4, n, o.file) != n) {
            o.writeFailed = true;
            o.writeError = errno ? errno : EIO;
        } else {
            o.fileFrames += n;
        }
        // About once a second the header is brought up to what has reached the file, so a run
        // that is killed leaves a wave that plays what it wrote, not one that claims no data.
        if (!o.writeFailed && o.fileFrames - o.headerFrames >= kSampleRate) RefreshHeader(o);
    }
    if (o.capture) o.captured.insert(o.captured.end(), frames, frames + n * 2);
}

// Appends mixed frames to the device's ring; when it is full the oldest give way (the device pace
// never fills it: its mixer waits for room).
void QueueForDevice(Mixer& m, const int16_t* piece, size_t n) {
    std::lock_guard lock(m.mutex);
    for (size_t i = 0; i < n; ++i) {
        if (m.queueCount == kDeviceQueueFrames) {
            m.queueHead = (m.queueHead + 1) % kDeviceQueueFrames;
            --m.queueCount;
        }
        const size_t at = (m.queueHead + m.queueCount) % kDeviceQueueFrames;
        m.queue[at * 2] = piece[i * 2];
        m.queue[at * 2 + 1] = piece[i * 2 + 1];
        ++m.queueCount;
    }
}

void MixPiece(size_t n, bool toDevice) {
    int16_t piece[kPiece * 2];
    Render(piece, n);
    Deliver(piece, n);
    Mixer& m = M();
    if (toDevice) QueueForDevice(m, piece, n);
    if (auto* listener = m.listener.load()) listener();
}

void MixerMain() {
    MarkHostThread();
    Mixer& m = M();
    std::unique_lock lock(m.mutex);
    for (;;) {
        size_t n = 0;
        m.wake.wait(lock, [&] {
            if (m.stop) return true;
            if (m.pace == Pace::kDevice)
                n = std::min(kPiece, kDeviceQueueFrames - m.queueCount);
            else
                n = static_cast<size_t>(std::min<uint64_t>(kPiece, m.target - m.done));
            return n > 0;
        });
        if (m.stop) return;
        const bool device = m.pace == Pace::kDevice;
        lock.unlock();
        MixPiece(n, device);
        lock.lock();
        m.done += n;
        m.mixed.notify_all();
    }
}

}  // namespace

// ---- ADPCM ----

namespace {

// Out of line, so that the compilers keep the rare clip a branch, off the chain from one sample
// to the next.
[[gnu::noinline]] int Clip(int s) { return s < 0 ? -32768 : 32767; }

// The prediction's filter as constants, so that each is a few shifts and adds. A sample is
// q << (12 - shift) plus (s1 * f0 + s2 * f1 + 32) >> 6; since q << (18 - shift) is a multiple of
// 64 it goes inside the shift, and only s1 * f0 stays on the chain from sample to sample.
template <int F0, int F1>
void DecodeWith(const uint8_t* block, int16_t* out, int shift, int& s1In, int& s2In) {
    int s1 = s1In, s2 = s2In;
    const int down = shift + 10;
    auto sample = [&](uint32_t nibbleOnTop, int16_t* to) {
        int s = (s1 * F0 + (s2 * F1 + 32 + (static_cast<int32_t>(nibbleOnTop) >> down))) >> 6;
        if (static_cast<uint32_t>(s + 32768) > 0xFFFFu) [[unlikely]]
            s = Clip(s);
        *to = static_cast<int16_t>(s);
        s2 = s1;
        s1 = s;
    };
    for (int i = 0; i < kBlockSamples / 2; ++i) {
        const uint32_t byte = block[2 + i];
        sample(byte << 28, out + 2 * i);
        sample((byte & 0xF0u) << 24, out + 2 * i + 1);
    }
    s1In = s1;
    s2In = s2;
}

}  // namespace

void DecodeBlock(const uint8_t* block, int16_t out[kBlockSamples], int& s1, int& s2) {
    const int shift = std::min(12, block[0] & 0xF);
    switch (std::min(4, block[0] >> 4)) {
        case 0:
            return DecodeWith<0, 0>(block, out, shift, s1, s2);
        case 1:
            return DecodeWith<60, 0>(block, out, shift, s1, s2);
        case 2:
            return DecodeWith<115, -52>(block, out, shift, s1, s2);
        case 3:
            return DecodeWith<98, -55>(block, out, shift, s1, s2);
        default:
            return DecodeWith<122, -60>(block, out, shift, s1, s2);
    }
}

// ---- Registers ----

void Reset() {
    StopMixer();
    Chip& c = C();
    {
        std::lock_guard lock(c.mutex);
        std::memset(c.memory, 0, sizeof c.memory);
        for (Voice& v : c.voices) v = Voice{};
        c.masterLeft[0] = c.masterLeft[1] = c.masterRight[0] = c.masterRight[1] = 0;
        c.endFlags[0] = c.endFlags[1] = 0;
        c.rendered = 0;
    }
    std::string ignored;
    CloseOutputFile(&ignored);
    CaptureOutput(false);
    SetMixListener(nullptr);
}

void SetParam(uint16_t r, uint32_t value) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    const auto v16 = static_cast<uint16_t>(value);
    const int core = r & 1;
    switch (r & 0xFFC0) {
        case reg::kMasterLeft & 0xFFC0:
            if ((r & ~1u) == reg::kMasterLeft) c.masterLeft[core] = v16;
            return;
        case reg::kMasterRight & 0xFFC0:
            if ((r & ~1u) == reg::kMasterRight) c.masterRight[core] = v16;
            return;
        default:
            break;
    }
    if (!IsVoice(r)) return;
    Voice& v = c.voices[VoiceOf(r)];
    switch (r & 0xFF00) {
        case reg::kVolumeLeft:
            v.volumeLeft = v16;
            break;
        case reg::kVolumeRight:
            v.volumeRight = v16;
            break;
        case reg::kPitch:
            v.pitch = v16;
            break;
        case reg::kEnvelope1:
            v.envelope1 = v16;
            break;
        case reg::kEnvelope2:
            v.envelope2 = v16;
            break;
        default:
            break;
    }
}

uint32_t GetParam(uint16_t r) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    const int core = r & 1;
    switch (r & ~1u) {
        case reg::kMasterLeft:
        case reg::kCurrentMasterLeft:
            return c.masterLeft[core];
        case reg::kMasterRight:
        case reg::kCurrentMasterRight:
            return c.masterRight[core];
        default:
            break;
    }
    if ((r & 0xFF00) > reg::kEnvelopeLevel || !IsVoice(r)) return 0;
    const Voice& v = c.voices[VoiceOf(r)];
    switch (r & 0xFF00) {
        case reg::kVolumeLeft:
            return v.volumeLeft;
        case reg::kVolumeRight:
            return v.volumeRight;
        case reg::kPitch:
            return v.pitch;
        case reg::kEnvelope1:
            return v.envelope1;
        case reg::kEnvelope2:
            return v.envelope2;
        case reg::kEnvelopeLevel:
            return static_cast<uint32_t>(v.level);
        default:
            return 0;
    }
}

void SetSwitch(uint16_t r, uint32_t bits) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    const int core = r & 1;
    bits &= (1u << kVoicesPerCore) - 1;
    for (int i = 0; i < kVoicesPerCore; ++i) {
        if (!((bits >> i) & 1u)) continue;
        const int index = core * kVoicesPerCore + i;
        if ((r & ~1u) == reg::kKeyOn) KeyOn(c, index);
        if ((r & ~1u) == reg::kKeyOff) KeyOff(c.voices[index]);
    }
}

uint32_t GetSwitch(uint16_t r) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    return (r & ~1u) == reg::kEndFlags ? c.endFlags[r & 1] : 0;
}

void SetAddress(uint16_t r, uint32_t address) {
    if (!IsVoice(r)) return;
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    Voice& v = c.voices[VoiceOf(r)];
    address &= kAddressMask & ~static_cast<uint32_t>(kBlockBytes - 1);
    if ((r & 0xFFC0) == reg::kStartAddress) v.start = address;
    if ((r & 0xFFC0) == reg::kLoopAddress) v.loop = address;
}

uint32_t GetAddress(uint16_t r) {
    if (!IsVoice(r)) return 0;
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    const Voice& v = c.voices[VoiceOf(r)];
    switch (r & 0xFFC0) {
        case reg::kStartAddress:
            return v.start;
        case reg::kLoopAddress:
            return v.loop;
        case reg::kCurrentAddress:
            return v.current;
        default:
            return 0;
    }
}

void WriteMemory(uint32_t address, const void* data, size_t size) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) c.memory[(address + i) & kAddressMask] = bytes[i];
}

void ReadMemory(uint32_t address, void* out, size_t size) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < size; ++i) bytes[i] = c.memory[(address + i) & kAddressMask];
}

void MoveMemory(uint32_t source, uint32_t destination, size_t size) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    // Front to back: a move towards lower addresses never reads what it wrote.
    for (size_t i = 0; i < size; ++i)
        c.memory[(destination + i) & kAddressMask] = c.memory[(source + i) & kAddressMask];
}

void VoiceAddresses(uint32_t out[kVoices]) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    for (int i = 0; i < kVoices; ++i) out[i] = c.voices[i].current;
}

// ---- Mixing ----

namespace {

constexpr size_t kChunk = 256;
// The source samples a chunk can pass: four a frame at the highest pitch, and the blocks' ends.
constexpr size_t kLine = kChunk * 4 + 2 * kBlockSamples + 2;

// The envelope's next run of frames at one level: runs the first frame's step and returns how many
// frames (at least one, at most `frames`) keep the level that gives, the count moved on by as many.
// A run ends where the count reaches the rate's next step or the phase may change.
size_t EnvelopeRun(const Envelope& e, Phase& phase, int& level, uint32_t& count, size_t frames) {
    RunEnvelope(e, phase, level, count);
    const Rate* rate = nullptr;
    switch (phase) {
        case Phase::kOff:
            return frames;
        case Phase::kAttack:
            rate = &e.attack;
            break;
        case Phase::kDecay:
            if (level <= e.sustainLevel) return 1;  // the next frame goes on to the sustain
            rate = &e.decay;
            break;
        case Phase::kSustain:
            rate = &e.sustain;
            break;
        case Phase::kRelease:
            rate = &e.release;
            break;
    }
    uint32_t samples = rate->samples;
    if (rate->exponential && !rate->decrease && level > 0x6000) samples *= 4;
    const int64_t quiet = static_cast<int64_t>(samples) - static_cast<int64_t>(count) - 1;
    const size_t extra = quiet > 0 ? std::min(static_cast<size_t>(quiet), frames - 1) : 0;
    count += static_cast<uint32_t>(extra);
    return extra + 1;
}

#if defined(__SSE2__)
// (a * b) >> 15 of 16-bit lanes, exactly: the product's high half doubled and its low half's top
// bit.
[[SPU_INLINE]] inline __m128i MulShift15(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(a, b), 1), _mm_srli_epi16(_mm_mullo_epi16(a, b), 15));
}

[[SPU_INLINE]] inline void AddWidened(int* to, __m128i v) {
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    auto* p = reinterpret_cast<__m128i*>(to);
    _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), low));
    _mm_storeu_si128(p + 1, _mm_add_epi32(_mm_loadu_si128(p + 1), high));
}
#endif

#if defined(TALVO_SPU_AVX2)
// The same for sixteen frames, in the wide registers of processors that have them.
[[gnu::target("avx2"), SPU_INLINE]] inline __m256i MulShift15Wide(__m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_slli_epi16(_mm256_mulhi_epi16(a, b), 1),
                           _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 15));
}

[[gnu::target("avx2"), SPU_INLINE]] inline void AddWidenedWide(int* to, __m256i v) {
    auto* p = reinterpret_cast<__m256i*>(to);
    const __m256i low = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(v));
    const __m256i high = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1));
    _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), low));
    _mm256_storeu_si256(p + 1, _mm256_add_epi32(_mm256_loadu_si256(p + 1), high));
}

// Frames [from, to) sixteen at a time; returns where it stopped.
[[gnu::target("avx2")]] size_t ScaleWide(const int16_t* source, int16_t level, int16_t gainLeft,
                                         int16_t gainRight, size_t from, size_t to, int* __restrict sumLeft,
                                         int* __restrict sumRight) {
    const __m256i l = _mm256_set1_epi16(level), gl = _mm256_set1_epi16(gainLeft);
    const __m256i gr = _mm256_set1_epi16(gainRight);
    size_t i = from;
    for (; i + 16 <= to; i += 16) {
        const __m256i shaped =
            MulShift15Wide(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i)), l);
        AddWidenedWide(sumLeft + i, MulShift15Wide(shaped, gl));
        AddWidenedWide(sumRight + i, MulShift15Wide(shaped, gr));
    }
    return i;
}
#endif

// Frames [from, to) of a voice's samples at one envelope level into the two sums.
template <bool kWide>
[[SPU_INLINE]] inline void Scale(const int16_t* source, int16_t level, int16_t gainLeft, int16_t gainRight,
                                 size_t from, size_t to, int* __restrict sumLeft, int* __restrict sumRight) {
    size_t i = from;
#if defined(TALVO_SPU_AVX2)
    if constexpr (kWide) i = ScaleWide(source, level, gainLeft, gainRight, i, to, sumLeft, sumRight);
#endif
#if defined(__SSE2__)
    const __m128i l = _mm_set1_epi16(level), gl = _mm_set1_epi16(gainLeft), gr = _mm_set1_epi16(gainRight);
    for (; i + 8 <= to; i += 8) {
        const __m128i shaped = MulShift15(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)), l);
        AddWidened(sumLeft + i, MulShift15(shaped, gl));
        AddWidened(sumRight + i, MulShift15(shaped, gr));
    }
#endif
    for (; i < to; ++i) {
        const auto shaped = static_cast<int16_t>((source[i] * level) >> 15);
        sumLeft[i] += (shaped * gainLeft) >> 15;
        sumRight[i] += (shaped * gainRight) >> 15;
    }
}

// A voice's part of a chunk. Planning walks the blocks the voice enters (their flags, the loop and
// end flags, a one-shot's end) without decoding them; the blocks a voice that is heard enters are
// then decoded together with the other voices' (their decoders' chains side by side), into the
// voice's row of source samples.
struct VoiceChunk {
    uint32_t total = 0;  // fraction + frames * pitch: the steps, 12 bits below
    size_t heard = 0;    // the frames heard: all, or up to a one-shot's end
    bool ended = false;  // a one-shot ended in the chunk
    int blocks = 0;      // blocks to decode, in `addresses`
    uint32_t addresses[kLine / kBlockSamples + 2];
    int16_t* out = nullptr;  // where the first of them goes in the row
};

struct Scratch {
    VoiceChunk chunks[kVoices];
    int16_t rows[kVoices][kLine];  // line[j]: the source sample j steps on from the voice's previous one
};

Scratch& S() {
    static Scratch* s = new Scratch;
    return *s;
}

void PlanVoice(Chip& c, int index, size_t frames, VoiceChunk& k, int16_t* row) {
    Voice& v = c.voices[index];
    const uint32_t pitch = std::min<uint32_t>(v.pitch, kMaxPitch);
    k.total = v.fraction + static_cast<uint32_t>(frames) * pitch;
    const uint32_t steps = k.total >> 12;
    k.heard = v.phase == Phase::kOff ? 0 : frames;
    k.ended = false;
    k.blocks = 0;
    bool decode = k.heard > 0;
    if (decode) {
        std::memcpy(row, v.samples + v.position,
                    static_cast<size_t>(kBlockSamples + 1 - v.position) * sizeof row[0]);
        k.out = row + (kBlockSamples + 1 - v.position);
    }
    uint32_t leave = static_cast<uint32_t>(kBlockSamples - v.position);  // steps to the next block
    for (; leave <= steps; leave += kBlockSamples) {
        if (v.flags & kLoopEnd) {
            c.endFlags[index / kVoicesPerCore] |= 1u << (index % kVoicesPerCore);
            v.current = v.loop;
            if (!(v.flags & kLoopRepeat) && decode) {
                // Silent from the frame after the one that left the block: what follows is never
                // heard, and a key on starts afresh.
                k.heard = (leave * 4096u - v.fraction + pitch - 1) / pitch;
                k.ended = true;
                decode = false;
            }
        } else {
            v.current = (v.current + kBlockBytes) & kAddressMask;
        }
        v.flags = c.memory[v.current + 1];
        if (v.flags & kLoopStart) v.loop = v.current;
        if (decode) k.addresses[k.blocks++] = v.current;
    }
    v.position = static_cast<int>(kBlockSamples - (leave - steps));
}

#if defined(__SSE2__)
// 8 x G voices' blocks at a time, in 2 x G chains of four 32-bit lanes: the chains are
// independent, so the processor overlaps their latencies. A lane holds the previous two samples
// as 16-bit halves, so one multiply-add gives s1 * f0 + s2 * f1; the saturating pack is the clip,
// and the new sample goes in below the old one.
template <int G>
[[SPU_INLINE]] inline void DecodeLanes(const uint8_t* memory, VoiceChunk* const* lanes, int count,
                                       Voice* const* voices) {
    constexpr int kLanes = 8 * G;
    int rounds = 0;
    for (int l = 0; l < count; ++l) rounds = std::max(rounds, lanes[l]->blocks);
    alignas(16) int32_t history[kLanes], coefficients[kLanes], nibbles[kBlockSamples][kLanes];
    // The decoded samples of a round, sample by sample; the rows past the block's 28 are padding
    // for the last group of eight.
    alignas(16) int16_t packed[G][kBlockSamples + 4][8] = {};
    for (int l = 0; l < kLanes; ++l)
        history[l] = l < count ? static_cast<int32_t>(static_cast<uint16_t>(voices[l]->s1) |
                                                      (static_cast<uint32_t>(voices[l]->s2) << 16))
                               : 0;
    const __m128i zero = _mm_setzero_si128();
    for (int round = 0; round < rounds; ++round) {
        // Each lane's 28 nibbles as q << (18 - shift), plus the prediction's rounding: the nibbles
        // put on top of their bytes, widened to the top of 32 bits, shifted down by the block's
        // shift; then four lanes' fours turned from lane-major to sample-major.
        for (int quad = 0; quad < 2 * G; ++quad) {
            __m128i parts[4][7];
            for (int q = 0; q < 4; ++q) {
                const int l = quad * 4 + q;
                static const uint8_t kSilent[kBlockBytes] = {};
                const bool on = l < count && round < lanes[l]->blocks;
                const uint8_t* b = on ? memory + lanes[l]->addresses[round] : kSilent;
                const int filter = std::min(4, b[0] >> 4);
                coefficients[l] =
                    on ? static_cast<int32_t>(static_cast<uint16_t>(kFilters[filter][0]) |
                                              (static_cast<uint32_t>(kFilters[filter][1]) << 16))
                       : 0;
                const __m128i down = _mm_cvtsi32_si128(std::min(12, b[0] & 0xF) + 10);
                const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
                const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0));
                const __m128i low = _mm_and_si128(_mm_slli_epi16(raw, 4), top),
                              high = _mm_and_si128(raw, top);
                const __m128i first = _mm_unpacklo_epi8(low, high), second = _mm_unpackhi_epi8(low, high);
                const __m128i words[4] = {_mm_unpacklo_epi8(zero, first), _mm_unpackhi_epi8(zero, first),
                                          _mm_unpacklo_epi8(zero, second), _mm_unpackhi_epi8(zero, second)};
                // Nibble 0 is the fifth: the first two bytes are the header.
                for (int g = 0; g < 7; ++g) {
                    const int n = g + 1;  // the group of four nibbles among the 32 of the block
                    const __m128i w = words[n / 2];
                    const __m128i widened =
                        (n & 1) ? _mm_unpackhi_epi16(zero, w) : _mm_unpacklo_epi16(zero, w);
                    parts[q][g] = _mm_add_epi32(_mm_sra_epi32(widened, down), _mm_set1_epi32(32));
                }
            }
            for (int g = 0; g < 7; ++g) {
                const __m128i a = parts[0][g], b = parts[1][g], c = parts[2][g], d = parts[3][g];
                const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
                const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
                int32_t* at = &nibbles[g * 4][quad * 4];
                _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi64(ab0, cd0));
                _mm_store_si128(reinterpret_cast<__m128i*>(at + kLanes), _mm_unpackhi_epi64(ab0, cd0));
                _mm_store_si128(reinterpret_cast<__m128i*>(at + 2 * kLanes), _mm_unpacklo_epi64(ab1, cd1));
                _mm_store_si128(reinterpret_cast<__m128i*>(at + 3 * kLanes), _mm_unpackhi_epi64(ab1, cd1));
            }
        }
        __m128i p[2 * G], c[2 * G];
        for (int k = 0; k < 2 * G; ++k) {
            p[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(history + 4 * k));
            c[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + 4 * k));
        }
        for (int t = 0; t < kBlockSamples; ++t) {
            for (int k = 0; k < G; ++k) {
                const __m128i* n = reinterpret_cast<const __m128i*>(nibbles[t] + 8 * k);
                const __m128i s0 =
                    _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p[2 * k], c[2 * k]), _mm_load_si128(n)), 6);
                const __m128i s1 = _mm_srai_epi32(
                    _mm_add_epi32(_mm_madd_epi16(p[2 * k + 1], c[2 * k + 1]), _mm_load_si128(n + 1)), 6);
                const __m128i clipped = _mm_packs_epi32(s0, s1);
                _mm_store_si128(reinterpret_cast<__m128i*>(packed[k][t]), clipped);
                p[2 * k] = _mm_or_si128(_mm_slli_epi32(p[2 * k], 16), _mm_unpacklo_epi16(clipped, zero));
                p[2 * k + 1] =
                    _mm_or_si128(_mm_slli_epi32(p[2 * k + 1], 16), _mm_unpackhi_epi16(clipped, zero));
            }
        }
        alignas(16) int32_t after[kLanes];
        for (int k = 0; k < 2 * G; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(after + 4 * k), p[k]);
        for (int l = 0; l < count; ++l)
            if (round < lanes[l]->blocks) history[l] = after[l];
        // Sample-major back to lane-major, eight samples of eight lanes at a time, into the rows
        // of the lanes that have a block this round.
        for (int k = 0; k < G; ++k) {
            for (int part = 0; part < 4; ++part) {
                __m128i r[8];
                for (int t = 0; t < 8; ++t)
                    r[t] = _mm_load_si128(reinterpret_cast<const __m128i*>(packed[k][8 * part + t]));
                const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
                const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
                const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
                const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
                const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
                const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
                const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
                const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
                const __m128i rows[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4),
                                         _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
                                         _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                                         _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
                for (int q = 0; q < 8; ++q) {
                    const int l = 8 * k + q;
                    if (l >= count || round >= lanes[l]->blocks) continue;
                    // The block's last four samples end it: no store goes past them.
                    auto* to = reinterpret_cast<__m128i*>(lanes[l]->out + round * kBlockSamples + 8 * part);
                    if (part < 3)
                        _mm_storeu_si128(to, rows[q]);
                    else
                        _mm_storel_epi64(to, rows[q]);
                }
            }
        }
    }
    for (int l = 0; l < count; ++l) {
        voices[l]->s1 = static_cast<int16_t>(history[l] & 0xFFFF);
        voices[l]->s2 = static_cast<int16_t>(static_cast<uint32_t>(history[l]) >> 16);
    }
}
#endif

// Sixteen voices' decoders side by side: four chains, enough to hide the multiply's latency.
constexpr int kDecodeGroups = 2;

// Decodes the planned blocks of every voice that is heard, into its row.
[[SPU_INLINE]] inline void DecodePlanned(Chip& c, Scratch& s) {
#if defined(__SSE2__)
    constexpr int kGroups = kDecodeGroups;
    VoiceChunk* lanes[8 * kGroups];
    Voice* voices[8 * kGroups];
    int count = 0;
    for (int i = 0; i < kVoices; ++i) {
        if (s.chunks[i].blocks == 0) continue;
        lanes[count] = &s.chunks[i];
        voices[count] = &c.voices[i];
        if (++count == 8 * kGroups) {
            DecodeLanes<kGroups>(c.memory, lanes, count, voices);
            count = 0;
        }
    }
    // The rest in as few groups of eight as hold them.
    if (count > 8 * (kGroups - 1))
        DecodeLanes<kGroups>(c.memory, lanes, count, voices);
    else if (count > 8)
        DecodeLanes<(kGroups > 1 ? kGroups - 1 : 1)>(c.memory, lanes, count, voices);
    else if (count > 0)
        DecodeLanes<1>(c.memory, lanes, count, voices);
#else
    for (int i = 0; i < kVoices; ++i) {
        VoiceChunk& k = s.chunks[i];
        for (int b = 0; b < k.blocks; ++b)
            DecodeBlock(c.memory + k.addresses[b], k.out + b * kBlockSamples, c.voices[i].s1, c.voices[i].s2);
    }
#endif
}

// Frame f lies between row[i] and row[i + 1] at a fraction of 12 bits, where i and the fraction
// are fraction + f * pitch: previous + ((next - previous) * fraction >> 12), which is also
// (previous * (4096 - fraction) + next * fraction) >> 12, one multiply-add of the two neighbours.

[[SPU_INLINE]] inline void Interpolate(const int16_t* row, uint32_t fraction, uint32_t pitch, size_t frames,
                                       int16_t* out) {
    size_t f = 0;
    uint32_t at = fraction;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0xFFF), whole = _mm_set1_epi32(4096);
    const __m128i step = _mm_set1_epi32(static_cast<int32_t>(4 * pitch));
    __m128i ats = _mm_setr_epi32(static_cast<int32_t>(at), static_cast<int32_t>(at + pitch),
                                 static_cast<int32_t>(at + 2 * pitch), static_cast<int32_t>(at + 3 * pitch));
    for (; f + 4 <= frames; f += 4, at += 4 * pitch) {
        int32_t pairs[4];
        std::memcpy(&pairs[0], row + (at >> 12), 4);
        std::memcpy(&pairs[1], row + ((at + pitch) >> 12), 4);
        std::memcpy(&pairs[2], row + ((at + 2 * pitch) >> 12), 4);
        std::memcpy(&pairs[3], row + ((at + 3 * pitch) >> 12), 4);
        const __m128i fractions = _mm_and_si128(ats, mask);
        const __m128i weights = _mm_or_si128(_mm_sub_epi32(whole, fractions), _mm_slli_epi32(fractions, 16));
        const __m128i mixed = _mm_srai_epi32(
            _mm_madd_epi16(_mm_setr_epi32(pairs[0], pairs[1], pairs[2], pairs[3]), weights), 12);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + f), _mm_packs_epi32(mixed, mixed));
        ats = _mm_add_epi32(ats, step);
    }
#endif
    for (; f < frames; ++f, at += pitch) {
        const int previous = row[at >> 12], next = row[(at >> 12) + 1];
        out[f] = static_cast<int16_t>(previous + (((next - previous) * static_cast<int>(at & 0xFFF)) >> 12));
    }
}

// The planned and decoded chunk of one voice, added into its core's two sums: the frames
// interpolated between the row's source samples at the voice's pitch, then the envelope's runs of
// equal level, each scaling its frames in one plain loop.
template <bool kWide>
[[SPU_INLINE]] inline void MixVoice(Chip& c, int index, size_t frames, const VoiceChunk& k,
                                    const int16_t* row, int* __restrict sumLeft, int* __restrict sumRight) {
    Voice& v = c.voices[index];
    const uint32_t pitch = std::min<uint32_t>(v.pitch, kMaxPitch);
    if (k.heard > 0) {
        if (k.blocks > 0) {
            // The block the voice plays on with, and its previous sample.
            const int16_t* last = k.out + (k.blocks - 1) * kBlockSamples;
            std::memcpy(v.samples, last - 1, (kBlockSamples + 1) * sizeof v.samples[0]);
        }
        // Between two 16-bit samples, so 16 bits too: the scaling below is then 16 by 16 bits,
        // which goes eight frames at a time.
        int16_t source[kChunk];
        Interpolate(row, v.fraction, pitch, k.heard, source);
        const auto gainLeft = static_cast<int16_t>(Gain(v.volumeLeft));
        const auto gainRight = static_cast<int16_t>(Gain(v.volumeRight));
        const Envelope envelope(v);
        for (size_t f = 0; f < k.heard;) {
            const size_t run = EnvelopeRun(envelope, v.phase, v.level, v.envelopeCount, k.heard - f);
            if (v.level != 0)
                Scale<kWide>(source, static_cast<int16_t>(v.level), gainLeft, gainRight, f, f + run, sumLeft,
                             sumRight);
            f += run;
        }
        if (k.ended) {
            v.phase = Phase::kOff;
            v.level = 0;
        }
    }
    v.fraction = k.total & 0xFFF;
}

// Mixes the frames chunk by chunk. Compiled twice: for the processors the build targets, and,
// where the compiler can, for those with the wide vector registers, chosen when the chip starts;
// both give the same samples.
template <bool kWide>
[[SPU_INLINE]] inline void MixFrames(Chip& c, Scratch& s, int16_t* out, size_t frames) {
    const int master[2][2] = {{Gain(c.masterLeft[0]), Gain(c.masterRight[0])},
                              {Gain(c.masterLeft[1]), Gain(c.masterRight[1])}};
    int sum[2][2][kChunk];
    for (size_t at = 0; at < frames; at += kChunk) {
        const size_t n = std::min(kChunk, frames - at);
        std::memset(sum, 0, sizeof sum);
        for (int i = 0; i < kVoices; ++i) PlanVoice(c, i, n, s.chunks[i], s.rows[i]);
        DecodePlanned(c, s);
        for (int i = 0; i < kVoices; ++i)
            MixVoice<kWide>(c, i, n, s.chunks[i], s.rows[i], sum[i / kVoicesPerCore][0],
                            sum[i / kVoicesPerCore][1]);
        // Core 0's output goes into core 1, whose master volume is the output's.
        int16_t* o = out + at * 2;
        size_t f = 0;
#if defined(__SSE2__)
        // Eight frames at a time: the saturating packs are the clamps, and each volume multiplies
        // 16 by 16 bits into 32 (a volume of -32768 on a sample of -32768 gives 32768, which only
        // the last clamp brings back).
        const __m128i zero = _mm_setzero_si128();
        __m128i volume[2][2];
        for (int core = 0; core < 2; ++core)
            for (int side = 0; side < 2; ++side)
                volume[core][side] = _mm_set1_epi32(master[core][side] & 0xFFFF);
        auto scaled = [&](__m128i samples, __m128i v, __m128i* low, __m128i* high) {
            *low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(samples, zero), v), 15);
            *high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(samples, zero), v), 15);
        };
        for (; f + 8 <= n; f += 8) {
            __m128i sides[2];
            for (int side = 0; side < 2; ++side) {
                const auto* s0 = reinterpret_cast<const __m128i*>(sum[0][side] + f);
                const auto* s1 = reinterpret_cast<const __m128i*>(sum[1][side] + f);
                __m128i low, high;
                scaled(_mm_packs_epi32(_mm_loadu_si128(s0), _mm_loadu_si128(s0 + 1)), volume[0][side], &low,
                       &high);
                const __m128i both = _mm_packs_epi32(_mm_add_epi32(low, _mm_loadu_si128(s1)),
                                                     _mm_add_epi32(high, _mm_loadu_si128(s1 + 1)));
                scaled(both, volume[1][side], &low, &high);
                sides[side] = _mm_packs_epi32(low, high);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + f * 2), _mm_unpacklo_epi16(sides[0], sides[1]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + f * 2 + 8),
                             _mm_unpackhi_epi16(sides[0], sides[1]));
        }
#endif
        for (; f < n; ++f) {
            for (int side = 0; side < 2; ++side) {
                const int core0 = (Clamp16(sum[0][side][f]) * master[0][side]) >> 15;
                o[f * 2 + side] =
                    static_cast<int16_t>(Clamp16((Clamp16(core0 + sum[1][side][f]) * master[1][side]) >> 15));
            }
        }
    }
}

void MixFramesBaseline(Chip& c, Scratch& s, int16_t* out, size_t frames) {
    MixFrames<false>(c, s, out, frames);
}

#if defined(TALVO_SPU_AVX2)
[[gnu::target("avx2")]] void MixFramesWide(Chip& c, Scratch& s, int16_t* out, size_t frames) {
    MixFrames<true>(c, s, out, frames);
}
#endif

std::atomic<bool> g_bBaselineOnly{false};

bool UseWide() {
#if defined(TALVO_SPU_AVX2)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && !g_bBaselineOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

}  // namespace

void Render(int16_t* out, size_t frames) {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    Scratch& s = S();
#if defined(TALVO_SPU_AVX2)
    if (UseWide())
        MixFramesWide(c, s, out, frames);
    else
#endif
        MixFramesBaseline(c, s, out, frames);
    c.rendered += frames;
}

void UseBaselineMixing(bool on) { g_bBaselineOnly.store(on); }
bool MixesWide() { return UseWide(); }

uint64_t FramesRendered() {
    Chip& c = C();
    std::lock_guard lock(c.mutex);
    return c.rendered;
}

// ---- The mixer thread ----

void StartMixer(Pace pace, bool forDevice) {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    if (m.running) return;
    m.running = true;
    m.stop = false;
    m.pace = pace;
    m.forDevice = forDevice && pace == Pace::kCaller;
    m.target = m.done = m.fields = 0;
    m.queue.assign(kDeviceQueueFrames * 2, 0);
    m.queueHead = m.queueCount = 0;
    if (pace != Pace::kCaller) m.thread = std::thread(MixerMain);
}

void StopMixer() {
    Mixer& m = M();
    std::thread t;
    {
        std::unique_lock lock(m.mutex);
        if (!m.running) return;
        if (m.pace == Pace::kCaller) {
            m.running = false;
            return;
        }
        // The fields that passed are mixed to the end: the output holds all of them.
        if (m.pace != Pace::kDevice) m.mixed.wait(lock, [&] { return m.done >= m.target; });
        m.stop = true;
        t = std::move(m.thread);
    }
    m.wake.notify_all();
    t.join();
    std::lock_guard lock(m.mutex);
    m.running = false;
    m.mixed.notify_all();
}

bool MixerRunning() {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    return m.running;
}

void OnVblank() {
    Mixer& m = M();
    size_t frames = 0;
    {
        std::lock_guard lock(m.mutex);
        if (!m.running || (m.pace != Pace::kVblank && m.pace != Pace::kCaller)) return;
        ++m.fields;
        m.target = m.fields * kFieldNumerator / kFieldDenominator;
        if (m.pace == Pace::kCaller) {
            frames = static_cast<size_t>(m.target - m.done);
            m.done = m.target;
        }
    }
    if (m.pace != Pace::kCaller) {
        m.wake.notify_all();
        return;
    }
    // One report a field, after all of it: the listener's reports then fall on the same samples
    // in every run.
    int16_t piece[kPiece * 2];
    for (size_t left = frames; left > 0;) {
        const size_t n = std::min(kPiece, left);
        Render(piece, n);
        Deliver(piece, n);
        if (m.forDevice) QueueForDevice(m, piece, n);
        left -= n;
    }
    if (auto* listener = m.listener.load()) listener();
}

bool Advance(size_t frames, uint32_t timeoutMs) {
    Mixer& m = M();
    std::unique_lock lock(m.mutex);
    if (!m.running || m.pace != Pace::kManual) return false;
    m.target += frames;
    const uint64_t want = m.target;
    m.wake.notify_all();
    return m.mixed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m.done >= want || !m.running;
    }) && m.done >= want;
}

size_t TakeOutput(int16_t* out, size_t frames) {
    Mixer& m = M();
    size_t n;
    {
        std::lock_guard lock(m.mutex);
        if (!m.running || (m.pace != Pace::kDevice && !m.forDevice)) return 0;
        n = std::min(frames, m.queueCount);
        for (size_t i = 0; i < n; ++i) {
            out[i * 2] = m.queue[m.queueHead * 2];
            out[i * 2 + 1] = m.queue[m.queueHead * 2 + 1];
            m.queueHead = (m.queueHead + 1) % kDeviceQueueFrames;
        }
        m.queueCount -= n;
    }
    m.wake.notify_all();
    return n;
}

size_t QueuedOutput() {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    return m.queueCount;
}

void SetMixListener(void (*listener)()) { M().listener.store(listener); }

// ---- Outputs ----

bool SetOutputFile(const std::string& path, std::string* error) {
    Outputs& o = O();
    std::lock_guard lock(o.mutex);
    if (o.file) {
        *error = "an audio file is already being written";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[44];
    WavHeader(header, 0);
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header) {
        *error = path + ": " + std::strerror(errno);
        std::fclose(f);
        return false;
    }
    o.file = f;
    o.path = path;
    o.fileFrames = 0;
    o.headerFrames = 0;
    o.writeFailed = false;
    o.writeError = 0;
    return true;
}

bool CloseOutputFile(std::string* error) {
    Outputs& o = O();
    std::lock_guard lock(o.mutex);
    if (!o.file) return true;
    if (!o.writeFailed) RefreshHeader(o);
    errno = 0;
    if (std::fclose(o.file) != 0 && !o.writeFailed) {
        o.writeFailed = true;
        o.writeError = errno ? errno : EIO;
    }
    // The reason is the first failure's, not what a later call left in errno.
    if (o.writeFailed) *error = o.path + ": " + std::strerror(o.writeError ? o.writeError : EIO);
    o.file = nullptr;
    return !o.writeFailed;
}

void CaptureOutput(bool on) {
    Outputs& o = O();
    std::lock_guard lock(o.mutex);
    o.capture = on;
    if (!on) o.captured.clear();
}

std::vector<int16_t> TakeCaptured() {
    Outputs& o = O();
    std::lock_guard lock(o.mutex);
    std::vector<int16_t> out;
    out.swap(o.captured);
    return out;
}

}  // namespace sdk::spu2
