// The image decoder stand-in against a plain reference: pictures are made of chosen quantised
// coefficients, written as the intra stream, fed through DMA channel 4 and read out through
// channel 3; the reference dequantises the same coefficients, runs the four-fold inverse DCT and
// converts the colours, and the two must agree to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/Ipu/Ipu.h"
#include "ConsoleSdk/Ipu/IpuCodes.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"

using namespace sdk::hw;
namespace codes = sdk::ipu::codes;

namespace {
namespace iputest_cpp {

struct Bits {
    std::vector<uint8_t> bytes;
    int used = 0;  // bits in the last byte
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((v >> i) & 1) << (7 - used));
            used = (used + 1) % 8;
        }
    }
    void Align() { used = 0; }
};

// One macroblock's quantised coefficients (raster order per block; [0] is the DC value itself)
// and how it is written.
struct Macroblock {
    int q[6][64] = {};
    int qscaleCode = 0;  // 0: keep the current scale
    bool field = false;
};

struct Picture {
    int columns = 1, rows = 1;
    int idp = 0;
    bool alternate = false, nonLinear = false, dtd = false;
    std::vector<Macroblock> mbs;
};

void PutCoefficient(Bits& b, int run, int level) {
    const int magnitude = level < 0 ? -level : level;
    for (const auto& c : codes::kCoefficientCodes)
        if (c.run == run && c.level == magnitude) {
            b.Put(c.bits, c.length);
            b.Put(level < 0 ? 1 : 0, 1);
            return;
        }
    b.Put(codes::kEscapeBits, codes::kEscapeLength);
    b.Put(uint32_t(run), 6);
    b.Put(uint32_t(level) & 0xFFF, 12);
}

// The stream of one picture's macroblocks (the unit's IDEC input), then a start code.
std::vector<uint8_t> Encode(const Picture& p, bool startCode = true) {
    Bits b;
    const uint8_t* scan = p.alternate ? codes::kAlternate : codes::kZigzag;
    int pred[3];
    for (int& v : pred) v = 1 << (7 + p.idp);
    for (const Macroblock& m : p.mbs) {
        b.Put(1, 1);
        if (m.qscaleCode)
            b.Put(1, 2);
        else
            b.Put(1, 1);
        if (p.dtd) b.Put(m.field ? 1 : 0, 1);
        if (m.qscaleCode) b.Put(uint32_t(m.qscaleCode), 5);
        for (int k = 0; k < 6; ++k) {
            const int c = k < 4 ? 0 : k - 3;
            const int diff = m.q[k][0] - pred[c];
            pred[c] = m.q[k][0];
            const int magnitude = diff < 0 ? -diff : diff;
            int size = 0;
            while ((1 << size) <= magnitude) ++size;
            const codes::Code sc = c == 0 ? codes::kDcSizeLuma[size] : codes::kDcSizeChroma[size];
            b.Put(sc.bits, sc.length);
            if (size) b.Put(uint32_t(diff < 0 ? diff + (1 << size) - 1 : diff), size);
            int run = 0;
            for (int i = 1; i < 64; ++i) {
                const int v = m.q[k][scan[i]];
                if (v == 0) {
                    ++run;
                    continue;
                }
                PutCoefficient(b, run, v);
                run = 0;
            }
            b.Put(codes::kEndOfBlockBits, codes::kEndOfBlockLength);
        }
    }
    b.Align();
    if (startCode) b.Put(0x00000100, 32);
    return b.bytes;
}

// The reference: straightforward dequantisation, the four-fold sum and the colour formula.
std::vector<uint8_t> Reference(const Picture& p, const uint8_t* matrix = codes::kDefaultIntraMatrix,
                               int startScaleCode = 1) {
    double basis[8][8];
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n)
            basis[k][n] =
                std::lround(8192.0 * (k ? 0.5 : std::sqrt(0.125)) * std::cos((2 * n + 1) * k * M_PI / 16));
    std::vector<uint8_t> out;
    int code = startScaleCode;
    for (const Macroblock& m : p.mbs) {
        if (m.qscaleCode) code = m.qscaleCode;
        const int scale = p.nonLinear ? codes::kNonLinearScale[code] : 2 * code;
        uint8_t planes[6][64];
        for (int k = 0; k < 6; ++k) {
            int f[64];
            int sum = 0;
            for (int i = 0; i < 64; ++i) {
                long v =
                    i == 0 ? long(m.q[k][0]) * (8 >> p.idp) : long(2 * m.q[k][i]) * matrix[i] * scale / 32;
                f[i] = int(std::clamp(v, -2048L, 2047L));
                sum += f[i];
            }
            if (sum % 2 == 0) f[63] ^= 1;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    int64_t s = 0;
                    for (int v = 0; v < 8; ++v)
                        for (int u = 0; u < 8; ++u)
                            s += int64_t(basis[v][y]) * int64_t(basis[u][x]) * f[v * 8 + u];
                    planes[k][y * 8 + x] = codes::ClampByte(int((s + (1ll << 25)) >> 26));
                }
        }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int block = m.field ? (x / 8) + 2 * (y % 2) : (x / 8) + 2 * (y / 8);
                const int row = m.field ? y / 2 : y % 8;
                const int luma = planes[block][row * 8 + x % 8];
                const int cb = planes[4][(y / 2) * 8 + x / 2] - 128,
                          cr = planes[5][(y / 2) * 8 + x / 2] - 128;
                out.push_back(codes::ClampByte(luma + int(std::floor((91881.0 * cr + 32768) / 65536))));
                out.push_back(
                    codes::ClampByte(luma + int(std::floor((-22554.0 * cb - 46802.0 * cr + 32768) / 65536))));
                out.push_back(codes::ClampByte(luma + int(std::floor((116130.0 * cb + 32768) / 65536))));
                out.push_back(0x80);
            }
    }
    return out;
}

Picture RandomPicture(std::mt19937& rng, int mbs, int density, int maxLevel, int idp) {
    Picture p;
    p.columns = mbs;
    p.idp = idp;
    std::uniform_int_distribution<int> pick(0, 99), level(-maxLevel, maxLevel), dc(0, (256 << idp) - 1);
    for (int i = 0; i < mbs; ++i) {
        Macroblock m;
        for (auto& block : m.q) {
            block[0] = dc(rng);
            for (int k = 1; k < 64; ++k)
                if (pick(rng) < density / (1 + k / 8)) block[k] = level(rng);
        }
        p.mbs.push_back(m);
    }
    return p;
}

class IpuTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::KernelBoot();
        sceIpuInit();
    }
    void TearDown() override {
        for (void* p : blocks_) sdk::ConsoleFree(p);
    }
    uint8_t* Console(size_t bytes) {
        auto* p = static_cast<uint8_t*>(sdk::ConsoleMemalign(64, bytes + 16));
        std::memset(p, 0, bytes + 16);
        blocks_.push_back(p);
        return p;
    }
    // Starts channel 4 on the stream (padded to whole quadwords).
    void Feed(const std::vector<uint8_t>& stream) {
        uint8_t* in = Console(stream.size());
        std::memcpy(in, stream.data(), stream.size());
        Write32(0x1000B400, 0);
        Write32(0x1000B410, sdk::PointerToConsoleAddress(in) & 0x0FFFFFFF);
        Write32(0x1000B420, uint32_t((stream.size() + 15) / 16));
        Write32(0x1000B400, 0x100);
    }
    void SetControl(const Picture& p) {
        Write32(IPU_CTRL, uint32_t(p.idp) << sdk::ipu::kCtrlIdpShift | (p.alternate ? sdk::ipu::kCtrlAs : 0) |
                              (p.nonLinear ? sdk::ipu::kCtrlQst : 0));
    }
    // IDEC, then channel 3 for `bytes`: what arrived, and whether the channel finished.
    std::vector<uint8_t> Decode(const Picture& p, size_t bytes, bool* finished = nullptr) {
        Write32(IPU_CMD, 0x10010000u | (p.dtd ? sdk::ipu::kIdecDtd : 0));
        sceIpuSync(0, 0);
        uint8_t* out = Console(bytes);
        Write32(0x1000B010, sdk::PointerToConsoleAddress(out) & 0x0FFFFFFF);
        Write32(0x1000B020, uint32_t(bytes / 16));
        Write32(0x1000B000, 0x100);
        if (finished) *finished = (Read32(0x1000B000) & 0x100) == 0;
        sceIpuSync(0, 0);
        return std::vector<uint8_t>(out, out + bytes);
    }

    std::vector<void*> blocks_;
};

TEST_F(IpuTest, IntraDecodeMatchesTheReference) {
    struct Case {
        const char* name;
        int mbs, density, maxLevel, idp;
        bool alternate, nonLinear, dtd, quant;
    };
    const Case cases[] = {
        {"flat", 6, 0, 0, 0, false, false, false, false},
        {"sparse", 12, 20, 6, 0, false, false, false, false},
        {"dense with escapes", 8, 90, 300, 0, false, false, false, true},
        {"saturating levels", 4, 60, 2047, 0, false, false, false, true},
        {"dc precision 9 bits", 6, 30, 20, 1, false, false, false, false},
        {"dc precision 11 bits", 6, 30, 20, 3, false, false, false, false},
        {"alternate scan", 6, 40, 30, 0, true, false, false, true},
        {"non-linear scale", 6, 40, 30, 0, false, true, false, true},
        {"field dct", 6, 40, 30, 2, false, false, true, true},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p = RandomPicture(rng, c.mbs, c.density, c.maxLevel, c.idp);
        p.alternate = c.alternate;
        p.nonLinear = c.nonLinear;
        p.dtd = c.dtd;
        for (size_t i = 0; i < p.mbs.size(); ++i) {
            if (c.quant) p.mbs[i].qscaleCode = int(1 + (i * 7) % 31);
            p.mbs[i].field = c.dtd && (i % 2 == 1);
        }
        sceIpuInit();
        SetControl(p);
        Feed(Encode(p));
        bool finished = false;
        const auto got = Decode(p, p.mbs.size() * 1024, &finished);
        EXPECT_TRUE(finished);
        const uint32_t ctrl = Read32(IPU_CTRL);
        EXPECT_EQ(ctrl & (sdk::ipu::kCtrlBusy | sdk::ipu::kCtrlEcd), 0u);
        EXPECT_NE(ctrl & sdk::ipu::kCtrlScd, 0u);
        const auto want = Reference(p);
        ASSERT_EQ(got.size(), want.size());
        size_t first = 0;
        while (first < got.size() && got[first] == want[first]) ++first;
        EXPECT_EQ(first, got.size()) << "first difference at byte " << first;
    }
}

TEST_F(IpuTest, PicturesFollowOneAnotherThroughFlagsAndStartCodes) {
    // The movie's sequence: a flags byte peeked and skipped, IDEC, the start code skipped, again.
    std::mt19937 rng(11);
    std::vector<uint8_t> stream;
    std::vector<Picture> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(RandomPicture(rng, 5, 30, 40, 0));
        stream.push_back(uint8_t(0x80 | (i == 1 ? 0x08 : 0)));  // picture 1 uses the alternate scan
        pictures.back().alternate = i == 1;
        const auto bytes = Encode(pictures.back(), i < 2);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    Feed(stream);
    for (int i = 0; i < 3; ++i) {
        if (i) {
            Write32(IPU_CMD, 0x40000020);
            sceIpuSync(0, 0);
        }
        Write32(IPU_CMD, 0x40000000);
        sceIpuSync(0, 0);
        const uint32_t flags = Read32(IPU_CMD) >> 24;
        EXPECT_EQ(flags, uint32_t(0x80 | (i == 1 ? 0x08 : 0)));
        Write32(IPU_CMD, 0x40000008);
        sceIpuSync(0, 0);
        Write32(IPU_CTRL, (flags & 0xFB) << 16);
        bool finished = false;
        EXPECT_EQ(Decode(pictures[i], 5 * 1024, &finished), Reference(pictures[i])) << "picture " << i;
        EXPECT_TRUE(finished);
    }
    EXPECT_EQ(sdk::ipu::GetStats().macroblocks, 15u);
    EXPECT_EQ(sdk::ipu::GetStats().errors, 0u);
}

TEST_F(IpuTest, DamagedStreamsEndWithTheErrorBit) {
    std::mt19937 rng(3);
    const Picture p = RandomPicture(rng, 4, 40, 30, 0);
    const auto good = Encode(p);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t control;
    };
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> badType = good;
    badType[0] = 0x90;  // '1' then '001': no macroblock type
    std::vector<uint8_t> noIncrement = good;
    noIncrement[0] &= 0x7F;
    const Case cases[] = {
        {"cut in the middle", cut, 0},
        {"bad macroblock type", badType, 0},
        {"address increment other than 1", noIncrement, 0},
        {"second coefficient table", good, sdk::ipu::kCtrlIvf},
        {"first-generation syntax", good, sdk::ipu::kCtrlMp1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sceIpuInit();
        Write32(IPU_CTRL, c.control);
        Feed(c.stream);
        bool finished = true;
        Decode(p, 4 * 1024, &finished);
        EXPECT_FALSE(finished);  // channel 3 waits for macroblocks that never come
        const uint32_t ctrl = Read32(IPU_CTRL);
        EXPECT_EQ(ctrl & sdk::ipu::kCtrlBusy, 0u);
        EXPECT_NE(ctrl & sdk::ipu::kCtrlEcd, 0u);
        Write32(0x1000B000, 0);  // stop the waiting channel
    }
}

TEST_F(IpuTest, MatrixPortsAndInterrupt) {
    static int calls;
    calls = 0;
    const int id = AddIntcHandler(
        sdk::intc::kCauseIpu,
        [](int) {
            ++calls;
            return 0;
        },
        0);
    EnableIntc(sdk::intc::kCauseIpu);
    // A matrix of its own through SETIQ, the stream through the input port, the pixels through
    // the output port.
    uint8_t matrix[64];
    for (int i = 0; i < 64; ++i) matrix[i] = uint8_t(4 + (i * 5) % 60);
    std::vector<uint8_t> stream;
    for (int i = 0; i < 64; ++i) stream.push_back(matrix[codes::kZigzag[i]]);
    std::mt19937 rng(5);
    const Picture p = RandomPicture(rng, 2, 40, 30, 0);
    const auto bytes = Encode(p);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    while (stream.size() % 4) stream.push_back(0);
    for (size_t i = 0; i < stream.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, stream.data() + i, 4);
        Write32(IPU_IN_FIFO, w);
        if (i == 60) {
            Write32(IPU_CMD, 0x50000000);  // SETIQ, which has its 64 bytes now
            EXPECT_EQ(sceIpuSync(0, 0), 0);
        }
    }
    Write32(IPU_CMD, 0x10010000);
    std::vector<uint8_t> got;
    for (int i = 0; i < 2 * 256; ++i) {
        const uint32_t w = Read32(IPU_OUT_FIFO);
        for (int k = 0; k < 4; ++k) got.push_back(uint8_t(w >> (8 * k)));
    }
    EXPECT_EQ(got, Reference(p, matrix));
    EIntr();              // pending handlers run at a kernel call
    EXPECT_GE(calls, 2);  // SETIQ and IDEC
    DisableIntc(sdk::intc::kCauseIpu);
    RemoveIntcHandler(sdk::intc::kCauseIpu, id);
}

}  // namespace iputest_cpp
}  // namespace
