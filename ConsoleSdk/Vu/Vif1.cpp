#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Dma/DmaInternal.h"
#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Registers.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "ConsoleSdk/Vu/VuInternal.h"

namespace sdk::vu1 {
namespace {

// VIF code numbers.
enum : uint32_t {
    kNop = 0x00,
    kStcycl = 0x01,
    kOffset = 0x02,
    kBase = 0x03,
    kItop = 0x04,
    kStmod = 0x05,
    kMskpath3 = 0x06,
    kMark = 0x07,
    kFlushe = 0x10,
    kFlush = 0x11,
    kFlusha = 0x13,
    kMscal = 0x14,
    kMscalf = 0x15,
    kMscnt = 0x17,
    kStmask = 0x20,
    kStrow = 0x30,
    kStcol = 0x31,
    kMpg = 0x4A,
    kDirect = 0x50,
    kDirectHl = 0x51,
};

constexpr uint32_t kGatherWords = 1024;  // the longest command data: 256 V4-32 elements
constexpr uint32_t kCarryWords = 16;

struct Vif {
    std::mutex m;  // guards everything below; held while routines run (they call only the GIF)
    alignas(16) uint32_t data[kDataQuadwords * 4] = {};
    alignas(16) uint8_t micro[kMicroBytes] = {};

    // Registers.
    uint32_t err = 0, mark = 0, cl = 0, wl = 0, mode = 0, num = 0, mask = 0, code = 0;
    uint32_t itops = 0, base = 0, ofst = 0, tops = 0, itop = 0, top = 0;
    uint32_t row[4] = {}, col[4] = {};
    bool mrk = false, dbf = false, er0 = false, er1 = false, vis = false, fdr = false;

    // Decoder.
    uint32_t cmd = 0;   // the code whose data is being gathered (valid while need > 0)
    uint32_t need = 0;  // data words still to gather
    uint32_t have = 0;
    uint32_t gather[kGatherWords] = {};
    uint32_t directLeft = 0;  // DIRECT quadwords still to pass
    uint32_t directWords[4] = {};
    uint32_t directHave = 0;
    bool gifStall = false;  // path 2 refused a quadword (directWords holds it)
    uint32_t carry[kCarryWords] = {};
    uint32_t carryCount = 0;
    Routine cont = nullptr;
    // The registered program.
    const RoutineEntry* routines = nullptr;
    size_t routineCount = 0;
    void (*programReset)() = nullptr;
    bool refData = false;  // the data now arriving is referenced in place (ref, refs, refe)

    bool timing = false;  // book the host times in stats
    Stats stats;          // lastError unused here: text kept in lastError below (no allocation under m)
    char lastError[96] = {};
    uint64_t routineCalls[kMicroBytes / 8] = {};
};

Vif& V() {
    static Vif v;
    return v;
}

uint64_t Now() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Runs a routine and books its time, less the time its kicks spent in the GIF.
void Timed(Vif& v, Routine r, Vu& vu) {
    if (!v.timing) return r(vu);
    uint64_t kicks = v.stats.path1Nanos;
    uint64_t t0 = Now();
    r(vu);
    uint64_t spent = Now() - t0, inGif = v.stats.path1Nanos - kicks;
    v.stats.vuNanos += spent > inGif ? spent - inGif : 0;
}

void Error(Vif& v, const char* why, bool vifSide) {
    if (vifSide)
        ++v.stats.vifErrors;
    else
        ++v.stats.vuErrors;
    std::snprintf(v.lastError, sizeof v.lastError, "%s", why);
}

bool Stalled(const Vif& v) { return v.vis || v.gifStall || (v.er0 && !(v.err & kErrMe0)); }

// ---- Microprograms ------------------------------------------------------------------------------

Routine FindRoutine(Vif& v, uint32_t byteAddress) {
    if (byteAddress + 8 > kMicroBytes) return nullptr;
    uint64_t mark;
    std::memcpy(&mark, v.micro + byteAddress, 8);
    for (size_t i = 0; i < v.routineCount; ++i)
        if (v.routines[i].byteAddress == byteAddress)
            return mark == v.routines[i].entryMark ? v.routines[i].run : nullptr;
    return nullptr;
}

void RunProgram(Vif& v, Routine r, uint32_t byteAddress) {
    Vu vu(v.data, v.itop, v.top);
    if (!r) {
        char text[96];
        std::snprintf(text, sizeof text, "no microprogram starts at 0x%04x", unsigned(byteAddress));
        Error(v, text, false);
        v.cont = nullptr;
        return;
    }
    ++v.stats.routineCalls;
    ++v.routineCalls[byteAddress / 8];
    Timed(v, r, vu);
    v.cont = vu.Continuation();
}

void StartProgram(Vif& v, uint32_t code) {
    uint32_t op = (code >> 24) & 0x7F;
    ++v.stats.programStarts;
    if (op != kMscnt) {
        // A start flips the double buffer and latches TOP and ITOP, as the VIF does.
        v.top = v.tops;
        v.dbf = !v.dbf;
        v.tops = v.base + (v.dbf ? v.ofst : 0);
    }
    v.itop = v.itops;
    if (op == kMscnt) {
        Routine r = v.cont;
        v.cont = nullptr;
        if (r) {
            Vu vu(v.data, v.itop, v.top);
            ++v.stats.routineCalls;
            Timed(v, r, vu);
            v.cont = vu.Continuation();
        }
        return;
    }
    uint32_t address = (code & 0xFFFF) * 8;
    RunProgram(v, FindRoutine(v, address), address);
}

// ---- UNPACK -------------------------------------------------------------------------------------

struct UnpackShape {          // zero when the format is invalid
    uint32_t components = 0;  // 1-4
    uint32_t bits = 0;        // 32, 16, 8, or 5 (V4-5)
    uint32_t bytes = 0;       // per element
};

bool Shape(uint32_t op, UnpackShape* s) {
    uint32_t vn = (op >> 2) & 3, vl = op & 3;
    s->components = vn + 1;
    if (vl == 3) {
        if (vn != 3) return false;
        s->bits = 5;
        s->bytes = 2;
        return true;
    }
    s->bits = 32u >> vl;
    s->bytes = s->components * (s->bits / 8);
    return true;
}

uint32_t UnpackCount(uint32_t code) {
    uint32_t n = (code >> 16) & 0xFF;
    return n ? n : 256;
}

bool Filling(const Vif& v) { return v.wl > v.cl && v.cl > 0; }
bool Skipping(const Vif& v) { return v.cl > v.wl && v.wl > 0; }

// Data elements that an UNPACK of `num` written quadwords reads.
uint32_t DataElements(const Vif& v, uint32_t num) {
    if (!Filling(v)) return num;
    return (num / v.wl) * v.cl + std::min(num % v.wl, v.cl);
}

uint32_t UnpackWords(const Vif& v, uint32_t code) {
    UnpackShape s;
    if (!Shape((code >> 24) & 0x7F, &s)) return 0;
    return (DataElements(v, UnpackCount(code)) * s.bytes + 3) / 4;
}

inline uint32_t Component(const uint8_t* bytes, const UnpackShape& s, uint32_t c, bool unsignedFlag) {
    switch (s.bits) {
        case 32: {
            uint32_t u;
            std::memcpy(&u, bytes + 4 * c, 4);
            return u;
        }
        case 16: {
            uint16_t h;
            std::memcpy(&h, bytes + 2 * c, 2);
            return unsignedFlag ? uint32_t(h) : uint32_t(int32_t(int16_t(h)));
        }
        case 8:
            return unsignedFlag ? uint32_t(bytes[c]) : uint32_t(int32_t(int8_t(bytes[c])));
        default: {  // 5-5-5-1 colour
            uint16_t h;
            std::memcpy(&h, bytes, 2);
            if (c == 3) return uint32_t((h >> 15) & 1) << 7;
            return uint32_t((h >> (5 * c)) & 0x1F) << 3;
        }
    }
}

// One component of an element of a fixed size.
template <uint32_t Bits>
inline uint32_t Element(const uint8_t* e, uint32_t c, bool unsignedFlag) {
    if constexpr (Bits == 32) {
        uint32_t u;
        std::memcpy(&u, e + 4 * c, 4);
        return u;
    } else if constexpr (Bits == 16) {
        uint16_t h;
        std::memcpy(&h, e + 2 * c, 2);
        return unsignedFlag ? uint32_t(h) : uint32_t(int32_t(int16_t(h)));
    } else {
        return unsignedFlag ? uint32_t(e[c]) : uint32_t(int32_t(int8_t(e[c])));
    }
}

// Unmasked elements of one shape written in order: the element's fields (an S element's value in
// all four), the rest left alone.
template <uint32_t Bits, uint32_t Components, bool Unsigned>
void UnmaskedElements(uint32_t* q, const uint8_t* in, uint32_t num) {
    constexpr uint32_t kBytes = Components * Bits / 8;
    uint32_t j = 0;
    if constexpr (Components == 4 && Bits < 32) {
        // V4-8 and V4-16 (normals, strip indices): 16 bytes of elements widened lane by lane,
        // sign or zero extended.
        constexpr uint32_t kPer = 16 / kBytes;
        for (; j + kPer <= num; j += kPer, q += 4 * kPer, in += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            __m128i e[4];
            if constexpr (Bits == 16) {
                if constexpr (Unsigned) {
                    e[0] = _mm_unpacklo_epi16(x, _mm_setzero_si128());
                    e[1] = _mm_unpackhi_epi16(x, _mm_setzero_si128());
                } else {
                    e[0] = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
                    e[1] = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
                }
            } else if constexpr (Unsigned) {
                const __m128i lo = _mm_unpacklo_epi8(x, _mm_setzero_si128());
                const __m128i hi = _mm_unpackhi_epi8(x, _mm_setzero_si128());
                e[0] = _mm_unpacklo_epi16(lo, _mm_setzero_si128());
                e[1] = _mm_unpackhi_epi16(lo, _mm_setzero_si128());
                e[2] = _mm_unpacklo_epi16(hi, _mm_setzero_si128());
                e[3] = _mm_unpackhi_epi16(hi, _mm_setzero_si128());
            } else {
                // Each byte fills its lane, then an arithmetic shift brings it down.
                const __m128i lo = _mm_unpacklo_epi8(x, x), hi = _mm_unpackhi_epi8(x, x);
                e[0] = _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 24);
                e[1] = _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 24);
                e[2] = _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 24);
                e[3] = _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 24);
            }
            for (uint32_t k = 0; k < kPer; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 4 * k), e[k]);
        }
    }
    for (; j < num; ++j, q += 4, in += kBytes) {
        if constexpr (Components == 1) {
            const uint32_t x = Element<Bits>(in, 0, Unsigned);
            q[0] = q[1] = q[2] = q[3] = x;
        } else if constexpr (Bits == 32) {
            std::memcpy(q, in, kBytes);  // the fields as they are (coordinates, positions)
        } else {
            for (uint32_t c = 0; c < Components; ++c) q[c] = Element<Bits>(in, c, Unsigned);
        }
    }
}

// Masked: each column takes the element's field, the old word or the register value, chosen by
// masks worked out once for the row, so that the loop has no test a field.
template <uint32_t Bits, uint32_t Components, bool Unsigned>
void MaskedElements(uint32_t* q, const uint8_t* in, uint32_t num, const uint32_t (&data)[4],
                    const uint32_t (&keep)[4], const uint32_t (&fixed)[4]) {
    constexpr uint32_t kBytes = Components * Bits / 8;
    for (uint32_t j = 0; j < num; ++j, q += 4, in += kBytes) {
        uint32_t d[4] = {};
        if constexpr (Components == 1)
            d[0] = d[1] = d[2] = d[3] = Element<Bits>(in, 0, Unsigned);
        else
            for (uint32_t c = 0; c < Components; ++c) d[c] = Element<Bits>(in, c, Unsigned);
        for (uint32_t c = 0; c < 4; ++c) q[c] = (d[c] & data[c]) | (q[c] & keep[c]) | fixed[c];
    }
}

// Elements of one shape written in order, each column as the mask row says: data (0), the row
// register (1), the column register (2) or left alone (3). `fixed` holds the registers' values.
template <uint32_t Bits, uint32_t Components, bool Unsigned>
void PlainElements(uint32_t* q, const uint8_t* in, uint32_t num, const uint32_t (&m)[4],
                   const uint32_t (&fixed)[4]) {
    // A data column without a field in the element is left alone, as a protected one is.
    uint32_t data[4], keep[4], value[4];
    bool straight = true;  // what an unmasked unpack does
    for (uint32_t c = 0; c < 4; ++c) {
        const bool field = Components == 1 || c < Components;
        data[c] = m[c] == 0 && field ? ~0u : 0;
        keep[c] = m[c] == 3 || (m[c] == 0 && !field) ? ~0u : 0;
        value[c] = m[c] == 1 || m[c] == 2 ? fixed[c] : 0;
        straight = straight && (m[c] == 0 || (m[c] == 3 && !field));
    }
    // Most of the renderer's unpacks are unmasked, or masked only where the element has no field.
    if (straight) return UnmaskedElements<Bits, Components, Unsigned>(q, in, num);
    MaskedElements<Bits, Components, Unsigned>(q, in, num, data, keep, value);
}

template <uint32_t Bits, uint32_t Components>
void PlainElements(uint32_t* q, const uint8_t* in, uint32_t num, bool unsignedFlag, const uint32_t (&m)[4],
                   const uint32_t (&fixed)[4]) {
    if (unsignedFlag)
        PlainElements<Bits, Components, true>(q, in, num, m, fixed);
    else
        PlainElements<Bits, Components, false>(q, in, num, m, fixed);
}

template <uint32_t Bits>
void PlainElements(uint32_t components, uint32_t* q, const uint8_t* in, uint32_t num, bool unsignedFlag,
                   const uint32_t (&m)[4], const uint32_t (&fixed)[4]) {
    switch (components) {
        case 1:
            return PlainElements<Bits, 1>(q, in, num, unsignedFlag, m, fixed);
        case 2:
            return PlainElements<Bits, 2>(q, in, num, unsignedFlag, m, fixed);
        case 3:
            return PlainElements<Bits, 3>(q, in, num, unsignedFlag, m, fixed);
        default:
            return PlainElements<Bits, 4>(q, in, num, unsignedFlag, m, fixed);
    }
}

// The common case: consecutive writes, no row arithmetic, one mask row for every element (the
// renderer's packets). False when the general path must run.
bool UnpackPlain(Vif& v, const UnpackShape& s, bool masked, bool usn, uint32_t address, uint32_t num,
                 const uint8_t* in) {
    if (Filling(v) || Skipping(v) || v.mode != 0 || s.bits == 5) return false;
    uint32_t m[4] = {0, 0, 0, 0};
    if (masked) {
        uint32_t row = v.mask & 0xFF;
        if (v.wl > 1 && v.mask != row * 0x01010101u) return false;
        for (uint32_t c = 0; c < 4; ++c) {
            m[c] = (row >> (2 * c)) & 3;
            if (m[c] == 2 && v.wl > 1) return false;  // the column follows the cycle
        }
    }
    uint32_t* q = v.data + address * 4;
    const uint32_t fixed[4] = {m[0] == 1 ? v.row[0] : v.col[0], m[1] == 1 ? v.row[1] : v.col[0],
                               m[2] == 1 ? v.row[2] : v.col[0], m[3] == 1 ? v.row[3] : v.col[0]};
    if (s.bits == 32)
        PlainElements<32>(s.components, q, in, num, usn, m, fixed);
    else if (s.bits == 16)
        PlainElements<16>(s.components, q, in, num, usn, m, fixed);
    else
        PlainElements<8>(s.components, q, in, num, usn, m, fixed);
    return true;
}

void ExecuteUnpack(Vif& v, uint32_t code, const uint32_t* words) {
    uint32_t op = (code >> 24) & 0x7F;
    UnpackShape s;
    Shape(op, &s);
    bool masked = (op & 0x10) != 0;
    bool usn = (code & 0x4000) != 0;
    uint32_t address = code & 0x3FF;
    if (code & 0x8000) address += v.tops;
    uint32_t num = UnpackCount(code);
    // Where the last quadword lands: skipping writes leave gaps of CL - WL quadwords.
    uint32_t span = num;
    if (Skipping(v)) span = ((num - 1) / v.wl) * v.cl + ((num - 1) % v.wl) + 1;
    if (address + span > kDataQuadwords) {
        v.er1 = true;
        Error(v, "UNPACK outside VU1 data memory", true);
        return;
    }
    ++v.stats.unpacks;
    v.stats.unpackedQuadwords += num;
    v.num = 0;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(words);
    if (UnpackPlain(v, s, masked, usn, address, num, in)) return;
    uint32_t element = 0;
    for (uint32_t j = 0; j < num; ++j) {
        uint32_t cycle = v.wl ? j % v.wl : 0;
        uint32_t dest = address + j;
        if (Skipping(v)) dest = address + (j / v.wl) * v.cl + cycle;
        bool hasData = !Filling(v) || cycle < v.cl;
        uint32_t value[4];
        const uint8_t* e = in + element * s.bytes;
        if (hasData) {
            for (uint32_t c = 0; c < 4; ++c) {
                if (s.components == 1)
                    value[c] = Component(e, s, 0, usn);
                else
                    value[c] = c < s.components ? Component(e, s, c, usn) : v.data[dest * 4 + c];
            }
            ++element;
        }
        uint32_t rowIndex = std::min(cycle, 3u);
        uint32_t* q = v.data + dest * 4;
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t m = masked ? (v.mask >> (rowIndex * 8 + c * 2)) & 3 : 0;
            if (m == 0 && !hasData) m = 1;  // filled quadwords take the row
            switch (m) {
                case 0: {
                    uint32_t out = value[c];
                    bool fromData = s.components == 1 || c < s.components;
                    if (fromData && v.mode == 1) out += v.row[c];
                    if (fromData && v.mode == 2) out = v.row[c] = out + v.row[c];
                    q[c] = out;
                    break;
                }
                case 1:
                    q[c] = v.row[c];
                    break;
                case 2:
                    q[c] = v.col[rowIndex];
                    break;
                default:
                    break;  // write-protected
            }
        }
    }
}

// ---- Decoding ---------------------------------------------------------------------------------

// Words of data that follow `code` (gathered before it runs), or 0.
uint32_t DataWords(const Vif& v, uint32_t code) {
    uint32_t op = (code >> 24) & 0x7F;
    if (op >= 0x60) return UnpackWords(v, code);
    switch (op) {
        case kStmask:
            return 1;
        case kStrow:
        case kStcol:
            return 4;
        case kMpg: {
            uint32_t n = (code >> 16) & 0xFF;
            return 2 * (n ? n : 256);
        }
        default:
            return 0;
    }
}

bool ValidCode(uint32_t op) {
    switch (op) {
        case kNop:
        case kStcycl:
        case kOffset:
        case kBase:
        case kItop:
        case kStmod:
        case kMskpath3:
        case kMark:
        case kFlushe:
        case kFlush:
        case kFlusha:
        case kMscal:
        case kMscalf:
        case kMscnt:
        case kStmask:
        case kStrow:
        case kStcol:
        case kMpg:
        case kDirect:
        case kDirectHl:
            return true;
        default: {
            if (op < 0x60) return false;
            UnpackShape s;
            return Shape(op, &s);
        }
    }
}

// Runs a code whose data (if any) is complete.
void Execute(Vif& v, uint32_t code, const uint32_t* data) {
    uint32_t op = (code >> 24) & 0x7F;
    uint32_t imm = code & 0xFFFF;
    if (op >= 0x60) return ExecuteUnpack(v, code, data);
    switch (op) {
        case kStcycl:
            v.cl = imm & 0xFF;
            v.wl = (imm >> 8) & 0xFF;
            break;
        case kOffset:
            v.ofst = imm & 0x3FF;
            v.dbf = false;
            v.tops = v.base;
            break;
        case kBase:
            v.base = imm & 0x3FF;
            break;
        case kItop:
            v.itops = imm & 0x3FF;
            break;
        case kStmod:
            v.mode = imm & 3;
            break;
        case kMskpath3:
            gif::SetMaskPath3((imm & 0x8000) != 0);
            break;
        case kMark:
            v.mark = imm;
            v.mrk = true;
            break;
        case kMscal:
        case kMscalf:
        case kMscnt:
            StartProgram(v, code);
            break;
        case kStmask:
            v.mask = data[0];
            break;
        case kStrow:
            std::memcpy(v.row, data, 16);
            break;
        case kStcol:
            std::memcpy(v.col, data, 16);
            break;
        case kMpg: {
            uint32_t n = (code >> 16) & 0xFF;
            n = n ? n : 256;
            uint32_t at = imm * 8;
            if (at + n * 8 > kMicroBytes) {
                v.er1 = true;
                Error(v, "MPG outside VU1 micro memory", true);
                break;
            }
            ++v.stats.mpgs;
            std::memcpy(v.micro + at, data, n * 8);
            break;
        }
        case kDirect:
        case kDirectHl:
            v.directLeft = imm ? imm : 65536;
            v.directHave = 0;
            break;
        default:  // NOP, FLUSHE, FLUSH, FLUSHA: VU1 and the paths are idle between transfers
            break;
    }
}

// Passes DIRECT data to path 2. Returns words consumed; sets gifStall when the GIF refuses.
uint32_t Direct(Vif& v, const uint32_t* w, uint32_t n) {
    uint32_t i = 0;
    while (i < n && v.directLeft > 0) {
        if (v.directHave == 0 && n - i >= 4) {
            uint32_t q = std::min(v.directLeft, (n - i) / 4);
            const uint64_t t0 = v.timing ? Now() : 0;
            uint32_t took = gif::Path2Write(reinterpret_cast<const uint8_t*>(w + i), q, false);
            if (v.timing) v.stats.path2Nanos += Now() - t0;
            v.stats.directQuadwords += took;
            v.directLeft -= took;
            i += 4 * took;
            if (took < q) {
                // Keep the refused quadword so that nothing is sent twice.
                std::memcpy(v.directWords, w + i, 16);
                v.directHave = 4;
                i += 4;
                v.gifStall = true;
                return i;
            }
            continue;
        }
        v.directWords[v.directHave++] = w[i++];
        if (v.directHave == 4) {
            if (gif::Path2Write(reinterpret_cast<const uint8_t*>(v.directWords), 1, false) == 0) {
                v.gifStall = true;
                return i;
            }
            ++v.stats.directQuadwords;
            v.directHave = 0;
            --v.directLeft;
        }
    }
    return i;
}

// Retries a refused DIRECT quadword.
bool RetryDirect(Vif& v) {
    if (!v.gifStall) return true;
    if (gif::Path2Write(reinterpret_cast<const uint8_t*>(v.directWords), 1, false) == 0) return false;
    ++v.stats.directQuadwords;
    v.gifStall = false;
    v.directHave = 0;
    --v.directLeft;
    return true;
}

// Decodes words of the stream. Returns how many it consumed (fewer when VIF1 stalls).
uint32_t Decode(Vif& v, const uint32_t* w, uint32_t n) {
    uint32_t i = 0;
    while (i < n) {
        if (Stalled(v)) return i;
        if (v.directLeft > 0) {
            i += Direct(v, w + i, n - i);
            continue;
        }
        if (v.need > 0) {
            uint32_t take = std::min(v.need, n - i);
            // Data that arrives whole runs where it lies; only pieces are gathered.
            const uint32_t* data = w + i;
            if (v.have > 0 || take < v.need) {
                std::memcpy(v.gather + v.have, w + i, take * 4);
                data = v.gather;
            }
            v.have += take;
            v.need -= take;
            i += take;
            if (v.need == 0) {
                Execute(v, v.cmd, data);
                // A ref's count is rounded up to whole quadwords: the words after its data in
                // the last quadword are the caller's next elements, not codes.
                if (v.refData && n - i < 4) {
                    v.stats.paddingWords += n - i;
                    i = n;
                }
            }
            continue;
        }
        uint32_t code = w[i++];
        uint32_t op = (code >> 24) & 0x7F;
        ++v.stats.codes;
        v.code = code;
        if (!ValidCode(op)) {
            Error(v, "invalid VIF code", true);
            if (!(v.err & kErrMe1)) {
                v.er1 = true;
                v.vis = true;
            }
            continue;
        }
        uint32_t words = DataWords(v, code);
        if (words == 0) {
            Execute(v, code, nullptr);
            continue;
        }
        v.cmd = code;
        v.need = words;
        v.have = 0;
        if (op >= 0x60) v.num = UnpackCount(code);
    }
    return i;
}

// Keeps words that a stall left undecoded; they run first when VIF1 goes on.
void Carry(Vif& v, const uint32_t* w, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        if (v.carryCount == kCarryWords) {
            Error(v, "VIF1 stalled with more words than it can hold", true);
            return;
        }
        v.carry[v.carryCount++] = w[k];
    }
}

// Runs the carried words; true when all of them were decoded.
bool DrainCarry(Vif& v) {
    if (!RetryDirect(v)) return false;
    if (v.carryCount == 0) return true;
    uint32_t done = Decode(v, v.carry, v.carryCount);
    std::memmove(v.carry, v.carry + done, (v.carryCount - done) * 4);
    v.carryCount -= done;
    return v.carryCount == 0;
}

bool MidCommand(const Vif& v) { return v.need > 0 || v.directLeft > 0; }

// A transfer's data and a tag's words, with the VIF lock held.
uint32_t ReceiveData(Vif& v, const uint8_t* bytes, uint32_t quadwords) {
    if (Stalled(v) && !v.gifStall) return 0;
    if (!DrainCarry(v)) return 0;
    const uint32_t* w = reinterpret_cast<const uint32_t*>(bytes);
    uint32_t total = quadwords * 4;
    uint32_t done = Decode(v, w, total);
    if (done == total) return quadwords;
    uint32_t taken = (done + 3) / 4;
    Carry(v, w + done, taken * 4 - done);
    return taken;
}

void ReceiveTagWords(Vif& v, uint32_t id, uint64_t upper) {
    v.refData = false;
    uint32_t w[2] = {uint32_t(upper), uint32_t(upper >> 32)};
    if (MidCommand(v)) {
        // The tag's codes arrive while a command still waits for data.
        v.er0 = true;
        Error(v, "DMA tag inside a VIF command's data", true);
    }
    if (v.carryCount > 0 || Stalled(v) || !DrainCarry(v)) {
        Carry(v, w, 2);
        v.refData = id == 0 || id == 3 || id == 4;
        return;
    }
    uint32_t done = Decode(v, w, 2);
    Carry(v, w + done, 2 - done);
    v.refData = id == 0 || id == 3 || id == 4;
}

struct Vif1Device : dma::Peripheral {
    uint32_t Receive(const uint8_t* bytes, uint32_t quadwords) override {
        Vif& v = V();
        std::lock_guard g(v.m);
        return ReceiveData(v, bytes, quadwords);
    }
    void ReceiveTag(uint64_t upper) override { ReceiveTagOf(1, upper); }
    void ReceiveTagOf(uint32_t id, uint64_t upper) override {
        Vif& v = V();
        std::lock_guard g(v.m);
        ReceiveTagWords(v, id, upper);
    }
    uint32_t ReceiveTagAndData(uint32_t id, uint64_t upper, const uint8_t* data, uint32_t quadwords,
                               const dma::Unchanged& unchanged) override {
        Vif& v = V();
        std::lock_guard g(v.m);
        ReceiveTagWords(v, id, upper);
        return unchanged() ? ReceiveData(v, data, quadwords) : kTagOnly;
    }
    uint32_t Send(uint8_t* out, uint32_t quadwords) override {
        return gs::detail::Vif1ReadbackPeripheral()->Send(out, quadwords);
    }
};

Vif1Device& Device() {
    static Vif1Device d;
    return d;
}

void ResetVif(Vif& v) {
    v.err = v.mark = v.cl = v.wl = v.mode = v.num = v.mask = v.code = 0;
    v.itops = v.base = v.ofst = v.tops = v.itop = v.top = 0;
    std::memset(v.row, 0, sizeof v.row);
    std::memset(v.col, 0, sizeof v.col);
    v.mrk = v.dbf = v.er0 = v.er1 = v.vis = v.fdr = false;
    v.cmd = v.need = v.have = v.directLeft = v.directHave = v.carryCount = 0;
    v.gifStall = false;
    v.refData = false;
    v.cont = nullptr;
}

}  // namespace

// ---- Machine for routines -----------------------------------------------------------------------

void Vu::Bad(const char* why) {
    if (!faulted_) Error(V(), why, false);
    faulted_ = true;
}

bool Vu::Kick(int qw) {
    // Walk the packet's tags first: it must end with EOP inside data memory.
    Vif& v = V();
    int a = qw;
    for (;;) {
        if (!InRange(a)) {
            Bad("XGKICK packet runs past VU1 data memory");
            return false;
        }
        uint64_t lo;
        std::memcpy(&lo, data_ + a * 4, 8);
        uint32_t nloop = uint32_t(lo & 0x7FFF);
        bool eop = (lo >> 15) & 1;
        uint32_t flg = uint32_t(lo >> 58) & 3;
        uint32_t nreg = uint32_t(lo >> 60) & 15;
        if (nreg == 0) nreg = 16;
        uint32_t qws = flg == 0 ? nloop * nreg : flg == 1 ? (nloop * nreg + 1) / 2 : nloop;
        a += 1 + int(qws);
        v.stats.kickedVertices += nloop;
        if (eop) break;
    }
    if (a > int(kDataQuadwords)) {
        Bad("XGKICK packet runs past VU1 data memory");
        return false;
    }
    ++v.stats.kicks;
    const uint64_t t0 = v.timing ? Now() : 0;
    gif::Path1Kick(reinterpret_cast<const uint8_t*>(data_), uint32_t(qw), kDataQuadwords);
    if (v.timing) v.stats.path1Nanos += Now() - t0;
    return true;
}

bool Vu::Call(uint32_t dw) {
    Vif& v = V();
    uint32_t address = dw * 8;
    Routine r = dw < kMicroBytes / 8 ? FindRoutine(v, address) : nullptr;
    if (!r) {
        char text[96];
        std::snprintf(text, sizeof text, "routine list names no routine at 0x%04x", unsigned(address));
        Bad(text);
        return false;
    }
    ++v.stats.routineCalls;
    ++v.routineCalls[dw];
    r(*this);
    return !faulted_;
}

// ---- Registers ----------------------------------------------------------------------------------

namespace detail {

bool OwnsRegister(uint32_t a) { return a >= hw::kVif1RegistersBase && a < hw::kVif1RegistersEnd; }

uint32_t ReadRegister(uint32_t a) {
    Vif& v = V();
    std::lock_guard g(v.m);
    switch (a - hw::kVif1RegistersBase) {
        case 0x000: {
            uint32_t s = 0;
            if (v.gifStall)
                s |= 3;
            else if (MidCommand(v) || v.carryCount)
                s |= 1;
            if (v.mrk) s |= kStatMrk;
            if (v.dbf) s |= kStatDbf;
            if (v.vis) s |= kStatVis;
            if (v.er0) s |= kStatEr0;
            if (v.er1) s |= kStatEr1;
            if (v.fdr) s |= kStatFdr;
            return s;
        }
        case 0x020:
            return v.err;
        case 0x030:
            return v.mark;
        case 0x080:
            return v.cl | (v.wl << 8);
        case 0x090:
            return v.mode;
        case 0x0A0:
            return v.num;
        case 0x0B0:
            return v.mask;
        case 0x0C0:
            return v.code;
        case 0x0D0:
            return v.itops;
        case 0x0E0:
            return v.base;
        case 0x0F0:
            return v.ofst;
        case 0x100:
            return v.tops;
        case 0x110:
            return v.itop;
        case 0x120:
            return v.top;
        case 0x140:
        case 0x150:
        case 0x160:
        case 0x170:
            return v.row[(a - hw::kVif1RegistersBase - 0x140) / 0x10];
        case 0x180:
        case 0x190:
        case 0x1A0:
        case 0x1B0:
            return v.col[(a - hw::kVif1RegistersBase - 0x180) / 0x10];
        default:
            return 0;
    }
}

void WriteRegister(uint32_t a, uint32_t value) {
    Vif& v = V();
    bool resume = false;
    {
        std::lock_guard g(v.m);
        switch (a - hw::kVif1RegistersBase) {
            case 0x000:
                v.fdr = (value & kStatFdr) != 0;
                break;
            case 0x010:
                if (value & kFbrstRst) {
                    ResetVif(v);
                    resume = true;
                }
                if (value & kFbrstStc) {
                    v.vis = v.er0 = v.er1 = v.mrk = false;
                    resume = true;
                }
                break;
            case 0x020:
                v.err = value & 7;
                break;
            case 0x030:
                v.mark = value & 0xFFFF;
                v.mrk = false;
                break;
            default:
                break;
        }
    }
    if (resume) dma::Resume(dma::kChannelVif1);
}

dma::Peripheral* Vif1Peripheral() { return &Device(); }

}  // namespace detail

// ---- Test hooks ---------------------------------------------------------------------------------

uint32_t* Data() { return V().data; }
const uint8_t* MicroMemory() { return V().micro; }

Stats GetStats() {
    Vif& v = V();
    std::lock_guard g(v.m);
    Stats s = v.stats;
    s.lastError = v.lastError;
    return s;
}

void SetTiming(bool on) {
    Vif& v = V();
    std::lock_guard g(v.m);
    v.timing = on;
}

uint64_t RoutineCalls(uint32_t byteAddress) {
    Vif& v = V();
    std::lock_guard g(v.m);
    return byteAddress < kMicroBytes ? v.routineCalls[byteAddress / 8] : 0;
}

void Reset() {
    Vif& v = V();
    std::lock_guard g(v.m);
    ResetVif(v);
    std::memset(v.data, 0, sizeof v.data);
    std::memset(v.micro, 0, sizeof v.micro);
    v.stats = Stats{};
    v.lastError[0] = 0;
    std::memset(v.routineCalls, 0, sizeof v.routineCalls);
    if (v.programReset) v.programReset();
}

void RegisterProgram(const RoutineEntry* routines, size_t count, void (*reset)()) {
    Vif& v = V();
    std::lock_guard g(v.m);
    v.routines = routines;
    v.routineCount = routines ? count : 0;
    v.programReset = reset;
}

}  // namespace sdk::vu1
