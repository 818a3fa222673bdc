// VIF1 register scripts: every UNPACK format with masks, modes and write cycles, the double
// buffer, MARK, MPG, DIRECT, MSKPATH3, the error bits and what a bad packet does.
#include <gtest/gtest.h>

#include <chrono>

#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/GsTestSupport.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "ConsoleSdk/Vu/VifTestSupport.h"

using namespace sdk::hw;
using namespace viftest;
namespace vu1 = sdk::vu1;

namespace {
namespace viftest_cpp {

class VifTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::KernelBoot();
        sdk::dma::Reset();
        sdk::dma::Attach(1, nullptr);
        sdk::gs::SetThreaded(false);
        sdk::gs::Reset();
        sdk::gif::Reset();
        vu1::Reset();
    }
    void TearDown() override {
        sdk::dma::Reset();
        vu1::RegisterProgram(nullptr, 0, nullptr);
        vu1::Reset();
    }
    static uint32_t Word(int qw, int c) { return vu1::Data()[qw * 4 + c]; }
    static std::vector<uint32_t> Qw(int qw) { return {Word(qw, 0), Word(qw, 1), Word(qw, 2), Word(qw, 3)}; }
    static void Fill(int qw, uint32_t v) {
        for (int c = 0; c < 4; ++c) vu1::Data()[qw * 4 + c] = v;
    }
    Stream s_;
};

using Q = std::vector<uint32_t>;

TEST_F(VifTest, EveryUnpackFormatLandsAsTheElementSays) {
    struct Case {
        const char* name;
        uint32_t vn, vl;
        bool usn;
        std::vector<uint32_t> data;  // data words
        Q expect;                    // first quadword written (old contents 0xEEEEEEEE)
    } cases[] = {
        {"S-32", 0, 0, false, {0x12345678}, {0x12345678, 0x12345678, 0x12345678, 0x12345678}},
        {"S-16 signed", 0, 1, false, {0x0000FFFE}, {0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE}},
        {"S-16 unsigned", 0, 1, true, {0x0000FFFE}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}},
        {"S-8 signed", 0, 2, false, {0x00000080}, {0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80}},
        {"V2-32", 1, 0, false, {1, 2}, {1, 2, 0xEEEEEEEE, 0xEEEEEEEE}},
        {"V2-16", 1, 1, true, {0x00040003}, {3, 4, 0xEEEEEEEE, 0xEEEEEEEE}},
        {"V2-8", 1, 2, false, {0x0000FF05}, {5, 0xFFFFFFFF, 0xEEEEEEEE, 0xEEEEEEEE}},
        {"V3-32", 2, 0, false, {7, 8, 9}, {7, 8, 9, 0xEEEEEEEE}},
        {"V3-16", 2, 1, false, {0x00020001, 0x00000003}, {1, 2, 3, 0xEEEEEEEE}},
        {"V3-8", 2, 2, true, {0x00C0B0A0}, {0xA0, 0xB0, 0xC0, 0xEEEEEEEE}},
        {"V4-32", 3, 0, false, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"V4-16", 3, 1, false, {0x80000001, 0x00030002}, {1, 0xFFFF8000, 2, 3}},
        {"V4-8 signed", 3, 2, false, {0x7F80FF01}, {1, 0xFFFFFFFF, 0xFFFFFF80, 0x7F}},
        {"V4-8 unsigned", 3, 2, true, {0x7F80FF01}, {1, 0xFF, 0x80, 0x7F}},
        {"V4-5", 3, 3, false, {0x0000FC1F}, {0xF8, 0, 0xF8, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(100, 0xEEEEEEEE);
        s_.W(Unpack(c.vn, c.vl, 1, 100, false, c.usn));
        for (uint32_t w : c.data) s_.W(w);
        s_.Send();
        EXPECT_EQ(Qw(100), c.expect);
    }
    EXPECT_EQ(vu1::GetStats().vifErrors, 0u);
    EXPECT_EQ(vu1::GetStats().unpacks, std::size(cases));
}

TEST_F(VifTest, ManyElementsPackTightlyAcrossWords) {
    // 5 V3-8 elements: 15 bytes in 4 words; then a code right after them.
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i + 1);
    uint32_t w[4];
    std::memcpy(w, bytes, 16);
    s_.W(Unpack(2, 2, 5, 200, false, true)).W({w[0], w[1], w[2], w[3]}).W(Unpack(0, 0, 1, 210)).W(77u);
    s_.Send();
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(Word(200 + e, 0), uint32_t(3 * e + 1));
        EXPECT_EQ(Word(200 + e, 2), uint32_t(3 * e + 3));
    }
    EXPECT_EQ(Word(210, 0), 77u);
}

TEST_F(VifTest, MasksTakeRowColumnOrProtect) {
    s_.W(Code(0x30)).W({10, 11, 12, 13});  // STROW
    s_.W(Code(0x31)).W({20, 21, 22, 23});  // STCOL
    // Row 0: x data, y row, z column, w protected; row 1 (second element): all data.
    s_.W(Code(0x20)).W(0x000000E4u);
    s_.W(Code(0x01, 0, 0x0404));  // CL = WL = 4: the mask row follows the element
    Fill(300, 0xEEEEEEEE), Fill(301, 0xEEEEEEEE);
    s_.W(Unpack(3, 0, 2, 300, true)).W({1, 2, 3, 4, 5, 6, 7, 8});
    s_.Send();
    EXPECT_EQ(Qw(300), (Q{1, 11, 20, 0xEEEEEEEE}));
    EXPECT_EQ(Qw(301), (Q{5, 6, 7, 8}));
    // The same unpack without the mask bit ignores the mask.
    s_.W(Unpack(3, 0, 1, 302)).W({1, 2, 3, 4});
    s_.Send();
    EXPECT_EQ(Qw(302), (Q{1, 2, 3, 4}));
    // The renderer's masks: 0x40404040 fills w from the row.
    s_.W(Code(0x20)).W(0x40404040u).W(Unpack(2, 0, 1, 303, true)).W({1, 2, 3});
    s_.Send();
    EXPECT_EQ(Qw(303), (Q{1, 2, 3, 13}));
    // One mask row for every element (CL = WL = 1): x data, y column, z protected, w row, over
    // several elements of a narrow format.
    s_.W(Code(0x01, 0, 0x0101)).W(Code(0x20)).W(0x00000078u);
    Fill(304, 0xEEEEEEEE), Fill(305, 0xEEEEEEEE), Fill(306, 0xEEEEEEEE);
    s_.W(Unpack(1, 1, 3, 304, true, true)).W({0x00020001u, 0x00040003u, 0x00060005u});
    s_.Send();
    EXPECT_EQ(Qw(304), (Q{1, 20, 0xEEEEEEEE, 13}));
    EXPECT_EQ(Qw(306), (Q{5, 20, 0xEEEEEEEE, 13}));
}

TEST_F(VifTest, OneMaskRowForEveryElementMatchesTheCycleByCycleUnpack) {
    // With CL = WL = 1 every element takes mask row 0 in one pass over the elements. The same
    // elements one UNPACK each with CL = WL = 4 and a different row 1 go through the unpack that
    // follows the write cycle; both must leave the same words.
    const uint32_t rows[] = {0x00, 0xF0, 0xC0, 0x40, 0xE4, 0x1B, 0x55, 0xAA, 0xFF, 0x0C, 0x27};
    constexpr uint32_t kElements = 5, kPlain = 100, kCycled = 200;
    for (uint32_t vl = 0; vl < 3; ++vl)
        for (uint32_t vn = 0; vn < 4; ++vn)
            for (bool usn : {false, true})
                for (int masked = 0; masked <= int(std::size(rows)); ++masked) {
                    const uint32_t row = masked ? rows[masked - 1] : 0;
                    SCOPED_TRACE(testing::Message() << "vn " << vn << " vl " << vl << " usn " << usn
                                                    << (masked ? " mask row " : " unmasked") << row);
                    const uint32_t bytes = (vn + 1) * (4u >> vl);
                    std::vector<uint8_t> data(kElements * bytes + 4);
                    for (size_t b = 0; b < data.size(); ++b) data[b] = uint8_t(0x35 + 0x9D * b);
                    auto elements = [&](uint32_t first, uint32_t count) {
                        std::vector<uint32_t> w((count * bytes + 3) / 4);
                        std::memcpy(w.data(), data.data() + first * bytes, count * bytes);
                        for (uint32_t x : w) s_.W(x);
                    };
                    for (uint32_t j = 0; j < kElements; ++j)
                        for (uint32_t c = 0; c < 4; ++c)
                            vu1::Data()[(kPlain + j) * 4 + c] = vu1::Data()[(kCycled + j) * 4 + c] =
                                0xE0000000u | (j << 4) | c;
                    s_.W(Code(0x30)).W({10, 0x80000011u, 12, 13}).W(Code(0x31)).W({20, 21, 22, 23});
                    s_.W(Code(0x01, 0, 0x0101)).W(Code(0x20)).W(row * 0x01010101u);
                    s_.W(Unpack(vn, vl, kElements, kPlain, masked != 0, usn));
                    elements(0, kElements);
                    s_.W(Code(0x01, 0, 0x0404)).W(Code(0x20)).W(row | (~row & 0xFF) << 8);
                    for (uint32_t j = 0; j < kElements; ++j) {
                        s_.W(Unpack(vn, vl, 1, kCycled + j, true, usn));
                        elements(j, 1);
                    }
                    s_.Send();
                    for (uint32_t j = 0; j < kElements; ++j) EXPECT_EQ(Qw(kPlain + j), Qw(kCycled + j)) << j;
                }
    EXPECT_EQ(vu1::GetStats().vifErrors, 0u);
}

TEST_F(VifTest, OffsetAndDifferenceModesAddTheRow) {
    s_.W(Code(0x30)).W({100, 200, 300, 400}).W(Code(0x05, 0, 1));  // offset mode
    s_.W(Unpack(3, 0, 1, 400)).W({1, 2, 3, 4});
    s_.W(Code(0x05, 0, 2));  // difference mode: the row accumulates
    s_.W(Unpack(0, 0, 2, 401)).W({5, 6});
    s_.Send();
    EXPECT_EQ(Qw(400), (Q{101, 202, 303, 404}));
    EXPECT_EQ(Qw(401), (Q{105, 205, 305, 405}));
    EXPECT_EQ(Qw(402), (Q{111, 211, 311, 411}));
    EXPECT_EQ(Read32(0x10003D40), 111u);  // R0
}

TEST_F(VifTest, WriteCyclesSkipAndFill) {
    for (int q = 500; q < 512; ++q) Fill(q, 0xEEEEEEEE);
    // Skipping: CL 3, WL 1: one quadword written, two skipped.
    s_.W(Code(0x01, 0, 0x0103)).W(Unpack(0, 0, 3, 500)).W({1, 2, 3});
    s_.Send();
    EXPECT_EQ(Word(500, 0), 1u);
    EXPECT_EQ(Word(501, 0), 0xEEEEEEEEu);
    EXPECT_EQ(Word(503, 0), 2u);
    EXPECT_EQ(Word(506, 0), 3u);
    // Filling: CL 1, WL 2: every second quadword comes from the row; 4 written from 2 data words.
    s_.W(Code(0x30)).W({9, 9, 9, 9}).W(Code(0x01, 0, 0x0201)).W(Unpack(0, 0, 4, 508)).W({7, 8});
    s_.W(Unpack(0, 0, 1, 520)).W(0x99u);  // the stream goes on with the right word
    s_.Send();
    EXPECT_EQ(Qw(508), (Q{7, 7, 7, 7}));
    EXPECT_EQ(Qw(509), (Q{9, 9, 9, 9}));
    EXPECT_EQ(Qw(510), (Q{8, 8, 8, 8}));
    EXPECT_EQ(Qw(511), (Q{9, 9, 9, 9}));
    EXPECT_EQ(Word(520, 0), 0x99u);
    EXPECT_EQ(Read32(0x10003C80), 0x0201u);  // CYCLE
}

TEST_F(VifTest, DoubleBufferAddsTopsAndFlipsAtEachStart) {
    s_.W(Code(0x03, 0, 100)).W(Code(0x02, 0, 50)).W(Code(0x04, 0, 33));  // BASE, OFFSET, ITOP
    s_.W(Unpack(0, 0, 1, 1, false, false, true)).W(5u);                  // TOPS = BASE
    s_.W(Code(0x14, 0, 0));  // MSCAL (nothing uploaded: a VU error, but the buffer flips)
    s_.W(Unpack(0, 0, 1, 1, false, false, true)).W(6u);
    s_.Send();
    EXPECT_EQ(Word(101, 0), 5u);
    EXPECT_EQ(Word(151, 0), 6u);
    EXPECT_EQ(Read32(VIF1_STAT) & vu1::kStatDbf, vu1::kStatDbf);
    EXPECT_EQ(Read32(0x10003D10), 33u);   // ITOP latched at the start
    EXPECT_EQ(Read32(0x10003D20), 100u);  // TOP
    EXPECT_EQ(vu1::GetStats().vuErrors, 1u);
    EXPECT_NE(vu1::GetStats().lastError.find("no microprogram"), std::string::npos);
}

TEST_F(VifTest, MarkRegisterAndStatusBits) {
    s_.W(Code(0x07, 0, 0x1234));
    s_.Send();
    EXPECT_EQ(Read32(VIF1_MARK), 0x1234u);
    EXPECT_TRUE(Read32(VIF1_STAT) & vu1::kStatMrk);
    Write32(VIF1_MARK, 5);
    EXPECT_FALSE(Read32(VIF1_STAT) & vu1::kStatMrk);
    Write32(VIF1_STAT, vu1::kStatFdr | vu1::kStatEr1);  // only FDR is writable
    EXPECT_EQ(Read32(VIF1_STAT), vu1::kStatFdr);
    Write32(VIF1_STAT, 0);
    Write32(VIF1_ERR, 6);
    EXPECT_EQ(Read32(VIF1_ERR), 6u);
    EXPECT_EQ(Read32(VIF1_STAT) & vu1::kStatVpsMask, 0u);
}

TEST_F(VifTest, MpgLoadsMicroMemoryAndStopsAtItsEnd) {
    s_.W(Code(0x4A, 2, 0x10)).W({1, 2, 3, 4});
    s_.Send();
    uint32_t w[4];
    std::memcpy(w, vu1::MicroMemory() + 0x80, 16);
    EXPECT_EQ((Q{w[0], w[1], w[2], w[3]}), (Q{1, 2, 3, 4}));
    // Two doublewords at the last doubleword: would run past 16 KB.
    s_.W(Code(0x4A, 2, 2047)).W({9, 9, 9, 9}).W(Unpack(0, 0, 1, 0)).W(42u);
    s_.Send();
    EXPECT_TRUE(Read32(VIF1_STAT) & vu1::kStatEr1);
    EXPECT_EQ(Word(0, 0), 42u);  // the stream went on after the refused code
    EXPECT_EQ(vu1::GetStats().mpgs, 1u);
}

TEST_F(VifTest, UnpackPastDataMemoryIsRefusedWholeAndTheStreamGoesOn) {
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t words;
    } cases[] = {
        {"four quadwords at 1022", Unpack(3, 0, 4, 1022), 16},
        {"256 bytes at 1000", Unpack(0, 2, 0, 1000), 64},  // NUM 0 is 256
        {"TOPS pushes it past the end", Unpack(0, 0, 1, 1000, false, false, true), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vu1::Reset();
        Write32(VIF1_ERR, 6);
        Fill(1023, 0xAAAAAAAA);
        if (c.code & 0x8000) s_.W(Code(0x03, 0, 200)).W(Code(0x02, 0, 0));  // BASE 200 -> TOPS
        s_.W(c.code);
        for (uint32_t i = 0; i < c.words; ++i) s_.W(0x55555555u);
        s_.W(Unpack(0, 0, 1, 7)).W(7u);
        s_.Send();
        EXPECT_EQ(Word(1023, 0), 0xAAAAAAAAu);
        EXPECT_TRUE(Read32(VIF1_STAT) & vu1::kStatEr1);
        EXPECT_EQ(Word(7, 0), 7u);
        EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
    }
}

TEST_F(VifTest, InvalidCodesStallUnlessMaskedAndStcGoesOn) {
    // Masked (the renderer's VIF1_ERR = 6): an invalid code is a NOP.
    Write32(VIF1_ERR, 6);
    s_.W(Code(0x08)).W(Unpack(0, 0, 1, 3)).W(3u);
    s_.Send();
    EXPECT_EQ(Word(3, 0), 3u);
    EXPECT_FALSE(Read32(VIF1_STAT) & vu1::kStatEr1);
    EXPECT_EQ(vu1::GetStats().vifErrors, 1u);
    // Unmasked: VIF1 stalls with ER1 and the channel waits.
    Write32(VIF1_ERR, 0);
    s_.W(Code(0x08)).W(Unpack(0, 0, 1, 4)).W(4u).W(Unpack(0, 0, 1, 5)).W(5u);
    s_.Send();
    EXPECT_TRUE(Read32(VIF1_STAT) & vu1::kStatEr1);
    EXPECT_TRUE(Read32(VIF1_STAT) & vu1::kStatVis);
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, kChcrStr);
    EXPECT_NE(Word(4, 0), 4u);
    Write32(VIF1_FBRST, vu1::kFbrstStc);
    EXPECT_EQ(Word(4, 0), 4u);
    EXPECT_EQ(Word(5, 0), 5u);
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
    EXPECT_EQ(Read32(VIF1_STAT) & (vu1::kStatEr1 | vu1::kStatVis), 0u);
}

TEST_F(VifTest, CommandDataMaySpanTagsAndATagInsideItSetsEr0) {
    // An UNPACK whose data comes in a ref tag: the normal case, no error.
    uint32_t* mem = reinterpret_cast<uint32_t*>(s_.Memory());
    uint32_t base = sdk::PointerToConsoleAddress(mem);
    // qw0: ref 1 -> qw8, VIF NOP + UNPACK V4-32 2 @10; qw1: ref 1 -> qw9 (second half); qw2: end.
    uint32_t chain[] = {
        0x30000001u, base + 128, 0, Unpack(3, 0, 2, 10), 0x30000001u, base + 144, 0, 0, 0x70000000u, 0, 0, 0};
    std::memcpy(mem, chain, sizeof chain);
    uint32_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(mem + 32, data, sizeof data);
    Write32(VIF1_ERR, 6);
    Stream::Kick(base);
    EXPECT_EQ(Qw(10), (Q{1, 2, 3, 4}));
    // The second tag's two NOP words arrived mid-command: ER0, and with ME0 they are data.
    EXPECT_TRUE(Read32(VIF1_STAT) & vu1::kStatEr0);
    EXPECT_EQ(Qw(11), (Q{0, 0, 5, 6}));
    // Without ME0 VIF1 stalls at the second tag; STC lets it take the words as data all the same.
    vu1::Reset();
    Write32(VIF1_ERR, vu1::kErrMe1);
    Stream::Kick(base);
    EXPECT_EQ(Qw(10), (Q{0, 0, 0, 0}));  // an UNPACK writes once all its data is in
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, kChcrStr);
    Write32(VIF1_FBRST, vu1::kFbrstStc);
    EXPECT_EQ(Qw(10), (Q{1, 2, 3, 4}));
    EXPECT_EQ(Qw(11), (Q{0, 0, 5, 6}));
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
}

TEST_F(VifTest, TheRoundedUpTailOfARefIsNotDecodedButACntsIs) {
    // Five V3-32 positions by ref: 15 words in 4 quadwords; word 16 looks like an UNPACK code.
    uint32_t* mem = reinterpret_cast<uint32_t*>(s_.Memory());
    uint32_t base = sdk::PointerToConsoleAddress(mem);
    const uint32_t trap = Unpack(3, 3, 4, 0, true);  // V4-5 masked, 4 elements at 0
    for (int i = 0; i < 15; ++i) mem[64 + i] = FloatBits(float(i));
    mem[79] = trap;
    uint32_t chain[] = {0x30000004u, base + 256, 0, Unpack(2, 0, 5, 100),  // ref 4 -> word 64
                        0x10000001u, 0,          0, Unpack(0, 0, 1, 200),  // cnt 1
                        77,          0,          0, 0,                     //
                        0x70000000u, 0,          0, 0};
    std::memcpy(mem, chain, sizeof chain);
    Write32(VIF1_ERR, 6);
    Fill(0, 0xEEEEEEEE);
    Stream::Kick(base);
    EXPECT_EQ(Word(104, 2), FloatBits(14));
    EXPECT_EQ(Word(200, 0), 77u);
    EXPECT_EQ(Word(0, 0), 0xEEEEEEEEu);
    auto st = vu1::GetStats();
    EXPECT_EQ(st.paddingWords, 1u);
    EXPECT_EQ(st.unpacks, 2u);
    // The same words carried by a cnt tag are the stream's: the trap runs.
    s_.W(Unpack(2, 0, 5, 100));
    for (int i = 0; i < 15; ++i) s_.W(FloatBits(float(i)));
    s_.W(trap).W({0x8000u, 0x8000u});
    s_.Send();
    EXPECT_EQ(Word(0, 3), 0x80u);
    EXPECT_EQ(vu1::GetStats().unpacks, 4u);
}

TEST_F(VifTest, DirectWaitsForAPath3PacketAndSendsEachQuadwordOnce) {
    namespace gs = sdk::gs;
    // Path 3 stops in the middle of a packet: an A+D tag of two loops, only one sent.
    gstest::Chain gif;
    gif.Qw(2 | (1ull << 15) | (1ull << 60), 0xE);
    gif.Qw(0x01, gs::PRMODECONT);
    gif.Send();
    ASSERT_EQ((Read32(GIF_STAT) & kGifStatApathMask) >> kGifStatApathShift, 3u);
    // DIRECT of an A+D packet writing RGBAQ: refused while path 3 holds the GIF.
    s_.Align(3).W(Code(0x50, 0, 2));
    uint64_t tag = 1 | (1ull << 15) | (1ull << 60);
    s_.W({uint32_t(tag), uint32_t(tag >> 32), 0x0E, 0});
    s_.W({0x0A0B0C0Du, 0, uint32_t(gs::RGBAQ), 0});
    s_.W(Unpack(0, 0, 1, 9)).W(9u);
    s_.Send();
    EXPECT_EQ(Read32(VIF1_STAT) & vu1::kStatVpsMask, 3u);
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, kChcrStr);
    EXPECT_NE(Word(9, 0), 9u);
    // Path 3 finishes its packet; VIF1 goes on and sends each quadword once.
    gif.Qw(0x01, gs::PRMODECONT);
    gif.Send();
    Write32(VIF1_FBRST, vu1::kFbrstStc);
    EXPECT_EQ(gs::RegisterValue(gs::RGBAQ) & 0xFFFFFFFFu, 0x0A0B0C0Du);
    EXPECT_EQ(Word(9, 0), 9u);
    EXPECT_EQ(vu1::GetStats().directQuadwords, 2u);
    EXPECT_EQ(sdk::gif::TagsDecoded(2), 1u);
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
}

TEST_F(VifTest, DirectFeedsPath2AndMskpath3MasksPath3) {
    namespace gs = sdk::gs;
    s_.W(Code(0x06, 0, 0x8000));
    s_.Send();
    EXPECT_TRUE(Read32(GIF_STAT) & kGifStatM3P);
    // DIRECTHL of two quadwords: an A+D packet writing RGBAQ.
    s_.Align(3).W(Code(0x51, 0, 2));
    uint64_t tag = 1 | (1ull << 15) | (1ull << 60);
    s_.W({uint32_t(tag), uint32_t(tag >> 32), 0x0E, 0});
    s_.W({0x11223344u, 0x55u, uint32_t(gs::RGBAQ), 0});
    s_.W(Code(0x06, 0, 0));
    s_.Send();
    EXPECT_EQ(gs::RegisterValue(gs::RGBAQ) & 0xFFFFFFFFu, 0x11223344u);
    EXPECT_FALSE(Read32(GIF_STAT) & kGifStatM3P);
    EXPECT_EQ(sdk::gif::TagsDecoded(2), 1u);
    EXPECT_EQ(vu1::GetStats().directQuadwords, 2u);
}

// A small program of its own: two routines with their marks, and a reset hook that counts.
int g_calls[2] = {};
int g_programResets = 0;
void First(vu1::Vu& vu) {
    ++g_calls[0];
    vu.SetI(0, 0, 7);
}
void Second(vu1::Vu& vu) {
    ++g_calls[1];
    vu.Call(2);  // a dispatcher's call finds routines the same way
}
void ResetProgram() { ++g_programResets; }
constexpr uint64_t kMarkFirst = 0x1111222233334444ull, kMarkSecond = 0x5555666677778888ull;
constexpr vu1::RoutineEntry kProgram[] = {{0x0010, kMarkFirst, "First", First},
                                          {0x0040, kMarkSecond, "Second", Second}};

TEST_F(VifTest, RegisteredRoutinesRunOnlyWhereMicroMemoryHoldsTheirMarks) {
    g_calls[0] = g_calls[1] = g_programResets = 0;
    vu1::RegisterProgram(kProgram, 2, ResetProgram);
    // Before any upload nothing runs.
    s_.W(Code(0x14, 0, 2));
    s_.Send();
    EXPECT_EQ(g_calls[0], 0);
    EXPECT_EQ(vu1::GetStats().vuErrors, 1u);

    // First's mark at doubleword 2; doubleword 8 holds a wrong mark for Second.
    s_.W(Code(0x4A, 7, 2)).W({uint32_t(kMarkFirst), uint32_t(kMarkFirst >> 32)});
    for (int i = 0; i < 5; ++i) s_.W({0u, 0u});
    s_.W({uint32_t(kMarkSecond), 0u});
    s_.W(Code(0x14, 0, 2)).W(Code(0x14, 0, 8)).W(Code(0x14, 0, 3));
    s_.Send();
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[1], 0);
    EXPECT_EQ(Word(0, 0), 7u);
    EXPECT_EQ(vu1::GetStats().vuErrors, 3u);  // the wrong mark and the address between routines
    EXPECT_EQ(vu1::RoutineCalls(0x0010), 1u);

    // With its mark loaded Second runs, and its call reaches First.
    s_.W(Code(0x4A, 1, 8)).W({uint32_t(kMarkSecond), uint32_t(kMarkSecond >> 32)}).W(Code(0x14, 0, 8));
    s_.Send();
    EXPECT_EQ(g_calls[1], 1);
    EXPECT_EQ(g_calls[0], 2);

    // Reset clears micro memory and the program's registers; the table stays registered.
    vu1::Reset();
    EXPECT_EQ(g_programResets, 1);
    s_.W(Code(0x4A, 1, 2)).W({uint32_t(kMarkFirst), uint32_t(kMarkFirst >> 32)}).W(Code(0x14, 0, 2));
    s_.Send();
    EXPECT_EQ(g_calls[0], 3);
}

// Kicks the packet at quadword 10 once the clock has moved, so that its own time cannot be 0.
void WaitThenKick(vu1::Vu& vu) {
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::microseconds(2)) {
    }
    vu.Kick(10);
}
constexpr vu1::RoutineEntry kTimedProgram[] = {{0x0010, kMarkFirst, "WaitThenKick", WaitThenKick}};

TEST_F(VifTest, HostTimesAreBookedOnlyWhileTimingIsOn) {
    namespace gs = sdk::gs;
    vu1::RegisterProgram(kTimedProgram, 1, nullptr);
    const uint64_t tag = 1 | (1ull << 15) | (1ull << 60);  // one A+D loop, EOP
    auto send = [&] {
        // The routine kicks an A+D packet to path 1; DIRECT sends another to path 2.
        s_.W(Code(0x4A, 1, 2)).W({uint32_t(kMarkFirst), uint32_t(kMarkFirst >> 32)});
        s_.W(Unpack(3, 0, 2, 10)).W({uint32_t(tag), uint32_t(tag >> 32), 0x0E, 0});
        s_.W({0x01020304u, 0, uint32_t(gs::RGBAQ), 0}).W(Code(0x14, 0, 2));
        s_.Align(3).W(Code(0x50, 0, 2)).W({uint32_t(tag), uint32_t(tag >> 32), 0x0E, 0});
        s_.W({0x05060708u, 0, uint32_t(gs::RGBAQ), 0});
        s_.Send();
    };
    send();
    vu1::Stats off = vu1::GetStats();
    ASSERT_EQ(off.kicks, 1u);
    ASSERT_EQ(off.directQuadwords, 2u);
    EXPECT_EQ(gs::RegisterValue(gs::RGBAQ) & 0xFFFFFFFFu, 0x05060708u);
    EXPECT_EQ(off.vuNanos, 0u);
    EXPECT_EQ(off.path1Nanos, 0u);
    EXPECT_EQ(off.path2Nanos, 0u);

    // On, and kept by Reset: each time moves.
    vu1::SetTiming(true);
    vu1::Reset();
    send();
    const vu1::Stats on = vu1::GetStats();
    EXPECT_EQ(on.kicks, 1u);
    EXPECT_GT(on.vuNanos, 0u);
    EXPECT_GT(on.path1Nanos, 0u);
    EXPECT_GT(on.path2Nanos, 0u);

    // Off again, they stay where they were.
    vu1::SetTiming(false);
    send();
    const vu1::Stats after = vu1::GetStats();
    EXPECT_EQ(after.kicks, 2u);
    EXPECT_EQ(after.vuNanos, on.vuNanos);
    EXPECT_EQ(after.path1Nanos, on.path1Nanos);
    EXPECT_EQ(after.path2Nanos, on.path2Nanos);
}

// Stops channel 1 as a running program's register write would.
void StopChannel(vu1::Vu&) { Write32(D1_CHCR, 0); }
constexpr vu1::RoutineEntry kStopProgram[] = {{0x0010, kMarkFirst, "StopChannel", StopChannel}};

TEST_F(VifTest, AStopDuringATagsCodesLeavesItsDataForTheRestart) {
    vu1::RegisterProgram(kStopProgram, 1, nullptr);
    s_.W(Code(0x4A, 1, 2)).W({uint32_t(kMarkFirst), uint32_t(kMarkFirst >> 32)});
    s_.Send();
    // A ref tag whose own codes start the routine; its data unpacks 0x99 to quadword 9.
    uint32_t* mem = reinterpret_cast<uint32_t*>(s_.Memory());
    const uint32_t base = sdk::PointerToConsoleAddress(mem);
    const uint32_t chain[] = {0x30000001u, base + 256, Code(0x14, 0, 2), 0, 0x70000000u, 0, 0, 0};
    std::memcpy(mem, chain, sizeof chain);
    const uint32_t data[] = {Unpack(0, 0, 1, 9), 0x99, 0, 0};
    std::memcpy(mem + 64, data, sizeof data);
    Fill(9, 0xEEEEEEEE);
    Stream::Kick(base);
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
    EXPECT_EQ(Word(9, 0), 0xEEEEEEEEu);
    EXPECT_EQ(Read32(D1_QWC), 1u);
    EXPECT_EQ(Read32(D1_MADR), base + 256);
    // Started again, the channel moves the data first and then ends at the end tag.
    Write32(D1_CHCR, 0x145);
    EXPECT_EQ(Word(9, 0), 0x99u);
    EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
    EXPECT_EQ(Read32(D1_QWC), 0u);
    EXPECT_EQ(vu1::GetStats().vuErrors, 0u);
}

}  // namespace viftest_cpp
}  // namespace
