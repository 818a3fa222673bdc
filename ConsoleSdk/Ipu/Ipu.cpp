#include "ConsoleSdk/Ipu/Ipu.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Dma/DmaInternal.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/Ipu/IpuCodes.h"
#include "ConsoleSdk/Registers.h"

namespace sdk::ipu {
namespace {

using namespace codes;

// Coefficient look-up by the next 16 bits: length | run << 8 | level << 16 | kind << 24.
constexpr uint32_t kKindInvalid = 0, kKindCode = 1, kKindEnd = 2, kKindEscape = 3;

struct Tables {
    uint32_t coefficient[1 << 16] = {};
    uint8_t dcLuma[1 << 9][2] = {};     // size, length
    uint8_t dcChroma[1 << 10][2] = {};  // size, length
    IdctBasis basis;

    static void Fill(uint32_t* table, int indexBits, uint32_t bits, int length, uint32_t value) {
        const int spare = indexBits - length;
        const uint32_t first = bits << spare;
        for (uint32_t i = 0; i < (1u << spare); ++i) table[first + i] = value;
    }
    Tables() {
        for (const RunLevelCode& c : kCoefficientCodes)
            Fill(coefficient, 16, c.bits, c.length,
                 uint32_t(c.length) | uint32_t(c.run) << 8 | uint32_t(c.level) << 16 | kKindCode << 24);
        Fill(coefficient, 16, kEndOfBlockBits, kEndOfBlockLength,
             uint32_t(kEndOfBlockLength) | kKindEnd << 24);
        Fill(coefficient, 16, kEscapeBits, kEscapeLength, uint32_t(kEscapeLength) | kKindEscape << 24);
        for (int s = 0; s < 12; ++s) {
            const Code l = kDcSizeLuma[s], c = kDcSizeChroma[s];
            for (uint32_t i = 0; i < (1u << (9 - l.length)); ++i) {
                dcLuma[(l.bits << (9 - l.length)) + i][0] = uint8_t(s);
                dcLuma[(l.bits << (9 - l.length)) + i][1] = l.length;
            }
            for (uint32_t i = 0; i < (1u << (10 - c.length)); ++i) {
                dcChroma[(c.bits << (10 - c.length)) + i][0] = uint8_t(s);
                dcChroma[(c.bits << (10 - c.length)) + i][1] = c.length;
            }
        }
    }
};

const Tables& T() {
    static const Tables t;
    return t;
}

enum class Op { None, Fdec, Setiq, Idec };

class Unit;
Unit& U();

class Unit {
public:
    std::mutex m;

    // Input: a ring of bytes, and the bits taken from it (most significant first in acc; the bits
    // below the nbits valid ones are 0).
    uint8_t fifo[kInputFifoBytes];
    uint32_t head = 0, count = 0;
    uint64_t acc = 0;
    int nbits = 0;
    int pendingSkip = 0;  // BCLR's bit pointer, taken from the next input

    uint32_t ctrl = 0;  // settings, ECD, SCD
    bool busy = false;
    Op op = Op::None;
    uint32_t cmd = 0;
    uint32_t data = 0;
    int fdecSkip = 0;
    int setiqIndex = 0;

    int qscaleCode = 1;
    bool dtd = false;
    int dcPred[3] = {};

    uint8_t out[2 * kMacroblockBytes];
    uint32_t outHead = 0, outCount = 0;
    uint8_t iq[64];

    // Set while a command or a drain runs: a delivery in the middle adds input and no more.
    bool working = false;
    std::unique_lock<std::mutex>* lock = nullptr;
    bool raise = false;
    Stats stats;

    Unit() { PowerOn(); }

    void PowerOn() {
        head = count = 0;
        acc = 0;
        nbits = 0;
        pendingSkip = 0;
        ctrl = 0;
        busy = false;
        op = Op::None;
        cmd = data = 0;
        outHead = outCount = 0;
        std::memcpy(iq, kDefaultIntraMatrix, 64);
    }

    // ---- input -----------------------------------------------------------------------------------
    uint32_t Free() const { return kInputFifoBytes - count; }
    void Append(const uint8_t* p, uint32_t bytes) {
        const uint32_t at = (head + count) % kInputFifoBytes;
        const uint32_t first = std::min(bytes, kInputFifoBytes - at);
        std::memcpy(fifo + at, p, first);
        std::memcpy(fifo, p + first, bytes - first);
        count += bytes;
    }
    void FillFromFifo() {
        while (nbits <= 56 && count > 0) {
            acc |= uint64_t(fifo[head]) << (56 - nbits);
            head = (head + 1) % kInputFifoBytes;
            --count;
            nbits += 8;
        }
        if (pendingSkip && nbits >= pendingSkip) {
            Skip(pendingSkip);
            pendingSkip = 0;
        }
    }
    // Asks channel 4 for more input, the lock left meanwhile; true when some came.
    bool Pull() {
        if (!lock || Free() < 16) return false;
        const uint32_t before = count;
        lock->unlock();
        dma::Resume(kChannelToIpu);
        lock->lock();
        return count != before;
    }
    bool Ensure(int n) {
        if (nbits >= n) return true;
        FillFromFifo();
        while (nbits < n || pendingSkip) {
            if (!Pull()) return nbits >= n && !pendingSkip;
            FillFromFifo();
        }
        return true;
    }
    uint32_t Peek(int n) const { return uint32_t(acc >> (64 - n)); }
    void Skip(int n) {
        acc = n >= 64 ? 0 : acc << n;
        nbits -= n;
    }
    bool Get(int n, uint32_t& v) {
        if (!Ensure(n)) return false;
        v = Peek(n);
        Skip(n);
        return true;
    }

    // ---- commands ----------------------------------------------------------------------------------
    void End(bool error) {
        if (error) {
            ctrl |= kCtrlEcd;
            ++stats.errors;
        }
        busy = false;
        op = Op::None;
        raise = true;
    }

    void Start(uint32_t command) {
        if (busy) return;  // the unit takes no command while one runs
        ++stats.commands;
        cmd = command;
        ctrl &= ~(kCtrlEcd | kCtrlScd);
        busy = true;
        switch (command >> kCommandShift) {
            case kCmdBclr:
                head = count = 0;
                acc = 0;
                nbits = 0;
                pendingSkip = int(command & 0x7F);
                End(false);
                return;
            case kCmdFdec:
                op = Op::Fdec;
                fdecSkip = int(command & kIdecFbMask);
                break;
            case kCmdSetiq:
                op = Op::Setiq;
                fdecSkip = int(command & kIdecFbMask);
                setiqIndex = 0;
                break;
            case kCmdIdec:
                if ((command & kIdecOfm) || (ctrl & (kCtrlIvf | kCtrlMp1))) {
                    End(true);
                    return;
                }
                op = Op::Idec;
                fdecSkip = int(command & kIdecFbMask);
                qscaleCode = int((command >> kIdecQscShift) & 31);
                dtd = (command & kIdecDtd) != 0;
                for (int& p : dcPred) p = 1 << (7 + ((ctrl >> kCtrlIdpShift) & 3));
                break;
            default:
                End(true);
                return;
        }
        Advance();
    }

    // Runs the command as far as its input and output allow.
    void Advance() {
        if (!busy) return;
        if (fdecSkip) {
            if (!Ensure(fdecSkip)) return;  // waits for input
            Skip(fdecSkip);
            fdecSkip = 0;
        }
        switch (op) {
            case Op::Fdec: {
                // The 32 bits that are there; a stream's last bits read as zeros after it.
                Ensure(32);
                FillFromFifo();
                data = nbits ? uint32_t(acc >> 32) : 0;
                End(false);
                break;
            }
            case Op::Setiq:
                while (setiqIndex < 64) {
                    uint32_t v;
                    if (!Get(8, v)) return;
                    iq[kZigzag[setiqIndex++]] = uint8_t(v);
                }
                End(false);
                break;
            case Op::Idec:
                Produce();
                break;
            default:
                break;
        }
    }

    // IDEC: decodes macroblocks while the output FIFO has room for one.
    void Produce() {
        while (op == Op::Idec && outCount + kMacroblockBytes <= sizeof out) {
            // A start code (23 zero bits) or input that ends in zeros between macroblocks ends it.
            const bool whole = Ensure(23);
            if (nbits == 0 || Peek(std::min(nbits, 23)) == 0) {
                if (whole) ctrl |= kCtrlScd;
                Skip(nbits % 8);
                End(false);
                return;
            }
            if (!Macroblock()) {
                End(true);
                return;
            }
            ++stats.macroblocks;
        }
    }

    bool Block(int component, int32_t* f, int idp, int qscale, const uint8_t* scan) {
        const Tables& t = T();
        std::memset(f, 0, 64 * sizeof(int32_t));
        Ensure(10);
        FillFromFifo();
        int size, length;
        if (component == 0) {
            const uint8_t* e = t.dcLuma[uint32_t(acc >> 55)];
            size = e[0];
            length = e[1];
        } else {
            const uint8_t* e = t.dcChroma[uint32_t(acc >> 54)];
            size = e[0];
            length = e[1];
        }
        if (length == 0 || length > nbits) return false;
        Skip(length);
        int diff = 0;
        if (size) {
            uint32_t v;
            if (!Get(size, v)) return false;
            diff = v < (1u << (size - 1)) ? int(v) - (1 << size) + 1 : int(v);
        }
        dcPred[component] += diff;
        auto saturate = [](int v) { return v < -2048 ? -2048 : (v > 2047 ? 2047 : v); };
        f[0] = saturate(dcPred[component] * (8 >> idp));
        int sum = f[0];
        int i = 0;
        for (;;) {
            // 24 bits hold the longest code and its sign: the FIFO is read only when fewer are left.
            if (nbits < 24) {
                Ensure(16);
                FillFromFifo();
            }
            const uint32_t e = t.coefficient[uint32_t(acc >> 48)];
            const int length = int(e & 0xFF);
            const uint32_t kind = e >> 24;
            if (kind == kKindInvalid || length > nbits) return false;
            Skip(length);
            if (kind == kKindEnd) break;
            int run, level;
            if (kind == kKindCode) {
                uint32_t sign;
                if (!Get(1, sign)) return false;
                run = int((e >> 8) & 0xFF);
                level = int((e >> 16) & 0xFF);
                if (sign) level = -level;
            } else {
                uint32_t r, l;
                if (!Get(6, r) || !Get(12, l)) return false;
                run = int(r);
                level = int(l & 0x800 ? int(l) - 4096 : int(l));
                if (level == 0 || level == -2048) return false;
            }
            i += run + 1;
            if (i > 63) return false;
            const int pos = scan[i];
            const int magnitude = (2 * (level < 0 ? -level : level) * iq[pos] * qscale) / 32;
            const int v = saturate(level < 0 ? -magnitude : magnitude);
            f[pos] = v;
            sum += v;
        }
        if ((sum & 1) == 0) f[63] ^= 1;
        return true;
    }

    // The exact separable inverse DCT: the row pass's 32-bit sums, the column pass's 64-bit sums
    // of basis times row sums, shifted and rounded once. A block whose only coefficient is the DC
    // term is one value.
    static void Idct(const int32_t* f, uint8_t* pixels, int stride) {
        const IdctBasis& b = T().basis;
        constexpr int64_t kHalf = int64_t(1) << (kIdctShift - 1);
        bool onlyDc = true;
        for (int u = 1; u < 64 && onlyDc; ++u) onlyDc = f[u] == 0;
        if (onlyDc) {
            // Every pixel the same: the first basis row is constant.
            const int64_t s = int64_t(b.b[0][0]) * (b.b[0][0] * f[0]);
            const uint8_t p = ClampByte(int((s + kHalf) >> kIdctShift));
            for (int y = 0; y < 8; ++y) std::memset(pixels + y * stride, p, 8);
            return;
        }
#if defined(__SSE2__)
        IdctSse2(f, pixels, stride);
#else
        IdctScalar(f, pixels, stride);
#endif
    }

    // Each basis row is even or odd about the middle (b[u][7 - x] = (-1)^u b[u][x], exactly, in the
    // rounded table too), so each pass sums the even and the odd terms once for both halves.
    static void IdctScalar(const int32_t* f, uint8_t* pixels, int stride) {
        const IdctBasis& b = T().basis;
        constexpr int64_t kHalf = int64_t(1) << (kIdctShift - 1);
        int32_t tmp[8][8];
        int rows[8], n = 0;
        for (int v = 0; v < 8; ++v) {
            const int32_t* r = f + 8 * v;
            bool any = false;
            for (int u = 0; u < 8; ++u) any |= r[u] != 0;
            if (!any) continue;
            rows[n++] = v;
            for (int x = 0; x < 4; ++x) {
                const int32_t e = b.b[0][x] * r[0] + b.b[2][x] * r[2] + b.b[4][x] * r[4] + b.b[6][x] * r[6];
                const int32_t o = b.b[1][x] * r[1] + b.b[3][x] * r[3] + b.b[5][x] * r[5] + b.b[7][x] * r[7];
                tmp[v][x] = e + o;
                tmp[v][7 - x] = e - o;
            }
        }
        for (int y = 0; y < 4; ++y) {
            int64_t e[8] = {}, o[8] = {};
            for (int i = 0; i < n; ++i) {
                const int v = rows[i];
                const int64_t c = b.b[v][y];
                int64_t* acc = (v & 1) ? o : e;
                for (int x = 0; x < 8; ++x) acc[x] += c * tmp[v][x];
            }
            uint8_t* top = pixels + y * stride;
            uint8_t* bottom = pixels + (7 - y) * stride;
            for (int x = 0; x < 8; ++x) {
                top[x] = ClampByte(int((e[x] + o[x] + kHalf) >> kIdctShift));
                bottom[x] = ClampByte(int((e[x] - o[x] + kHalf) >> kIdctShift));
            }
        }
    }

#if defined(__SSE2__)
    // The same sums in 16-bit lanes (pmaddwd: pairs of 16-bit products summed into 32 bits).
    // Coefficients (at most 2,048 in size) and basis values (at most 4,096) fit 16 bits, and a row
    // sum fits 26 bits. A row sum t is taken as h * 2^13 + l with 0 <= l < 2^13, so that both
    // column sums, of basis times h and of basis times l, fit 32 bits; the column's whole sum is
    // H * 2^13 + L, and (H * 2^13 + L + 2^25) >> 26 is exactly (H + (L >> 13) + 2^12) >> 13.
    struct IdctPairs {
        __m128i row[4][2];     // basis rows 2p and 2p + 1 interleaved, for x 0-3 and 4-7
        __m128i column[8][4];  // (b[2p][y], b[2p + 1][y]) in every 32-bit lane
    };
    static const IdctPairs& Pairs() {
        static const IdctPairs pairs = [] {
            const IdctBasis& b = T().basis;
            IdctPairs t;
            for (int p = 0; p < 4; ++p) {
                for (int half = 0; half < 2; ++half) {
                    alignas(16) int16_t lanes[8];
                    for (int k = 0; k < 4; ++k) {
                        lanes[2 * k] = int16_t(b.b[2 * p][4 * half + k]);
                        lanes[2 * k + 1] = int16_t(b.b[2 * p + 1][4 * half + k]);
                    }
                    t.row[p][half] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
                }
                for (int y = 0; y < 8; ++y)
                    t.column[y][p] = _mm_set1_epi32(int32_t(uint32_t(uint16_t(b.b[2 * p][y])) |
                                                            uint32_t(uint16_t(b.b[2 * p + 1][y])) << 16));
            }
            return t;
        }();
        return pairs;
    }

    static void IdctSse2(const int32_t* f, uint8_t* pixels, int stride) {
        const IdctPairs& c = Pairs();
        const __m128i lowBits = _mm_set1_epi32((1 << 13) - 1);
        __m128i high[8], low[8];
        int pairsWith = 0;  // bit p: row 2p or 2p + 1 has a coefficient
        for (int v = 0; v < 8; ++v) {
            const __m128i* r = reinterpret_cast<const __m128i*>(f + 8 * v);
            const __m128i coefficients = _mm_packs_epi32(_mm_loadu_si128(r), _mm_loadu_si128(r + 1));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(coefficients, _mm_setzero_si128())) == 0xFFFF) {
                high[v] = low[v] = _mm_setzero_si128();
                continue;
            }
            pairsWith |= 1 << (v >> 1);
            // Coefficients 2p and 2p + 1 in every 32-bit lane.
            const __m128i pairs[4] = {
                _mm_shuffle_epi32(coefficients, 0x00), _mm_shuffle_epi32(coefficients, 0x55),
                _mm_shuffle_epi32(coefficients, 0xAA), _mm_shuffle_epi32(coefficients, 0xFF)};
            __m128i sum[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
            for (int p = 0; p < 4; ++p) {
                sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(pairs[p], c.row[p][0]));
                sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(pairs[p], c.row[p][1]));
            }
            high[v] = _mm_packs_epi32(_mm_srai_epi32(sum[0], 13), _mm_srai_epi32(sum[1], 13));
            low[v] = _mm_packs_epi32(_mm_and_si128(sum[0], lowBits), _mm_and_si128(sum[1], lowBits));
        }
        // Rows 2p and 2p + 1 interleaved for the column pass, for x 0-3 and 4-7.
        __m128i h[4][2], l[4][2];
        for (int p = 0; p < 4; ++p) {
            h[p][0] = _mm_unpacklo_epi16(high[2 * p], high[2 * p + 1]);
            h[p][1] = _mm_unpackhi_epi16(high[2 * p], high[2 * p + 1]);
            l[p][0] = _mm_unpacklo_epi16(low[2 * p], low[2 * p + 1]);
            l[p][1] = _mm_unpackhi_epi16(low[2 * p], low[2 * p + 1]);
        }
        const __m128i round = _mm_set1_epi32(1 << 12);
        for (int y = 0; y < 8; ++y) {
            __m128i hs[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
            __m128i ls[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
            for (int p = 0; p < 4; ++p) {
                if (!(pairsWith & (1 << p))) continue;
                const __m128i basis = c.column[y][p];
                for (int half = 0; half < 2; ++half) {
                    hs[half] = _mm_add_epi32(hs[half], _mm_madd_epi16(h[p][half], basis));
                    ls[half] = _mm_add_epi32(ls[half], _mm_madd_epi16(l[p][half], basis));
                }
            }
            __m128i value[2];
            for (int half = 0; half < 2; ++half)
                value[half] = _mm_srai_epi32(
                    _mm_add_epi32(_mm_add_epi32(hs[half], _mm_srai_epi32(ls[half], 13)), round), 13);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(value[0], value[1]), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + y * stride), bytes);
        }
    }
#endif

    // YCbCrToRgb's sums for a macroblock, the chroma terms taken once for the 2 x 2 pixels that
    // share them.
    static void ToRgb(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* mb) {
#if defined(__SSE2__)
        // The same sums in 16-bit lanes: each factor is its multiple of 2^16 plus a 16-bit rest,
        // (k * 2^16 * c + rest * c + 2^15) >> 16 = k * c + ((rest * c + 2^15) >> 16), and every sum
        // of a pixel's luma and a chroma term fits 16 bits before the clamp.
        const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128),
                      round = _mm_set1_epi32(1 << 15);
        const __m128i toRed = _mm_set1_epi32(int32_t(uint32_t(26345) << 16));  // (u, w): 0 u + 26,345 w
        const __m128i toGreen = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-22554)) | uint32_t(18734) << 16));
        const __m128i toBlue = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-14942))));
        const __m128i alpha = _mm_set1_epi8(char(0x80));
        auto term = [&](__m128i lo, __m128i hi, __m128i factors) {
            const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(lo, factors), round), 16);
            const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(hi, factors), round), 16);
            return _mm_packs_epi32(a, b);
        };
        for (int cy = 0; cy < 8; ++cy) {
            const __m128i u = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + cy * 8)), zero),
                centre);
            const __m128i w = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + cy * 8)), zero),
                centre);
            const __m128i uwLo = _mm_unpacklo_epi16(u, w), uwHi = _mm_unpackhi_epi16(u, w);
            const __m128i r = _mm_add_epi16(w, term(uwLo, uwHi, toRed));
            const __m128i g = _mm_sub_epi16(term(uwLo, uwHi, toGreen), w);
            const __m128i b = _mm_add_epi16(_mm_add_epi16(u, u), term(uwLo, uwHi, toBlue));
            // Each chroma term twice, for the two pixels of a row that share it.
            const __m128i r0 = _mm_unpacklo_epi16(r, r), r1 = _mm_unpackhi_epi16(r, r);
            const __m128i g0 = _mm_unpacklo_epi16(g, g), g1 = _mm_unpackhi_epi16(g, g);
            const __m128i b0 = _mm_unpacklo_epi16(b, b), b1 = _mm_unpackhi_epi16(b, b);
            for (int dy = 0; dy < 2; ++dy) {
                const int row = 2 * cy + dy;
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + row * 16));
                const __m128i y0 = _mm_unpacklo_epi8(y, zero), y1 = _mm_unpackhi_epi8(y, zero);
                const __m128i red = _mm_packus_epi16(_mm_add_epi16(y0, r0), _mm_add_epi16(y1, r1));
                const __m128i green = _mm_packus_epi16(_mm_add_epi16(y0, g0), _mm_add_epi16(y1, g1));
                const __m128i blue = _mm_packus_epi16(_mm_add_epi16(y0, b0), _mm_add_epi16(y1, b1));
                const __m128i rgLo = _mm_unpacklo_epi8(red, green), rgHi = _mm_unpackhi_epi8(red, green);
                const __m128i baLo = _mm_unpacklo_epi8(blue, alpha), baHi = _mm_unpackhi_epi8(blue, alpha);
                __m128i* to = reinterpret_cast<__m128i*>(mb + row * 64);
                _mm_storeu_si128(to, _mm_unpacklo_epi16(rgLo, baLo));
                _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(rgLo, baLo));
                _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(rgHi, baHi));
                _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(rgHi, baHi));
            }
        }
#else
        for (int cy = 0; cy < 8; ++cy)
            for (int cx = 0; cx < 8; ++cx) {
                const int u = cb[cy * 8 + cx] - 128, w = cr[cy * 8 + cx] - 128;
                const int r = (91881 * w + 32768) >> 16, g = (-22554 * u - 46802 * w + 32768) >> 16,
                          bl = (116130 * u + 32768) >> 16;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int i = (2 * cy + dy) * 16 + 2 * cx + dx;
                        const int y = luma[i];
                        uint8_t* p = mb + i * 4;
                        p[0] = ClampByte(y + r);
                        p[1] = ClampByte(y + g);
                        p[2] = ClampByte(y + bl);
                        p[3] = 0x80;
                    }
            }
#endif
    }

    bool Macroblock() {
        uint32_t v;
        if (!Get(1, v) || v != 1) return false;  // address increment 1: intra pictures skip nothing
        bool quant = false;
        if (!Get(1, v)) return false;
        if (v == 0) {
            if (!Get(1, v) || v != 1) return false;
            quant = true;
        }
        bool field = false;
        if (dtd) {
            if (!Get(1, v)) return false;
            field = v != 0;
        }
        if (quant) {
            if (!Get(5, v) || v == 0) return false;
            qscaleCode = int(v);
        }
        const int idp = int((ctrl >> kCtrlIdpShift) & 3);
        const int qscale = QuantiserScale(qscaleCode, (ctrl & kCtrlQst) != 0);
        const uint8_t* scan = (ctrl & kCtrlAs) ? kAlternate : kZigzag;
        int32_t f[64];
        uint8_t luma[16 * 16], cb[64], cr[64];
        for (int b = 0; b < 4; ++b) {
            if (!Block(0, f, idp, qscale, scan)) return false;
            uint8_t* at = field ? luma + (b & 1) * 8 + (b >> 1) * 16 : luma + (b & 1) * 8 + (b >> 1) * 128;
            Idct(f, at, field ? 32 : 16);
        }
        if (!Block(1, f, idp, qscale, scan)) return false;
        Idct(f, cb, 8);
        if (!Block(2, f, idp, qscale, scan)) return false;
        Idct(f, cr, 8);
        uint8_t mb[kMacroblockBytes];
        ToRgb(luma, cb, cr, mb);
        const uint32_t at = (outHead + outCount) % sizeof out;
        const uint32_t first = std::min<uint32_t>(kMacroblockBytes, uint32_t(sizeof out) - at);
        std::memcpy(out + at, mb, first);
        std::memcpy(out, mb + first, kMacroblockBytes - first);
        outCount += kMacroblockBytes;
        return true;
    }

    // Takes up to `bytes` of output, decoding as it goes.
    uint32_t Drain(uint8_t* to, uint32_t bytes) {
        uint32_t moved = 0;
        while (moved < bytes) {
            if (outCount == 0) {
                if (op != Op::Idec) break;
                Produce();
                if (outCount == 0) break;
            }
            const uint32_t n = std::min({bytes - moved, outCount, uint32_t(sizeof out) - outHead});
            std::memcpy(to + moved, out + outHead, n);
            outHead = (outHead + n) % sizeof out;
            outCount -= n;
            moved += n;
        }
        if (op == Op::Idec) Produce();
        return moved;
    }

    uint32_t ControlValue() const {
        return ctrl | (busy ? kCtrlBusy : 0) | std::min<uint32_t>(15, count / 16) |
               std::min<uint32_t>(15, outCount / 16) << kCtrlOfcShift;
    }
};

Unit& U() {
    static Unit u;
    return u;
}

// Runs f with the unit locked and marked working, then raises the interrupt of a command that ended.
template <typename F>
auto Work(F f) {
    Unit& u = U();
    bool raise;
    decltype(f(u)) result;
    {
        std::unique_lock lk(u.m);
        const bool outer = !u.working;
        u.working = true;
        auto* saved = u.lock;
        u.lock = &lk;
        result = f(u);
        u.lock = saved;
        if (outer) u.working = false;
        raise = u.raise && outer;
        if (outer) u.raise = false;
    }
    if (raise) intc::Raise(intc::kCauseIpu);
    return result;
}

class ToIpu : public dma::Peripheral {
public:
    uint32_t Receive(const uint8_t* data, uint32_t quadwords) override {
        Unit& u = U();
        bool raise = false;
        uint32_t take;
        {
            std::lock_guard g(u.m);
            take = std::min(quadwords, u.Free() / 16);
            u.Append(data, take * 16);
            // A delivery in the middle of a command only adds input; otherwise a command waiting
            // for input goes on (it takes what is there, without asking for more).
            if (!u.working && u.busy && u.op != Op::Idec) {
                u.working = true;
                u.Advance();
                u.working = false;
                raise = u.raise;
                u.raise = false;
            }
        }
        if (raise) intc::Raise(intc::kCauseIpu);
        return take;
    }
};

class FromIpu : public dma::Peripheral {
public:
    uint32_t Receive(const uint8_t*, uint32_t) override { return 0; }
    uint32_t Send(uint8_t* out, uint32_t quadwords) override {
        return Work([&](Unit& u) { return u.Drain(out, quadwords * 16) / 16; });
    }
};

ToIpu g_toIpu;
FromIpu g_fromIpu;

}  // namespace

Stats GetStats() {
    std::lock_guard g(U().m);
    return U().stats;
}

void Reset() {
    std::lock_guard g(U().m);
    U().PowerOn();
    U().stats = Stats{};
}

namespace detail {

bool Owns(uint32_t a) {
    return a == hw::IPU_CMD || a == hw::IPU_CTRL || a == hw::IPU_BP || a == hw::IPU_TOP ||
           a == hw::IPU_OUT_FIFO || a == hw::IPU_IN_FIFO;
}

uint32_t ReadRegister(uint32_t a) {
    return Work([a](Unit& u) -> uint32_t {
        switch (a) {
            case hw::IPU_CMD:
                return u.data;
            case hw::IPU_CTRL:
                return u.ControlValue();
            case hw::IPU_BP:
                return uint32_t((8 - u.nbits % 8) % 8) | std::min<uint32_t>(15, u.count / 16) << 8;
            case hw::IPU_TOP:
                u.FillFromFifo();
                return u.nbits ? uint32_t(u.acc >> 32) : 0;
            case hw::IPU_OUT_FIFO: {
                uint8_t b[4] = {};
                u.Drain(b, 4);
                return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            }
            default:
                return 0;
        }
    });
}

void WriteRegister(uint32_t a, uint32_t v) {
    Work([a, v](Unit& u) {
        switch (a) {
            case hw::IPU_CMD:
                u.Start(v);
                break;
            case hw::IPU_CTRL:
                if (v & kCtrlRst) {
                    const Stats keep = u.stats;
                    u.PowerOn();
                    u.stats = keep;
                }
                u.ctrl = (u.ctrl & ~kCtrlSettingsMask) | (v & kCtrlSettingsMask);
                break;
            case hw::IPU_IN_FIFO:
                if (u.Free() >= 4) {
                    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
                    u.Append(b, 4);
                }
                if (u.busy && u.op != Op::Idec) u.Advance();
                break;
            default:
                break;
        }
        return 0;
    });
}

dma::Peripheral* ToIpuPeripheral() { return &g_toIpu; }
dma::Peripheral* FromIpuPeripheral() { return &g_fromIpu; }

}  // namespace detail
}  // namespace sdk::ipu

void sceIpuInit() {
    sdk::hw::Write32(sdk::hw::IPU_CTRL, sdk::ipu::kCtrlRst);
    sdk::hw::Write32(sdk::hw::IPU_CMD, sdk::ipu::kCmdBclr << sdk::ipu::kCommandShift);
}

int sceIpuSync(int mode, unsigned short timeout) {
    (void)timeout;
    if (mode == 0)
        sdk::ipu::Work([](sdk::ipu::Unit& u) {
            if (u.busy && u.op != sdk::ipu::Op::Idec) u.Advance();
            return 0;
        });
    return (sdk::hw::Read32(sdk::hw::IPU_CTRL) & sdk::ipu::kCtrlBusy) ? 1 : 0;
}
