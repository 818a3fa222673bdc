// GS register scripts: hand-written GIF chains sent through DMA channel 2 draw known pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "ConsoleSdk/Gs/GsMemory.h"
#include "ConsoleSdk/Gs/GsRegisters.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"

using namespace gstest;
using namespace sdk::hw;

namespace {
namespace gstest_cpp {

class GsTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::KernelBoot();
        sdk::dma::Reset();
        sdk::dma::Attach(2, nullptr);
        sdk::dma::Attach(1, nullptr);
        SetThreaded(false);
        Reset();
        chain_.Ad({{FRAME_1, Frame(0, 10, PSMCT32)},
                   {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                   {SCISSOR_1, Scissor(0, 639, 0, 447)},
                   {XYOFFSET_1, 0},
                   {TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)},
                   {PRMODECONT, 1},
                   {COLCLAMP, 1}});
        chain_.Send();
    }
    uint32_t Fb(int x, int y) { return ReadPixel(0, 10, PSMCT32, x, y); }
    void Clear(uint32_t rgba) {
        chain_.Ad({{PRIM, Prim(kSprite)},
                   {RGBAQ, Rgbaq(rgba & 255, (rgba >> 8) & 255, (rgba >> 16) & 255, rgba >> 24)},
                   {XYZ2, Xyz(0, 0)},
                   {XYZ2, Xyz(640, 448)}});
        chain_.Send();
    }
    // Uploads a texture (values in the format's natural size) with a host-to-local transfer.
    void Upload(uint32_t bp, uint32_t bw, uint32_t psm, int w, int h, const std::vector<uint32_t>& values) {
        chain_.Ad({{BITBLTBUF, uint64_t(bp) << 32 | uint64_t(bw) << 48 | uint64_t(psm) << 56},
                   {TRXPOS, 0},
                   {TRXREG, uint64_t(w) | uint64_t(h) << 32},
                   {TRXDIR, 0}});
        chain_.Image(PackPixels(values, sdk::gs::BitsPerPixel(psm)));
        chain_.Send();
    }
    // Local-to-host through BUSDIR and a normal-mode channel 1 transfer.
    std::vector<uint8_t> Download(uint32_t bp, uint32_t bw, uint32_t psm, int w, int h) {
        chain_.Ad({{BITBLTBUF, uint64_t(bp) | uint64_t(bw) << 16 | uint64_t(psm) << 24},
                   {TRXPOS, 0},
                   {TRXREG, uint64_t(w) | uint64_t(h) << 32},
                   {TRXDIR, 1}});
        chain_.Send();
        size_t bytes = (size_t(w) * h * size_t(sdk::gs::BitsPerPixel(psm)) + 7) / 8;
        uint32_t qwc = uint32_t((bytes + 15) / 16);
        uint8_t* dst = chain_.Memory() + 2 * 1024 * 1024;
        Write64(GS_BUSDIR, 1);
        Write32(D1_QWC, qwc);
        Write32(D1_MADR, sdk::PointerToConsoleAddress(dst));
        Write32(D1_CHCR, 0x100);
        Write64(GS_BUSDIR, 0);
        EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
        return std::vector<uint8_t>(dst, dst + bytes);
    }

    Chain chain_;
};

TEST_F(GsTest, SpriteFillsItsHalfOpenRectangle) {
    Clear(0);
    chain_.Ad(
        {{PRIM, Prim(kSprite)}, {RGBAQ, Rgbaq(10, 20, 30, 40)}, {XYZ2, Xyz(10, 5)}, {XYZ2, Xyz(20, 9)}});
    chain_.Send();
    EXPECT_EQ(Fb(10, 5), 0x281E140Au);
    EXPECT_EQ(Fb(19, 8), 0x281E140Au);
    EXPECT_EQ(Fb(20, 8), 0u);
    EXPECT_EQ(Fb(19, 9), 0u);
    EXPECT_EQ(Fb(9, 5), 0u);
}

// The recorder sees each primitive once, as drawn: a strip's triangles one by one with their
// state, in window pixels; nothing once it is removed.
TEST_F(GsTest, ThePrimitiveRecorderSeesEachPrimitiveAsDrawn) {
    Clear(0);
    std::vector<sdk::gs::RecordedPrimitive> seen;
    gstest::RecordPrimitives(&seen);
    chain_.Ad({{PRIM, Prim(kTriangleStrip, true)},
               {RGBAQ, Rgbaq(10, 20, 30, 40)},
               {XYZ2, Xyz(0, 0, 5)},
               {RGBAQ, Rgbaq(50, 60, 70, 80)},
               {XYZ2, Xyz(16, 0, 6)},
               {XYZ2, Xyz(0, 16, 7)},
               {XYZ2, Xyz(16, 16, 8)},
               {PRIM, Prim(kSprite)},
               {XYZ2, Xyz(2, 3)},
               {XYZ2, Xyz(9, 11)}});
    chain_.Send();
    sdk::gs::Sync();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, int(kTriangleStrip));
    EXPECT_EQ(seen[0].count, 3);
    EXPECT_TRUE(seen[0].gouraud);
    EXPECT_FALSE(seen[0].textured);
    EXPECT_EQ(seen[0].v[0].r, 10);
    EXPECT_EQ(seen[0].v[1].a, 80);
    EXPECT_EQ(seen[1].v[0].x, 16.0f);  // the strip's second triangle starts at its second vertex
    EXPECT_EQ(seen[1].v[2].y, 16.0f);
    EXPECT_EQ(seen[1].v[2].z, 8u);
    EXPECT_EQ(seen[2].kind, int(kSprite));
    EXPECT_EQ(seen[2].count, 2);
    EXPECT_EQ(seen[2].v[1].x, 9.0f);
    EXPECT_EQ(seen[2].v[1].y, 11.0f);
    gstest::RecordPrimitives(nullptr);
    chain_.Ad({{PRIM, Prim(kSprite)}, {XYZ2, Xyz(2, 3)}, {XYZ2, Xyz(9, 11)}});
    chain_.Send();
    sdk::gs::Sync();
    EXPECT_EQ(seen.size(), 3u);
}

// The recorder gives the context's registers, and DecodeTexture reads the sampled texture as the
// GS reads it (TEXA's alphas, the palette) from the memory as it was when drawn.
TEST_F(GsTest, TheRecorderGivesTheTextureItSampled) {
    std::vector<uint32_t> clut(256);
    for (int i = 0; i < 256; ++i) {
        const int p = (i & ~0x18) | ((i & 8) << 1) | ((i & 0x10) >> 1);  // CSM1 position of entry i
        clut[size_t(p)] = 0x80000000u | uint32_t(i) * 0x010203u;
    }
    Upload(kClutBlock, 1, PSMCT32, 16, 16, clut);
    std::vector<uint32_t> values(16 * 16);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint32_t(i * 2654435761u);
    struct Case {
        uint32_t psm;
        uint64_t texa;
        uint32_t (*expect)(uint32_t stored);
    } cases[] = {
        {PSMCT32, 0, [](uint32_t v) { return v; }},
        {PSMCT24, 0x40, [](uint32_t v) { return (v & 0xFFFFFF) | 0x40000000u; }},
        {PSMCT16, 0x40 | uint64_t(0x90) << 32,
         [](uint32_t v) {
             return (v & 31) << 3 | ((v >> 5) & 31) << 11 | ((v >> 10) & 31) << 19 |
                    (v & 0x8000 ? 0x90u : 0x40u) << 24;
         }},
        {PSMT8, 0, [](uint32_t v) { return 0x80000000u | (v & 255) * 0x010203u; }},
    };
    struct Seen {
        std::vector<RecordedPrimitive> prims;
        std::vector<uint32_t> texels;
        const uint8_t* memory;
    } seen{{}, std::vector<uint32_t>(16 * 16), LocalMemoryBytes()};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "psm " << c.psm);
        Upload(kTexBlock, 1, c.psm, 16, 16, values);
        seen.prims.clear();
        SetPrimitiveRecorder(
            [](const RecordedPrimitive& p, void* user) {
                Seen& s = *static_cast<Seen*>(user);
                s.prims.push_back(p);
                DecodeTexture(s.memory, p.tex0, p.texa, p.clut, s.texels.data());
            },
            &seen);
        const uint64_t tex0 = Tex0(kTexBlock, 1, c.psm, 4, 4, true, 1, c.psm == PSMT8 ? kClutBlock : 0,
                                   PSMCT32, c.psm == PSMT8 ? 1 : 0);
        chain_.Ad({{TEXA, c.texa},
                   {FRAME_2, Frame(70, 10, PSMCT32)},
                   {SCISSOR_2, Scissor(0, 639, 0, 447)},
                   {TEST_2, TestReg(false, 1, 0, 0, false, false, false, 1)},
                   {TEX0_1, 0},
                   {TEX0_2, tex0},
                   {PRIM, Prim(kSprite, false, true, false, false, true, 1)},
                   {UV, Uv(1, 2)},
                   {XYZ2, Xyz(0, 0)},
                   {UV, Uv(5, 6)},
                   {XYZ2, Xyz(4, 4)}});
        chain_.Send();
        Sync();
        SetPrimitiveRecorder(nullptr, nullptr);
        ASSERT_EQ(seen.prims.size(), 1u);
        const RecordedPrimitive& p = seen.prims[0];
        EXPECT_TRUE(p.uv);
        EXPECT_EQ(p.tex0, tex0);
        EXPECT_EQ(p.frame, Frame(70, 10, PSMCT32));
        EXPECT_EQ(p.v[0].u, 1.0f);
        EXPECT_EQ(p.v[1].v, 6.0f);
        for (size_t i = 0; i < values.size(); ++i) {
            const uint32_t stored = c.psm == PSMCT16 ? values[i] & 0xFFFF : values[i];
            ASSERT_EQ(seen.texels[i], c.expect(stored)) << "texel " << i;
        }
    }
}

TEST_F(GsTest, EveryPrimitiveKindDrawsItsPixels) {
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<std::pair<int, int>> verts;
        uint64_t expectPixels;
    } cases[] = {
        {"point", kPoint, {{5, 5}}, 1},
        {"line", kLine, {{0, 0}, {10, 0}}, 10},
        {"line strip", kLineStrip, {{0, 0}, {10, 0}, {10, 10}}, 20},
        {"triangle", kTriangle, {{0, 0}, {16, 0}, {0, 16}}, 136},
        // two triangles of a 16x16 square share their diagonal: each pixel once
        {"strip", kTriangleStrip, {{0, 0}, {16, 0}, {0, 16}, {16, 16}}, 256},
        {"fan", kTriangleFan, {{0, 0}, {16, 0}, {16, 16}, {0, 16}}, 256},
        {"sprite", kSprite, {{2, 2}, {6, 7}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SetUp();
        uint64_t before = PixelsDrawn();
        chain_.Ad({{PRIM, Prim(c.kind)}, {RGBAQ, Rgbaq(255, 255, 255, 128)}}, false);
        chain_.Qw(GifTag(uint32_t(c.verts.size()), true, 0, 1), 0xE);
        for (auto [x, y] : c.verts) chain_.Qw(Xyz(x, y), XYZ2);
        chain_.Send();
        EXPECT_EQ(PixelsDrawn() - before, c.expectPixels);
    }
}

TEST_F(GsTest, GouraudInterpolatesAndFlatTakesTheLastVertex) {
    Clear(0);
    // A horizontal ramp from red to blue over a 256-pixel wide quad (as a strip).
    chain_.Ad({{PRIM, Prim(kTriangleStrip, true)},
               {RGBAQ, Rgbaq(255, 0, 0, 128)},
               {XYZ2, Xyz(0, 0)},
               {RGBAQ, Rgbaq(0, 0, 255, 128)},
               {XYZ2, Xyz(256, 0)},
               {RGBAQ, Rgbaq(255, 0, 0, 128)},
               {XYZ2, Xyz(0, 4)},
               {RGBAQ, Rgbaq(0, 0, 255, 128)},
               {XYZ2, Xyz(256, 4)}});
    chain_.Send();
    uint32_t mid = Fb(128, 2);
    EXPECT_NEAR(int(mid & 255), 127, 2);
    EXPECT_NEAR(int((mid >> 16) & 255), 128, 2);
    chain_.Ad({{PRIM, Prim(kTriangle, false)},
               {RGBAQ, Rgbaq(255, 0, 0, 128)},
               {XYZ2, Xyz(0, 10)},
               {RGBAQ, Rgbaq(0, 255, 0, 128)},
               {XYZ2, Xyz(30, 10)},
               {RGBAQ, Rgbaq(0, 0, 255, 128)},
               {XYZ2, Xyz(0, 40)}});
    chain_.Send();
    EXPECT_EQ(Fb(2, 12), 0x80FF0000u);
}

TEST_F(GsTest, TextureFunctionsWithAndWithoutTcc) {
    // A 1x1-texel texture (repeated) of colour (200, 100, 50, 64); vertex colour (64, 128, 255, 96).
    Upload(kTexBlock, 1, PSMCT32, 8, 8, std::vector<uint32_t>(64, 0x403264C8u));
    struct Case {
        uint32_t tfx;
        bool tcc;
        uint32_t expect;
    } cases[] = {
        {0, false, 0x60636464u},                           // MODULATE: (c*t)>>7, alpha from the vertex
        {0, true, 0x30636464u},                            //           alpha (96*64)>>7
        {1, false, 0x603264C8u},                           // DECAL
        {1, true, 0x403264C8u},  {2, false, 0x60C3C4C4u},  // HIGHLIGHT: + vertex alpha
        {2, true, 0xA0C3C4C4u},                            //            alpha t + f
        {3, false, 0x60C3C4C4u},                           // HIGHLIGHT2
        {3, true, 0x40C3C4C4u},                            //            alpha t
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tfx " << c.tfx << " tcc " << c.tcc);
        chain_.Ad({{TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 3, 3, c.tcc, c.tfx)},
                   {TEX1_1, 0},
                   {CLAMP_1, 0},
                   {PRIM, Prim(kSprite, false, true)},
                   {RGBAQ, Rgbaq(64, 128, 255, 96)},
                   {UV, Uv(0, 0)},
                   {XYZ2, Xyz(0, 0)},
                   {UV, Uv(8, 8)},
                   {XYZ2, Xyz(8, 8)}});
        chain_.Send();
        EXPECT_EQ(Fb(3, 3), c.expect);
    }
}

TEST_F(GsTest, BilinearFilteringAndStqPerspective) {
    // Texture 2x1 black|white, clamped: the midpoint between texel centres is grey.
    Upload(kTexBlock, 1, PSMCT32, 2, 1, {0xFF000000u, 0xFFFFFFFFu});
    chain_.Ad({{TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 1, 0, true, 1)},
               {TEX1_1, 1u << 5},  // MMAG linear
               {CLAMP_1, 1 | (1 << 2)},
               {PRIM, Prim(kSprite, false, true)},
               {RGBAQ, Rgbaq(128, 128, 128, 128)},
               {UV, uint64_t(16)},
               {XYZ2, Xyz(0, 0)},  // u = 1.0 at x = 0: between the two
               {UV, uint64_t(16)},
               {XYZ2, Xyz(1, 1)}});
    chain_.Send();
    EXPECT_NEAR(int(Fb(0, 0) & 255), 128, 2);
    // STQ: s = t = 0.5 * q with q = 2 maps to the texture's centre (nearest: the white texel).
    float s = 0.75f * 2, t = 0.5f * 2, q = 2;
    uint32_t sb, tb, qb;
    std::memcpy(&sb, &s, 4), std::memcpy(&tb, &t, 4), std::memcpy(&qb, &q, 4);
    chain_.Ad({{TEX1_1, 0},
               {PRIM, Prim(kSprite, false, true, false, false, false)},
               {ST, sb | uint64_t(tb) << 32},
               {RGBAQ, (Rgbaq(128, 128, 128, 128) & 0xFFFFFFFFu) | uint64_t(qb) << 32},
               {XYZ2, Xyz(10, 10)},
               {XYZ2, Xyz(11, 11)}});
    chain_.Send();
    EXPECT_EQ(Fb(10, 10), 0xFFFFFFFFu);
}

// Texel coordinates far beyond any texture are held at the ends of the GS's 16-bit texel
// coordinate range before they wrap or clamp: a repeating 4-texel row then shows its last texel
// for a far positive coordinate and its first for a far negative one, and a clamped row its ends,
// nearest or bilinear, in sprites and triangles. Infinite vertex coordinates interpolate to values
// that are not numbers, which read as 0: the first texel.
TEST_F(GsTest, FarTextureCoordinatesAreHeldAtTheFixedPointRange) {
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    Upload(kTexBlock, 1, PSMCT32, 4, 1, {texels[0], texels[1], texels[2], texels[3]});
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return uint64_t(b);
    };
    struct Case {
        float s;
        uint32_t expect;
    } cases[] = {{4.0e10f, texels[3]},  {-4.0e10f, texels[0]},  {3.0e9f, texels[3]},
                 {INFINITY, texels[0]}, {-INFINITY, texels[0]}, {NAN, texels[0]}};
    struct Filter {
        uint64_t tex1, clamp;
    } filters[] = {{0, 0}, {uint64_t(1) << 5, 1 | (1 << 2)}};  // nearest repeating, bilinear clamped
    for (const Filter& filter : filters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "s " << c.s << " tex1 " << filter.tex1);
            Clear(0);
            chain_.Ad({{TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 2, 0, true, 1)},
                       {TEX1_1, filter.tex1},
                       {CLAMP_1, filter.clamp},
                       {PRIM, Prim(kSprite, false, true, false, false, false)},
                       {ST, bits(c.s)},
                       {RGBAQ, (Rgbaq(128, 128, 128, 128) & 0xFFFFFFFFu) | bits(1.0f) << 32},
                       {XYZ2, Xyz(0, 0)},
                       {XYZ2, Xyz(4, 4)},
                       {PRIM, Prim(kTriangle, false, true, false, false, false)},
                       {XYZ2, Xyz(8, 0)},
                       {XYZ2, Xyz(16, 0)},
                       {XYZ2, Xyz(8, 8)}});
            chain_.Send();
            EXPECT_EQ(Fb(1, 1), c.expect) << "sprite";
            EXPECT_EQ(Fb(9, 1), c.expect) << "triangle";
        }
    }
}

// A reset leaves nothing of what came before: after a history of half-done transfers, queued
// vertices, palettes, events and odd coordinates, every register, the GIF's tag registers and GS
// memory read as after power-on, and the next scene draws exactly as it does after a plain reset.
TEST_F(GsTest, ResetLeavesNoStateBehind) {
    auto scene = [this] {
        chain_.Ad({{FRAME_1, Frame(0, 10, PSMCT32)},
                   {SCISSOR_1, Scissor(0, 639, 0, 447)},
                   {TEST_1, TestReg(false, 1, 0, 0, false, false, false, 1)}});
        chain_.Send();
        Upload(kTexBlock, 1, PSMCT32, 4, 4, std::vector<uint32_t>(16, 0x80402010u));
        chain_.Ad({{TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 2, 2, true, 0)},
                   {PRIM, Prim(kTriangleStrip, true, true, false, false, false)},
                   {RGBAQ, Rgbaq(200, 100, 50, 128)},
                   {XYZ2, Xyz(0, 0)},
                   {RGBAQ, Rgbaq(10, 250, 90, 128)},
                   {XYZ2, Xyz(40, 0)},
                   {XYZ2, Xyz(0, 30)},
                   {XYZ2, Xyz(40, 30)}});
        chain_.Send();
        Sync();
        const uint8_t* mem = LocalMemoryBytes();
        std::vector<uint8_t> picture(mem, mem + 4 * 1024 * 1024);
        for (int r = 0; r < 256; ++r) {
            const uint64_t v = RegisterValue(uint8_t(r));
            for (int b = 0; b < 8; ++b) picture.push_back(uint8_t(v >> (8 * b)));
        }
        return picture;
    };
    auto expectPowerOn = [] {
        Sync();
        for (int r = 0; r < 256; ++r) EXPECT_EQ(RegisterValue(uint8_t(r)), 0u) << "register " << r;
        for (uint32_t t = GIF_TAG0; t <= GIF_TAG3; t += 0x10) EXPECT_EQ(Read32(t), 0u) << std::hex << t;
        const uint8_t* mem = LocalMemoryBytes();
        EXPECT_TRUE(std::all_of(mem, mem + 4 * 1024 * 1024, [](uint8_t b) { return b == 0; }));
    };
    Reset();
    expectPowerOn();
    const std::vector<uint8_t> plain = scene();

    // The history: a palette load, two vertices of a strip, an image transfer cut short, a
    // read-back left pending, events raised, and coordinates beyond any texture.
    const float far = 1.0e30f;
    uint32_t farBits;
    std::memcpy(&farBits, &far, 4);
    chain_.Ad({{PRMODECONT, 0},
               {PRMODE, 0x1F8},
               {TEX0_2, Tex0(kTexBlock, 1, PSMT8, 4, 4, true, 0) | uint64_t(kClutBlock) << 37 | 1ull << 61},
               {ST, farBits | uint64_t(farBits) << 32},
               {RGBAQ, Rgbaq(1, 2, 3, 4)},
               {PRIM, Prim(kTriangleStrip, true, true)},
               {XYZ2, Xyz(5, 5)},
               {XYZ2, Xyz(9, 5)},
               {SIGNAL, 0x1234567800000001ull},
               {FINISH, 0},
               {BITBLTBUF, uint64_t(kTexBlock) << 32 | uint64_t(1) << 48},
               {TRXPOS, 0},
               {TRXREG, 64 | uint64_t(64) << 32},
               {TRXDIR, 0}});
    chain_.Image(std::vector<uint8_t>(1000, 0xAB));
    chain_.Ad({{BITBLTBUF, uint64_t(kTexBlock) | uint64_t(1) << 16}, {TRXREG, 8 | 8ull << 32}, {TRXDIR, 1}});
    chain_.Send();
    Reset();
    expectPowerOn();
    EXPECT_EQ(scene(), plain);
}

TEST_F(GsTest, BlendingTestsFogScissorAndMasks) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint64_t>> state;
        uint32_t dst, src;  // RGBA
        bool fog;
        uint32_t expect;
    } cases[] = {
        {"blend (Cs-Cd)*As+Cd half",
         {{ALPHA_1, Alpha(0, 1, 0, 1)}},
         0x80000000u,
         0x40C8C8C8u,
         false,
         0x40646464u},
        {"blend with FIX", {{ALPHA_1, Alpha(0, 2, 2, 1, 64)}}, 0x80101010u, 0x40808080u, false, 0x40505050u},
        {"additive clamps",
         {{ALPHA_1, Alpha(0, 2, 2, 1, 128)}},
         0x80C0C0C0u,
         0x80808080u,
         false,
         0x80FFFFFFu},
        {"additive wraps without COLCLAMP",
         {{ALPHA_1, Alpha(0, 2, 2, 1, 128)}, {COLCLAMP, 0}},
         0x80C0C0C0u,
         0x80808080u,
         false,
         0x80404040u},
        {"alpha test fails: keep",
         {{TEST_1, TestReg(true, 6, 0x50, 0, false, false, true, 1)}},
         0x11111111u,
         0x40FFFFFFu,
         false,
         0x11111111u},
        {"alpha test fails: rgb only",
         {{TEST_1, TestReg(true, 6, 0x50, 3, false, false, true, 1)}},
         0x11111111u,
         0x40FFFFFFu,
         false,
         0x11FFFFFFu},
        {"alpha test passes",
         {{TEST_1, TestReg(true, 5, 0x40, 0, false, false, true, 1)}},
         0x11111111u,
         0x40FFFFFFu,
         false,
         0x40FFFFFFu},
        {"destination alpha test blocks MSB 1",
         {{TEST_1, TestReg(false, 1, 0, 0, true, false, true, 1)}},
         0x80111111u,
         0x40FFFFFFu,
         false,
         0x80111111u},
        {"destination alpha test passes MSB 0",
         {{TEST_1, TestReg(false, 1, 0, 0, true, false, true, 1)}},
         0x7F111111u,
         0x40FFFFFFu,
         false,
         0x40FFFFFFu},
        {"fog half way to the fog colour", {{FOGCOL, 0x0000FF}}, 0, 0x80000000u, true, 0x8000007Fu},
        {"FBMSK keeps masked bits",
         {{FRAME_1, Frame(0, 10, PSMCT32, 0xFF00FF00u)}},
         0x11223344u,
         0x88776655u,
         false,
         0x11773355u},
        {"FBA sets alpha MSB", {{FBA_1, 1}}, 0, 0x10203040u, false, 0x90203040u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Clear(c.dst);
        for (auto& [reg, value] : c.state) chain_.Ad({{reg, value}});
        uint32_t s = c.src;
        chain_.Ad({{PRIM, Prim(kSprite, false, false, c.fog, true)},
                   {RGBAQ, Rgbaq(s & 255, (s >> 8) & 255, (s >> 16) & 255, s >> 24)},
                   {XYZF2, Xyz(0, 0) | (uint64_t(0x7F) << 56)},
                   {XYZF2, Xyz(4, 4) | (uint64_t(0x7F) << 56)}});
        chain_.Send();
        uint32_t got = Fb(1, 1);
        for (int sh = 0; sh < 32; sh += 8)
            EXPECT_NEAR(int((got >> sh) & 255), int((c.expect >> sh) & 255), 1)
                << std::hex << got << " vs " << c.expect;
    }
    // Scissor: only the inside of (2..3, 2..3) is drawn.
    SetUp();
    Clear(0);
    chain_.Ad({{SCISSOR_1, Scissor(2, 3, 2, 3)},
               {PRIM, Prim(kSprite)},
               {RGBAQ, Rgbaq(1, 2, 3, 4)},
               {XYZ2, Xyz(0, 0)},
               {XYZ2, Xyz(10, 10)}});
    chain_.Send();
    EXPECT_EQ(Fb(2, 2), 0x04030201u);
    EXPECT_EQ(Fb(3, 3), 0x04030201u);
    EXPECT_EQ(Fb(1, 2), 0u);
    EXPECT_EQ(Fb(4, 3), 0u);
}

TEST_F(GsTest, DepthTestsAndZMask) {
    struct Case {
        uint32_t ztst;
        bool zmsk;
        uint32_t first, second;
        uint32_t expectColour, expectZ;
    } cases[] = {
        {2, false, 1000, 1000, 2, 1000},  // GEQUAL passes on equal
        {3, false, 1000, 1000, 1, 1000},  // GREATER fails on equal
        {3, false, 1000, 1001, 2, 1001}, {2, false, 1000, 999, 1, 1000}, {1, false, 1000, 5, 2, 5},  // ALWAYS
        {2, true, 1000, 2000, 2, 0},   // ZMSK: colour drawn, depth kept
        {0, false, 1000, 2000, 0, 0},  // NEVER
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ztst " << c.ztst << " zmsk " << c.zmsk);
        SetUp();
        Clear(0);
        WritePixels(kZbp * 32, 10, PSMZ32, 0, 0, 1, 1, std::vector<uint32_t>{0}.data());
        chain_.Ad({{ZBUF_1, Zbuf(kZbp, PSMZ32, c.zmsk)},
                   {TEST_1, TestReg(false, 1, 0, 0, false, false, true, c.ztst)},
                   {PRIM, Prim(kSprite)},
                   {RGBAQ, Rgbaq(1, 0, 0, 0)},
                   {XYZ2, Xyz(0, 0, c.zmsk ? 0 : c.first)},
                   {XYZ2, Xyz(4, 4, c.zmsk ? 0 : c.first)},
                   {ZBUF_1, Zbuf(kZbp, PSMZ32, c.zmsk)},
                   {RGBAQ, Rgbaq(2, 0, 0, 0)},
                   {XYZ2, Xyz(0, 0, c.second)},
                   {XYZ2, Xyz(4, 4, c.second)}});
        chain_.Send();
        EXPECT_EQ(Fb(1, 1) & 255, c.expectColour);
        if (c.ztst != 0) {
            EXPECT_EQ(ReadPixel(kZbp * 32, 10, PSMZ32, 1, 1), c.expectZ);
        }
    }
}

TEST_F(GsTest, HostLocalHostRoundTripInEveryFormat) {
    struct Case {
        uint32_t psm;
        int w, h;
        uint32_t mask;
    } cases[] = {
        {PSMCT32, 64, 32, 0xFFFFFFFFu}, {PSMCT24, 64, 32, 0xFFFFFFu}, {PSMCT16, 64, 64, 0xFFFF},
        {PSMCT16S, 64, 64, 0xFFFF},     {PSMT8, 128, 64, 0xFF},       {PSMT4, 128, 128, 0xF},
        {PSMZ32, 64, 32, 0xFFFFFFFFu},  {PSMT8H, 64, 32, 0xFF},       {PSMT4HH, 64, 32, 0xF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "psm 0x" << std::hex << c.psm);
        Reset();
        SetUp();
        // Two pages' width, so page and block order both matter.
        int w = c.w * 2, h = c.h;
        uint32_t bw = uint32_t(w / 64);
        std::vector<uint32_t> values(size_t(w) * h);
        for (size_t i = 0; i < values.size(); ++i) values[i] = uint32_t(i * 2654435761u) & c.mask;
        Upload(kTexBlock, bw, c.psm, w, h, values);
        // The pixels landed where the swizzle says they are.
        EXPECT_EQ(ReadPixel(kTexBlock, bw, c.psm, 5, 3), values[3 * size_t(w) + 5]);
        EXPECT_EQ(ReadPixel(kTexBlock, bw, c.psm, w - 1, h - 1), values.back());
        EXPECT_EQ(Download(kTexBlock, bw, c.psm, w, h), PackPixels(values, sdk::gs::BitsPerPixel(c.psm)));
    }
}

TEST_F(GsTest, SwizzledLayoutsFillEachPageExactly) {
    using sdk::gs::LocalMemory;
    struct Case {
        const char* name;
        int pw, ph;
        uint32_t (*offset)(uint32_t, uint32_t, int, int);
        int unit;  // bytes per offset step (nibbles for 4-bit)
    } cases[] = {
        {"32", 64, 32, &LocalMemory::Offset32, 4},   {"Z32", 64, 32, &LocalMemory::OffsetZ32, 4},
        {"16", 64, 64, &LocalMemory::Offset16, 2},   {"16S", 64, 64, &LocalMemory::Offset16S, 2},
        {"Z16", 64, 64, &LocalMemory::OffsetZ16, 2}, {"8", 128, 64, &LocalMemory::Offset8, 1},
        {"4", 128, 128, &LocalMemory::Nibble4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<uint32_t> seen;
        uint32_t bw = c.pw / 64;
        for (int y = 0; y < c.ph; ++y)
            for (int x = 0; x < c.pw; ++x) {
                uint32_t o = c.offset(0, bw, x, y) / uint32_t(c.unit);
                EXPECT_LT(o, 8192u / uint32_t(c.unit) * (c.unit == 1 && c.pw == 128 && c.ph == 128 ? 2 : 1));
                seen.insert(o);
            }
        EXPECT_EQ(seen.size(), size_t(c.pw) * c.ph);
    }
    // The first block of a CT32 page holds the top-left 8x8 pixels; block 1 the next 8 columns.
    EXPECT_EQ(LocalMemory::Offset32(0, 1, 8, 0), 256u);
    EXPECT_EQ(LocalMemory::Offset32(0, 1, 0, 8), 512u);
    EXPECT_EQ(LocalMemory::Offset32(0, 1, 2, 0), 16u);
    EXPECT_EQ(LocalMemory::Offset32(0, 2, 64, 0), 8192u);
}

TEST_F(GsTest, ClutTexturesAndZBufferAsTexture) {
    // PSMT8 with a CT32 CLUT (CSM1): index i maps to colour i * 0x010101 | alpha 0x80.
    std::vector<uint32_t> clut(256);
    for (int i = 0; i < 256; ++i) {
        int p = (i & ~0x18) | ((i & 8) << 1) | ((i & 0x10) >> 1);  // CSM1 position of entry i
        clut[size_t(p)] = 0x80000000u | uint32_t(i) * 0x010101u;
    }
    Upload(kClutBlock, 1, PSMCT32, 16, 16, clut);
    std::vector<uint32_t> tex(16 * 16);
    for (size_t i = 0; i < tex.size(); ++i) tex[i] = uint32_t(i);
    Upload(kTexBlock, 2, PSMT8, 16, 16, tex);
    chain_.Ad({{TEX0_1, Tex0(kTexBlock, 2, PSMT8, 4, 4, true, 1, kClutBlock, PSMCT32, 1)},
               {TEX1_1, 0},
               {CLAMP_1, 0},
               {PRIM, Prim(kSprite, false, true)},
               {RGBAQ, Rgbaq(128, 128, 128, 128)},
               {UV, Uv(0, 0)},
               {XYZ2, Xyz(0, 0)},
               {UV, Uv(16, 16)},
               {XYZ2, Xyz(16, 16)}});
    chain_.Send();
    EXPECT_EQ(Fb(3, 2), 0x80000000u | 35u * 0x010101u);
    EXPECT_EQ(Fb(9, 1), 0x80000000u | 25u * 0x010101u);  // index bits 3 and 4 exchanged in store

    // PSMT4 with a CT16 CLUT: 16 entries in 8x2 pixels.
    std::vector<uint32_t> clut16(16);
    for (int i = 0; i < 16; ++i) clut16[size_t(i)] = 0x8000u | uint32_t(i);  // red = i << 3
    Upload(kClutBlock, 1, PSMCT16, 8, 2, clut16);
    std::vector<uint32_t> tex4(32 * 32);
    for (size_t i = 0; i < tex4.size(); ++i) tex4[i] = uint32_t(i & 15);
    Upload(kTexBlock, 2, PSMT4, 32, 32, tex4);
    chain_.Ad({{TEXA, uint64_t(0x80) << 32},
               {TEX0_1, Tex0(kTexBlock, 2, PSMT4, 5, 5, true, 1, kClutBlock, PSMCT16, 1)},
               {PRIM, Prim(kSprite, false, true)},
               {UV, Uv(0, 0)},
               {XYZ2, Xyz(0, 20)},
               {UV, Uv(32, 32)},
               {XYZ2, Xyz(32, 52)}});
    chain_.Send();
    EXPECT_EQ(Fb(7, 20), 0x80000000u | (7u << 3));

    // Depth written by a primitive, then sampled as a PSMZ32 texture.
    chain_.Ad({{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)},
               {PRIM, Prim(kSprite)},
               {RGBAQ, Rgbaq(0, 0, 0, 0)},
               {XYZ2, Xyz(0, 0, 0x11223344)},
               {XYZ2, Xyz(8, 8, 0x11223344)},
               {TEX0_1, Tex0(kZbp * 32, 10, PSMZ32, 3, 3, true, 1)},
               {PRIM, Prim(kSprite, false, true)},
               {TEST_1, TestReg(false, 1, 0, 0, false, false, false, 1)},
               {UV, Uv(0, 0)},
               {XYZ2, Xyz(100, 100)},
               {UV, Uv(8, 8)},
               {XYZ2, Xyz(108, 108)}});
    chain_.Send();
    EXPECT_EQ(Fb(103, 104), 0x11223344u);
}

// CSM2 takes the palette from one line of a buffer placed by TEXCLUT, in entry order; changing
// TEXCLUT and reloading picks another line.
TEST_F(GsTest, Csm2PaletteComesFromTheTexclutRow) {
    constexpr uint64_t kCsm2 = 1ull << 55;
    // A 64-pixel wide CT16 buffer: line y, pixel x holds red x, green y (5-bit units).
    std::vector<uint32_t> rows(64 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) rows[size_t(y * 64 + x)] = 0x8000u | uint32_t(x & 31) | uint32_t(y) << 5;
    Upload(kClutBlock, 1, PSMCT16, 64, 4, rows);
    std::vector<uint32_t> tex4(32 * 32);
    for (size_t i = 0; i < tex4.size(); ++i) tex4[i] = uint32_t(i & 15);
    Upload(kTexBlock, 2, PSMT4, 32, 32, tex4);
    struct Case {
        uint32_t cou, cov;
        int index;
    } cases[] = {{0, 0, 3}, {1, 2, 5}, {0, 3, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "COU " << c.cou << " COV " << c.cov);
        chain_.Ad({{TEXA, uint64_t(0x80) << 32},
                   {TEXCLUT, 1 | (uint64_t(c.cou) << 6) | (uint64_t(c.cov) << 12)},
                   {TEX0_1, Tex0(kTexBlock, 2, PSMT4, 5, 5, true, 1, kClutBlock, PSMCT16, 1) | kCsm2},
                   {TEX1_1, 0},
                   {CLAMP_1, 0},
                   {PRIM, Prim(kSprite, false, true)},
                   {RGBAQ, Rgbaq(128, 128, 128, 128)},
                   {UV, Uv(0, 0)},
                   {XYZ2, Xyz(0, 0)},
                   {UV, Uv(32, 32)},
                   {XYZ2, Xyz(32, 32)}});
        chain_.Send();
        const uint32_t red = (c.cou * 16 + uint32_t(c.index)) & 31;
        EXPECT_EQ(Fb(c.index, 0), 0x80000000u | red << 3 | (c.cov << 3) << 8);
    }
}

// AA1 without ABE blends lines and triangles with their coverage as alpha (full inside them);
// sprites, and primitives that blend by their own alpha, are left as they were.
TEST_F(GsTest, Aa1BlendsLinesAndTrianglesWithCoverage) {
    constexpr uint64_t kAa1 = 1u << 7;
    struct Case {
        const char* name;
        uint64_t prim;
        int x, y;  // a pixel the primitive covers
        uint32_t expect;
    } cases[] = {
        {"triangle: 40 + 100", Prim(kTriangle) | kAa1, 12, 12, 140},
        {"line: 40 + 100", Prim(kLine) | kAa1, 15, 30, 140},
        {"sprite: not blended", Prim(kSprite) | kAa1, 12, 12, 100},
        {"triangle with ABE: alpha 0x40", Prim(kTriangle, false, false, false, true) | kAa1, 12, 12, 90},
        {"triangle without AA1", Prim(kTriangle), 12, 12, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(0xFF000028u);  // red 40
        // Additive: Cs * As + Cd.
        chain_.Ad({{ALPHA_1, Alpha(0, 2, 0, 1)}, {PRIM, c.prim}, {RGBAQ, Rgbaq(100, 0, 0, 0x40)}});
        if ((c.prim & 7) == kLine)
            chain_.Ad({{XYZ2, Xyz(10, 30)}, {XYZ2, Xyz(30, 30)}});
        else if ((c.prim & 7) == kSprite)
            chain_.Ad({{XYZ2, Xyz(0, 0)}, {XYZ2, Xyz(40, 40)}});
        else
            chain_.Ad({{XYZ2, Xyz(0, 0)}, {XYZ2, Xyz(40, 0)}, {XYZ2, Xyz(0, 40)}});
        chain_.Send();
        EXPECT_EQ(Fb(c.x, c.y) & 255, c.expect);
    }
}

// AA1 edge pixels blend as Cs * cov + Cd * (1 - cov), cov 0x80 at one pixel or more inside the
// nearest edge; interior pixels are drawn as they are, and without AA1 nothing is blended.
TEST_F(GsTest, Aa1CoverageFallsOffOverTheLastPixelOfAnEdge) {
    constexpr uint64_t kAa1 = 1u << 7;
    const uint32_t bg = 0xFF000028u;  // red 40, drawn over with red 200
    auto blended = [](int cov) { return uint32_t((((200 - 40) * cov) >> 7) + 40); };
    for (bool aa1 : {true, false}) {
        SCOPED_TRACE(aa1 ? "AA1" : "no AA1");
        Clear(bg);
        // (Cs - Cd) * As + Cd, As being the coverage.
        chain_.Ad({{ALPHA_1, Alpha(0, 1, 0, 1)},
                   {PRIM, Prim(kTriangle) | (aa1 ? kAa1 : 0)},
                   {RGBAQ, Rgbaq(200, 0, 0, 0x10)},
                   {XYZ2, Xyz(4, 4)},
                   {XYZ2, Xyz(44, 4)},
                   {XYZ2, Xyz(4, 44)}});
        chain_.Send();
        int partial = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                uint32_t want = bg & 255;
                if (x >= 4 && y >= 4 && x + y < 48) {
                    double d = std::min({double(x - 4), double(y - 4), double(48 - x - y) / std::sqrt(2.0)});
                    int cov = std::min(128, int(d * 128.0));
                    want = aa1 ? blended(cov) : 200;
                    if (aa1 && cov > 0 && cov < 128) ++partial;
                }
                ASSERT_EQ(Fb(x, y) & 255, want) << x << "," << y;
            }
        if (aa1) {
            EXPECT_GT(partial, 30);
        }
    }
    // A line: one pixel a column, its coverage from its centre's distance to the line.
    for (bool aa1 : {true, false}) {
        SCOPED_TRACE(aa1 ? "AA1 line" : "line without AA1");
        Clear(bg);
        chain_.Ad({{ALPHA_1, Alpha(0, 1, 0, 1)},
                   {PRIM, Prim(kLine) | (aa1 ? kAa1 : 0)},
                   {RGBAQ, Rgbaq(200, 0, 0, 0x10)},
                   {XYZ2, Xyz(10, 10)},
                   {XYZ2, Xyz(30, 17)}});
        chain_.Send();
        int partial = 0;
        for (int x = 10; x < 30; ++x) {
            int drawn = 0;
            for (int y = 5; y < 25; ++y) {
                uint32_t got = Fb(x, y) & 255;
                if (got == (bg & 255)) continue;
                ++drawn;
                double d = std::fabs(20.0 * (y - 10) - 7.0 * (x - 10)) / std::sqrt(449.0);
                int cov = 128 - int(d * 128.0);
                EXPECT_EQ(got, aa1 ? blended(cov) : 200u) << x << "," << y;
                if (cov < 128) ++partial;
            }
            EXPECT_EQ(drawn, 1) << "column " << x;
        }
        if (aa1) {
            EXPECT_GT(partial, 10);
        }
        EXPECT_EQ(Fb(10, 10) & 255, 200u);
    }
}

TEST_F(GsTest, MipLevelsFollowLod) {
    // Level 0 red, level 1 green (MIPTBP1); LCM 1 with K = 1.0 picks level 1.
    Upload(kTexBlock, 1, PSMCT32, 8, 8, std::vector<uint32_t>(64, 0xFF0000FFu));
    Upload(kTexBlock + 64, 1, PSMCT32, 4, 4, std::vector<uint32_t>(16, 0xFF00FF00u));
    for (auto [k, expect] : {std::pair{16u, 0xFF00FF00u}, std::pair{0u, 0xFF0000FFu}}) {
        chain_.Ad(
            {{TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 3, 3, true, 1)},
             {TEX1_1, 1 | (1u << 2) | (2u << 6) | (uint64_t(k) << 32)},  // LCM, MXL 1, nearest-mip-nearest
             {MIPTBP1_1, uint64_t(kTexBlock + 64) | (1ull << 14)},
             {CLAMP_1, 0},
             {PRIM, Prim(kSprite, false, true)},
             {UV, Uv(0, 0)},
             {XYZ2, Xyz(0, 0)},
             {UV, Uv(8, 8)},
             {XYZ2, Xyz(8, 8)}});
        chain_.Send();
        EXPECT_EQ(Fb(2, 2), expect) << "K " << k;
    }
}

TEST_F(GsTest, LocalToLocalCopy) {
    Clear(0);
    chain_.Ad({{PRIM, Prim(kSprite)},
               {RGBAQ, Rgbaq(9, 8, 7, 6)},
               {XYZ2, Xyz(0, 0)},
               {XYZ2, Xyz(4, 4)},
               {BITBLTBUF, 0 | 10ull << 16 | uint64_t(PSMCT32) << 24 | 0ull << 32 | 10ull << 48},
               {TRXPOS, 0 | (100ull << 32) | (50ull << 48)},
               {TRXREG, 4 | (4ull << 32)},
               {TRXDIR, 2}});
    chain_.Send();
    EXPECT_EQ(Fb(101, 52), 0x06070809u);
    EXPECT_EQ(Fb(104, 52), 0u);
}

TEST_F(GsTest, FinishAndSignalRaiseCsrBits) {
    Write64(GS_CSR, kCsrFinish | kCsrSignal);
    chain_.Ad({{SIGNAL, 0x1234 | (0xFFFFull << 32)}, {FINISH, 0}});
    chain_.Send();
    uint64_t csr = Read64(GS_CSR);
    EXPECT_NE(csr & kCsrFinish, 0u);
    EXPECT_NE(csr & kCsrSignal, 0u);
    Write64(GS_CSR, kCsrFinish);
    EXPECT_EQ(Read64(GS_CSR) & kCsrFinish, 0u);
}

TEST_F(GsTest, PackedRegListAndMaskedPath3) {
    Clear(0);
    // REGLIST: PRIM, RGBAQ, XYZ2, XYZ2 as 64-bit words, two per quadword.
    chain_.Qw(GifTag(1, true, 1, 4), 0x5510);
    chain_.Qw(Prim(kSprite), Rgbaq(7, 7, 7, 7));
    chain_.Qw(Xyz(0, 0), Xyz(2, 2));
    chain_.Send();
    EXPECT_EQ(Fb(1, 1), 0x07070707u);
    // PACKED RGBAQ and XYZ2 with PRE.
    chain_.Qw(GifTag(2, true, 0, 2, true, Prim(kSprite)), 0x51);
    chain_.Qw(3 | (4ull << 32), 5 | (6ull << 32));
    chain_.Qw(uint64_t(10 * 16) | (uint64_t(10 * 16) << 32), 0);
    chain_.Qw(3 | (4ull << 32), 5 | (6ull << 32));
    chain_.Qw(uint64_t(12 * 16) | (uint64_t(12 * 16) << 32), 0);
    chain_.Send();
    EXPECT_EQ(Fb(11, 11), 0x06050403u);

    // MSKPATH3 holds a path 3 transfer at its packet boundary until it is lifted.
    sdk::gif::SetMaskPath3(true);
    chain_.Ad({{PRIM, Prim(kSprite)}, {RGBAQ, Rgbaq(1, 1, 1, 1)}, {XYZ2, Xyz(20, 20)}, {XYZ2, Xyz(22, 22)}});
    chain_.Send();
    EXPECT_NE(Read32(D2_CHCR) & kChcrStr, 0u);
    EXPECT_NE(Read32(GIF_STAT) & kGifStatM3P, 0u);
    EXPECT_EQ(Fb(21, 21), 0u);
    sdk::gif::SetMaskPath3(false);
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
    EXPECT_EQ(Fb(21, 21), 0x01010101u);
    EXPECT_EQ(Read32(GIF_STAT) & kGifStatApathMask, 0u);
}

TEST_F(GsTest, ThreadedRingDrawsTheSameAsUnthreadedAtVolume) {
    auto scene = [&] {
        Clear(0);
        // One large triangle, so that scanline bands split it.
        chain_.Ad({{PRIM, Prim(kTriangle, true)},
                   {RGBAQ, Rgbaq(255, 0, 0, 128)},
                   {XYZ2, Xyz(0, 0, 5)},
                   {RGBAQ, Rgbaq(0, 255, 0, 128)},
                   {XYZ2, Xyz(639, 10, 5)},
                   {RGBAQ, Rgbaq(0, 0, 255, 128)},
                   {XYZ2, Xyz(30, 447, 5)}});
        srand(7);
        // 48,000 small Gouraud triangles with depth, in packets of 100: more register writes than
        // the ring holds (a frame's and more), so the sender waits for room and sends runs that
        // wrap its end.
        for (int p = 0; p < 480; ++p) {
            chain_.Qw(GifTag(1, false, 0, 1), 0xE);
            chain_.Qw(Prim(kTriangle, true), PRIM);
            chain_.Qw(GifTag(300, true, 0, 2), 0x51);
            int x = 0, y = 0;
            for (int i = 0; i < 300; ++i) {
                if (i % 3 == 0) x = rand() % 620, y = rand() % 430;
                chain_.Qw(uint64_t(rand() & 255) | (uint64_t(rand() & 255) << 32),
                          uint64_t(rand() & 255) | (128ull << 32));
                chain_.Qw(uint64_t((x + (i % 3 == 1 ? 16 : 0)) * 16) |
                              (uint64_t((y + (i % 3 == 2 ? 16 : 0)) * 16) << 32),
                          uint64_t(rand()));
            }
            chain_.Send();
        }
        return HashPicture([&] {
            std::vector<uint32_t> px(640 * 448);
            ReadPixels(0, 10, PSMCT32, 0, 0, 640, 448, px.data());
            return px;
        }());
    };
    chain_.Ad({{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 2)}});
    chain_.Send();
    uint64_t plain = scene();
    SetThreaded(true);
    uint64_t threaded = scene();
    SetThreaded(false);
    EXPECT_EQ(plain, threaded);
    SetRasterThreads(4);
    EXPECT_EQ(scene(), plain);
    SetRasterThreads(1);
}

// The GS thread sleeps when its input runs dry. A packet sent while it sleeps, or while it is
// still waking from the last one, must wake it: else a later Sync or a full ring waits forever.
TEST_F(GsTest, APacketSentWhileTheGsThreadSleepsWakesIt) {
    SetThreaded(true);
    const uint64_t before = PixelsDrawn();
    for (int i = 0; i < 300; ++i) {
        // Past the thread's wait for more input now and then, so that it goes to sleep; in
        // bursts otherwise, so that packets arrive while it wakes.
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int x = (i % 40) * 16, y = (i / 40) * 16;
        chain_.Ad({{PRIM, Prim(kSprite)},
                   {RGBAQ, Rgbaq(1, 2, 3, 4)},
                   {XYZ2, Xyz(x, y)},
                   {XYZ2, Xyz(x + 4, y + 4)}});
        chain_.Send();
        if (i % 50 == 49) {
            EXPECT_EQ(PixelsDrawn(), before + uint64_t(16 * (i + 1)));
        }
    }
    Sync();
    EXPECT_EQ(PixelsDrawn(), before + 16 * 300);
    SetThreaded(false);
}

// The mesh vertex (PACKED ST, RGBAQ, FOG, XYZ2) arriving in pieces that cut its loops anywhere:
// the threaded GS decodes whole loops at once and must still carry a loop across pieces, the Q
// of ST into RGBAQ, and XYZ2's ADC bit (a vertex that draws nothing).
TEST_F(GsTest, MeshVerticesInPiecesDrawAsTheyDoWhole) {
    const uint64_t prim = Prim(kTriangleStrip, true, true, true);
    std::vector<std::pair<uint64_t, uint64_t>> packet;
    auto qw = [&](uint64_t lo, uint64_t hi) { packet.push_back({lo, hi}); };
    for (int strip = 0; strip < 3; ++strip) {
        const uint32_t n = 5 + strip * 6;
        qw(GifTag(n, strip == 2, 0, 4, true, prim), 0x5A12);
        for (uint32_t k = 0; k < n; ++k) {
            const float s = 0.1f * float(k), t = 0.05f * float(strip), q = 1.0f + 0.25f * float(k);
            uint32_t sb, tb, qb;
            std::memcpy(&sb, &s, 4), std::memcpy(&tb, &t, 4), std::memcpy(&qb, &q, 4);
            qw(sb | uint64_t(tb) << 32, qb);
            qw(uint64_t(10 * k) | uint64_t(20 + k) << 32, uint64_t(30 + strip) | uint64_t(128) << 32);
            qw(0, uint64_t(100 + 10 * k) << 36);
            const uint64_t x = (40 + 16 * (k / 2) + 4 * strip) * 16,
                           y = (60 + 20 * (k % 2) + 50 * strip) * 16;
            const bool adc = k == 3;
            qw(x | y << 32, uint64_t(1000 + k) | (adc ? 1ull << 47 : 0));
        }
    }
    std::vector<uint8_t> bytes(16 * packet.size());
    std::memcpy(bytes.data(), packet.data(), bytes.size());
    auto draw = [&](uint32_t piece) {
        std::vector<RecordedPrimitive> prims;
        RecordPrimitives(&prims);
        for (uint32_t at = 0; at < packet.size();) {
            const uint32_t n = std::min<uint32_t>(piece, uint32_t(packet.size()) - at);
            EXPECT_EQ(sdk::gif::FeedPath3(bytes.data() + 16 * at, n), n);
            at += n;
        }
        Sync();
        RecordPrimitives(nullptr);
        return prims;
    };
    auto same = [](const RecordedPrimitive& a, const RecordedPrimitive& b) {
        if (a.kind != b.kind || a.count != b.count || a.textured != b.textured || a.fogged != b.fogged)
            return false;
        for (int i = 0; i < a.count; ++i) {
            const RecordedVertex &u = a.v[i], &w = b.v[i];
            if (u.x != w.x || u.y != w.y || u.s != w.s || u.t != w.t || u.q != w.q || u.z != w.z ||
                u.r != w.r || u.g != w.g || u.b != w.b || u.a != w.a || u.fog != w.fog)
                return false;
        }
        return true;
    };
    const std::vector<RecordedPrimitive> whole = draw(uint32_t(packet.size()));
    // 3 + 9 + 15 triangles, less the one each strip's ADC vertex would have closed.
    ASSERT_EQ(whole.size(), 24u);
    EXPECT_EQ(whole[0].v[0].q, 1.0f);
    EXPECT_EQ(whole[0].v[2].fog, 120);
    SetThreaded(true);
    for (uint32_t piece : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 64u}) {
        SCOPED_TRACE(piece);
        const std::vector<RecordedPrimitive> got = draw(piece);
        ASSERT_EQ(got.size(), whole.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], whole[i])) << "primitive " << i;
    }
    SetThreaded(false);
}

// Mesh vertices (PACKED ST, RGBAQ, FOG, XYZ2) in strips, fans and lists, with ADC vertices, fog
// from XYZF and offsets and drawing state changed between packets: the threaded GS takes strips
// a run at a time, straight into the band queue, and must draw what the register-at-a-time
// decoder draws, and leave the same registers.
TEST_F(GsTest, MeshVerticesDrawTheSameThreadedAsOneRegisterAtATime) {
    struct Result {
        uint64_t frame, depth, pixels;
        std::vector<uint64_t> regs;
    };
    auto scene = [&] {
        // Depth written and always passed for the clear, which clears the depth buffer too.
        chain_.Ad({{ZBUF_1, Zbuf(kZbp, PSMZ32)},
                   {XYOFFSET_1, 0},
                   {TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)}});
        chain_.Send();
        Clear(0);
        chain_.Ad({{TEST_1, TestReg(false, 1, 0, 0, false, false, true, 2)}, {FOGCOL, 0x204080}});
        chain_.Send();
        const uint64_t before = PixelsDrawn();
        srand(11);
        for (int p = 0; p < 120; ++p) {
            if (p % 9 == 4) {
                // Between packets: a new offset, and blending or depth writes switched.
                chain_.Qw(GifTag(2, false, 0, 1), 0xE);
                chain_.Qw(uint64_t(rand() % 64) << 4 | uint64_t(rand() % 64) << 36, XYOFFSET_1);
                chain_.Qw(Zbuf(kZbp, PSMZ32, p % 2 == 1), ZBUF_1);
            }
            const uint32_t kind = p % 7 == 3 ? kTriangleFan : p % 11 == 5 ? kTriangle : kTriangleStrip;
            const uint32_t n = 3 + uint32_t(rand() % 90);
            chain_.Qw(
                GifTag(n, true, 0, 4, true, Prim(kind, true, p % 4 == 1, p % 3 == 0, p % 5 == 0, false)),
                0x5A12);
            const int cx = 40 + rand() % 560, cy = 40 + rand() % 370;
            for (uint32_t k = 0; k < n; ++k) {
                const float q = 1.0f + float(k % 4), s = float(rand() % 100) / 50.0f * q,
                            t = float(rand() % 100) / 50.0f * q;
                uint32_t sb, tb, qb;
                std::memcpy(&sb, &s, 4), std::memcpy(&tb, &t, 4), std::memcpy(&qb, &q, 4);
                chain_.Qw(sb | uint64_t(tb) << 32, qb);
                chain_.Qw(uint64_t(rand() & 255) | uint64_t(rand() & 255) << 32,
                          uint64_t(rand() & 255) | uint64_t(rand() & 255) << 32);
                chain_.Qw(0, uint64_t(rand() & 255) << 36);
                const uint64_t x = uint64_t((cx + rand() % 60 - 30) * 16 + rand() % 16),
                               y = uint64_t((cy + rand() % 60 - 30) * 16 + rand() % 16);
                const bool adc = rand() % 10 == 0;
                chain_.Qw(x | y << 32, uint64_t(rand() & 0xFFFFFF) << 4 | (adc ? 1ull << 47 : 0));
            }
        }
        chain_.Send();
        Result r;
        r.pixels = PixelsDrawn() - before;
        std::vector<uint32_t> px(640 * 448);
        ReadPixels(0, 10, PSMCT32, 0, 0, 640, 448, px.data());
        r.frame = HashPicture(px);
        ReadPixels(kZbp * 32, 10, PSMZ32, 0, 0, 640, 448, px.data());
        r.depth = HashPicture(px);
        for (uint8_t reg : {ST, RGBAQ, FOG, XYZ2, XYZ3, PRIM}) r.regs.push_back(RegisterValue(reg));
        return r;
    };
    std::vector<uint32_t> texels(16 * 16);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint32_t(i * 0x9E3779B9u) | 0x80000000u;
    Upload(kTexBlock, 1, PSMCT32, 16, 16, texels);
    chain_.Ad({{TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 4, 4, true, 0)}});
    chain_.Send();
    const Result plain = scene();
    EXPECT_GT(plain.pixels, 200000u);
    for (int bands : {1, 4}) {
        SCOPED_TRACE(bands);
        SetThreaded(true);
        SetRasterThreads(bands);
        const Result threaded = scene();
        SetThreaded(false);
        SetRasterThreads(1);
        EXPECT_EQ(threaded.pixels, plain.pixels);
        EXPECT_EQ(threaded.frame, plain.frame);
        EXPECT_EQ(threaded.depth, plain.depth);
        EXPECT_EQ(threaded.regs, plain.regs);
    }
}

// Counts too large for their fields are refused before anything is sent, never wrapped: a wrapped
// NLOOP or QWC would have the GIF read the rest of the data as tags.
TEST_F(GsTest, ChainAndTagBuildersRefuseCountsTheirFieldsCannotHold) {
    EXPECT_EQ(GifTag(0x7FFF, true, 0, 16) & 0x7FFF, 0x7FFFu);
    EXPECT_EQ(GifTag(1, true, 0, 16) >> 60, 0u);  // 16 registers are written as 0
    EXPECT_THROW(GifTag(0x8000, true, 0, 1), std::length_error);
    EXPECT_THROW(GifTag(120000, true, 0, 2), std::length_error);
    EXPECT_THROW(GifTag(1, true, 0, 17), std::length_error);
    // One cnt tag carries at most 65,535 quadwords: one more is refused and nothing is drawn.
    const uint64_t before = PixelsDrawn();
    auto fill = [&](size_t quadwords) {
        chain_.Ad({{PRIM, Prim(kSprite)}, {RGBAQ, Rgbaq(1, 2, 3, 4)}, {XYZ2, Xyz(0, 0)}, {XYZ2, Xyz(8, 8)}});
        if (quadwords % 2 == 0) chain_.Ad({{RGBAQ, Rgbaq(1, 2, 3, 4)}, {RGBAQ, Rgbaq(1, 2, 3, 4)}});
        while (chain_.Size() < quadwords) chain_.Ad({{RGBAQ, Rgbaq(1, 2, 3, 4)}});
    };
    fill(0x10000);
    ASSERT_EQ(chain_.Size(), 0x10000u);
    EXPECT_THROW(chain_.Send(), std::length_error);
    EXPECT_EQ(PixelsDrawn(), before);
    chain_.Clear();
    fill(0xFFFF);
    ASSERT_EQ(chain_.Size(), 0xFFFFu);
    chain_.Send();
    EXPECT_EQ(PixelsDrawn(), before + 64);
    Chain small(4096);
    for (int i = 0; i < 255; ++i) small.Qw(0, 0);
    EXPECT_THROW(small.Send(), std::length_error);  // 255 + 2 tags do not fit 4 KB
}

TEST_F(GsTest, BadTagOnTheGifChannelStopsWithAnError) {
    uint8_t* p = chain_.Memory();
    uint64_t tag = 2 | (3ull << 28) | (0x40000000ull << 32);  // ref to an address outside memory
    std::memcpy(p, &tag, 8);
    Write32(D2_QWC, 0);
    Write32(D2_TADR, sdk::PointerToConsoleAddress(p));
    Write32(D2_CHCR, 0x105);
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
    EXPECT_EQ(sdk::dma::Stats(2).errors, 1u);
    EXPECT_NE(Read32(D_STAT) & kDStatBusError, 0u);
}

}  // namespace gstest_cpp
}  // namespace
