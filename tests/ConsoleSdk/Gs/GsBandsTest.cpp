// The rasterizer's bands and fast spans against one thread through the general pipeline: the
// same register writes must leave the same bytes in GS memory.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsCore.h"
#include "ConsoleSdk/KernelHost.h"
#include "tests/ConsoleSdk/Gs/GsTestSupport.h"

using namespace gstest;
using sdk::gs::GsCore;

namespace {
namespace gsbandstest_cpp {

struct Write {
    uint8_t reg;
    uint64_t value;
};

uint64_t Fix(int x, int y, uint32_t z) {
    return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16 | uint64_t(z) << 32;
}

// A frame's worth of random primitives over many render states, with textures drawn into and
// sampled again, CLUT loads and an image upload in the middle.
std::vector<Write> Scene(uint32_t seed, int prims) {
    std::mt19937 rng(seed);
    auto r = [&](uint32_t n) { return uint32_t(rng() % n); };
    std::vector<Write> w;
    auto add = [&](uint8_t reg, uint64_t v) { w.push_back({reg, v}); };
    add(FRAME_1, Frame(0, 10, PSMCT32));
    add(ZBUF_1, Zbuf(kZbp, PSMZ32));
    add(SCISSOR_1, Scissor(0, 639, 0, 447));
    add(XYOFFSET_1, 0);
    add(PRMODECONT, 1);
    add(COLCLAMP, 1);
    // A 64x64 texture and a 16-entry palette, uploaded.
    auto upload = [&](uint32_t bp, uint32_t bw, uint32_t psm, int wd, int ht) {
        add(BITBLTBUF, uint64_t(bp) << 32 | uint64_t(bw) << 48 | uint64_t(psm) << 56);
        add(TRXPOS, 0);
        add(TRXREG, uint64_t(wd) | uint64_t(ht) << 32);
        add(TRXDIR, 0);
        int bpp = sdk::gs::BitsPerPixel(psm);
        for (int i = 0; i < wd * ht * bpp / 64; ++i) add(HWREG, uint64_t(rng()) << 32 | rng());
    };
    upload(kTexBlock, 1, PSMCT32, 64, 64);
    upload(kClutBlock, 1, PSMCT32, 8, 2);
    const int kinds[] = {kPoint,         kLine,        kLineStrip, kTriangle,
                         kTriangleStrip, kTriangleFan, kSprite,    kSprite};
    for (int p = 0; p < prims; ++p) {
        if (p % 97 == 0) {
            // Now and then draw into the texture, or back into the frame.
            bool toTex = r(2);
            add(FRAME_1, toTex ? Frame(kTexBlock / 32, 1, PSMCT32) : Frame(0, 10, PSMCT32));
            add(SCISSOR_1, toTex ? Scissor(0, 63, 0, 63) : Scissor(r(8), 639 - r(8), r(8), 447 - r(8)));
            add(ZBUF_1, Zbuf(kZbp, r(4) ? PSMZ32 : PSMZ24, r(5) == 0));
        }
        if (p == prims / 2) upload(kTexBlock, 1, PSMCT32, 16, 16);
        add(TEST_1, TestReg(r(4) == 0, r(8), r(256), r(4), r(8) == 0, r(2), r(4) != 0, r(4)));
        add(ALPHA_1, Alpha(r(3), r(3), r(3), r(3), r(256)));
        add(PABE, r(6) == 0);
        add(COLCLAMP, r(4) != 0);
        add(FBA_1, r(8) == 0);
        add(FOGCOL, rng() & 0xFFFFFF);
        bool clut = r(6) == 0;
        add(TEX0_1, clut ? Tex0(kTexBlock, 1, PSMT4, 6, 6, r(2), r(4), kClutBlock, 0, 1)
                         : Tex0(kTexBlock, 1, PSMCT32, 6, 6, r(2), r(4)));
        add(TEX1_1, r(3) == 0 ? (1u << 5) | (1u << 6) : 0);  // sometimes bilinear
        add(CLAMP_1, r(3) == 0 ? (1 | 1 << 2) : 0);
        int kind = kinds[r(8)];
        bool tme = r(3) != 0, fst = r(4) != 0;
        // AA1 now and then: lines and triangles without ABE measure their edge coverage.
        add(PRIM, Prim(kind, r(2), tme, r(5) == 0, r(2), fst) | (r(3) == 0 ? 1u << 7 : 0));
        bool big = r(40) == 0;
        int cx = int(r(640)), cy = int(r(448)), span = big ? 700 : 48;
        int nv =
            kind == kSprite ? 2 : (kind == kPoint ? 1 : (kind >= kTriangle ? 3 + int(r(3)) : 2 + int(r(2))));
        for (int v = 0; v < nv; ++v) {
            add(RGBAQ, Rgbaq(r(256), r(256), r(256), r(256)) & 0xFFFFFFFFull);
            float q = 0.5f + float(r(100)) / 100.0f, s = float(r(100)) / 50.0f * q,
                  t = float(r(100)) / 50.0f * q;
            uint32_t sb, tb, qb;
            std::memcpy(&sb, &s, 4), std::memcpy(&tb, &t, 4), std::memcpy(&qb, &q, 4);
            w.back().value |= uint64_t(qb) << 32;
            add(ST, sb | uint64_t(tb) << 32);
            add(UV, Uv(int(r(128)), int(r(128))));
            add(FOG, uint64_t(r(256)) << 56);
            int x = cx + int(r(span)) - span / 2, y = cy + int(r(span)) - span / 2;
            add(XYZ2, Fix(std::max(0, x * 16 + int(r(16))), std::max(0, y * 16 + int(r(16))), rng()));
        }
    }
    add(FINISH, 0);
    return w;
}

// wide false: the fast spans four pixels at a time even on a CPU with AVX2.
struct Core {
    explicit Core(int bands, bool fast, bool wide = true) : core(new GsCore) {
        core->SetBands(bands);
        core->SetFastSpans(fast);
        core->SetWideSpans(wide);
    }
    std::unique_ptr<GsCore> core;
};

TEST(GsBandsTest, BandsAndFastSpansDrawWhatOneThreadDraws) {
    sdk::KernelBoot();
    std::vector<Write> scene = Scene(11, 4000);
    // One thread through the general pipeline is the reference.
    Core ref(1, false);
    for (const Write& w : scene) ref.core->Write(w.reg, w.value);
    const uint8_t* want = ref.core->Memory().Bytes();
    const uint64_t pixels = ref.core->PixelsDrawn();
    ASSERT_GT(pixels, 100000u);
    struct Case {
        int bands;
        bool fast, hold, wide = true;
    } cases[] = {{1, true, false},  {3, true, false}, {8, true, false},
                 {8, false, false}, {4, true, true},  {3, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bands << " bands, fast spans " << c.fast << ", held " << c.hold
                                        << ", wide " << c.wide);
        Core got(c.bands, c.fast, c.wide);
        got.core->HoldBands(c.hold);
        for (const Write& w : scene) {
            got.core->Write(w.reg, w.value);
            got.core->TakeEvents();
        }
        EXPECT_EQ(got.core->PixelsDrawn(), pixels);
        EXPECT_EQ(std::memcmp(got.core->Memory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
        // The scene's uploads and draws into its texture make the bilinear states decode anew.
        if (c.fast) {
            EXPECT_GT(got.core->TexturesDecoded(), 20u);
        }
    }
}

// The bilinear spans read a decoded copy of each texture: every kind of write to the texture's
// memory (or to the palette it was decoded with) must make the next draw see the new texels, a
// write elsewhere must keep the copy, and the bytes must be the general pipeline's, which reads
// GS memory.
TEST(GsBandsTest, DecodedTexturesFollowEveryWriteToTheirMemory) {
    sdk::KernelBoot();
    constexpr uint32_t kOther = 4480;  // blocks, page 140's neighbourhood kept clear of the rest
    std::mt19937 rng(7);
    auto upload = [&](std::vector<Write>& w, uint32_t bp, uint32_t psm, int x, int y, int wd, int ht) {
        w.push_back({BITBLTBUF, uint64_t(bp) << 32 | 1ull << 48 | uint64_t(psm) << 56});
        w.push_back({TRXPOS, uint64_t(x) << 32 | uint64_t(y) << 48});
        w.push_back({TRXREG, uint64_t(wd) | uint64_t(ht) << 32});
        w.push_back({TRXDIR, 0});
        for (int i = 0; i < wd * ht * sdk::gs::BitsPerPixel(psm) / 64; ++i)
            w.push_back({HWREG, uint64_t(rng()) << 32 | rng()});
    };
    // A perspective triangle (the eight-pixel spans) and a sprite (four at a time), bilinear.
    auto draw = [&](std::vector<Write>& w, uint32_t psm) {
        w.push_back({FRAME_1, Frame(0, 10, PSMCT32)});
        w.push_back({ZBUF_1, Zbuf(kZbp, PSMZ32)});
        w.push_back({TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)});
        w.push_back({TEX0_1, Tex0(kTexBlock, 1, psm, 6, 6, true, 0, kClutBlock, 0, psm == PSMT8 ? 1 : 0)});
        w.push_back({TEX1_1, (1u << 5) | (1u << 6)});
        w.push_back({CLAMP_1, psm == PSMT8 ? 5u : 0u});
        w.push_back({PRIM, Prim(kTriangle, true, true, false, true, false)});
        const float v[3][5] = {
            {10, 10, 0.1f, 0.2f, 1.0f}, {300, 40, 2.5f, 0.1f, 0.5f}, {60, 200, 0.3f, 1.8f, 0.25f}};
        for (const auto& p : v) {
            uint32_t sb, tb, qb;
            const float sq = p[2] * p[4], tq = p[3] * p[4];
            std::memcpy(&sb, &sq, 4), std::memcpy(&tb, &tq, 4), std::memcpy(&qb, &p[4], 4);
            w.push_back({RGBAQ, (Rgbaq(200, 150, 100, 90) & 0xFFFFFFFFull) | uint64_t(qb) << 32});
            w.push_back({ST, sb | uint64_t(tb) << 32});
            w.push_back({XYZ2, Xyz(int(p[0]), int(p[1]), 5)});
        }
        w.push_back({PRIM, Prim(kSprite, false, true, false, true, true)});
        w.push_back({UV, Uv(0, 0) + 8});
        w.push_back({XYZ2, Xyz(320, 220)});
        w.push_back({UV, Uv(150, 90)});
        w.push_back({XYZ2, Xyz(500, 400)});
    };
    auto drawInto = [&](std::vector<Write>& w, int scissorX1) {
        w.push_back({FRAME_1, Frame(kTexBlock / 32, 1, PSMCT32)});
        w.push_back({SCISSOR_1, Scissor(0, scissorX1, 0, 447)});
        w.push_back({TEST_1, TestReg(false, 1, 0, 0, false, false, false, 1)});
        w.push_back({PRIM, Prim(kSprite)});
        w.push_back({RGBAQ, Rgbaq(255, 0, 255, 128)});
        w.push_back({XYZ2, Xyz(4, 4)});
        w.push_back({XYZ2, Xyz(30, 20)});
        w.push_back({SCISSOR_1, Scissor(0, 639, 0, 447)});
    };
    struct Case {
        const char* name;
        uint32_t psm;
        bool decodes;  // the write reaches the texture (or its palette)
        std::function<void(std::vector<Write>&)> write;
    };
    const Case cases[] = {
        {"the same upload again", PSMCT16, true,
         [&](auto& w) { upload(w, kTexBlock, PSMCT16, 0, 0, 64, 64); }},
        {"an upload into a corner", PSMCT32, true,
         [&](auto& w) { upload(w, kTexBlock, PSMCT32, 40, 24, 8, 8); }},
        {"a local-to-local copy", PSMCT32, true,
         [&](auto& w) {
             upload(w, kOther, PSMCT32, 0, 0, 16, 16);
             w.push_back({BITBLTBUF, uint64_t(kOther) | 1ull << 16 | uint64_t(kTexBlock) << 32 | 1ull << 48});
             w.push_back({TRXPOS, 8ull << 32 | 8ull << 48});
             w.push_back({TRXREG, 16 | 16ull << 32});
             w.push_back({TRXDIR, 2});
         }},
        // Inside the texture's width the draw is queued to the bands; past it, drawn at once.
        {"a queued draw into it as the frame", PSMCT32, true, [&](auto& w) { drawInto(w, 63); }},
        {"a draw into it past its width", PSMCT32, true, [&](auto& w) { drawInto(w, 639); }},
        {"a draw into it as the depth buffer", PSMCT32, true,
         [&](auto& w) {
             w.push_back({ZBUF_1, Zbuf(kTexBlock / 32, PSMZ32)});
             w.push_back({TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)});
             w.push_back({PRIM, Prim(kSprite)});
             w.push_back({RGBAQ, Rgbaq(0, 0, 0, 128)});
             w.push_back({XYZ2, Xyz(0, 0, 0x12345678)});
             w.push_back({XYZ2, Xyz(50, 40, 0x12345678)});
         }},
        {"a new palette", PSMT8, true, [&](auto& w) { upload(w, kClutBlock, PSMCT32, 0, 0, 16, 16); }},
        {"an upload elsewhere", PSMCT16, false, [&](auto& w) { upload(w, kOther, PSMCT32, 0, 0, 64, 64); }},
        {"a draw elsewhere", PSMCT32, false,
         [&](auto& w) {
             w.push_back({PRIM, Prim(kSprite)});
             w.push_back({XYZ2, Xyz(0, 300)});
             w.push_back({XYZ2, Xyz(600, 440)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Write> before = {{SCISSOR_1, Scissor(0, 639, 0, 447)}, {XYOFFSET_1, 0}, {PRMODECONT, 1}},
                           after;
        upload(before, kTexBlock, c.psm, 0, 0, 64, 64);
        upload(before, kClutBlock, PSMCT32, 0, 0, 16, 16);
        draw(before, c.psm);
        c.write(after);
        draw(after, c.psm);
        Core ref(1, false), fast(1, true), bands(4, true);
        for (const Write& x : before) {
            ref.core->Write(x.reg, x.value);
            fast.core->Write(x.reg, x.value);
            bands.core->Write(x.reg, x.value);
        }
        const uint64_t spans = GsCore::SpansOn(GsCore::Path::kDecodedTexels);
        EXPECT_EQ(std::memcmp(fast.core->ReadMemory().Bytes(), ref.core->ReadMemory().Bytes(),
                              sdk::gs::LocalMemory::kSize),
                  0);
        const uint64_t decoded = fast.core->TexturesDecoded();
        EXPECT_GE(decoded, 1u);
        for (const Write& x : after) {
            ref.core->Write(x.reg, x.value);
            fast.core->Write(x.reg, x.value);
            bands.core->Write(x.reg, x.value);
        }
        // The second draw took the decoded texels too, from a new copy only where it had to.
        EXPECT_GT(GsCore::SpansOn(GsCore::Path::kDecodedTexels), spans);
        EXPECT_EQ(fast.core->TexturesDecoded() > decoded, c.decodes);
        EXPECT_EQ(ref.core->TexturesDecoded(), 0u);
        const uint8_t* want = ref.core->ReadMemory().Bytes();
        EXPECT_EQ(std::memcmp(fast.core->ReadMemory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
        EXPECT_EQ(std::memcmp(bands.core->ReadMemory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
    }
}

// Mipmapped perspective triangles (bilinear on the nearest level) go eight pixels at a time from
// decoded copies of every level: with the level of detail from Q or fixed, repeat or clamp, fog
// and alpha tests, and a level rewritten halfway, the bytes must be the general pipeline's.
TEST(GsBandsTest, MipmappedTrianglesMatchTheGeneralPipeline) {
    sdk::KernelBoot();
    std::mt19937 rng(23);
    auto r = [&](uint32_t n) { return uint32_t(rng() % n); };
    // A 64x64 level 0 and levels 1-3 after it, each of random texels.
    constexpr uint32_t kLevel[4] = {kTexBlock, kTexBlock + 64, kTexBlock + 96, kTexBlock + 112};
    std::vector<Write> w = {{FRAME_1, Frame(0, 10, PSMCT32)},
                            {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                            {SCISSOR_1, Scissor(0, 639, 0, 447)},
                            {XYOFFSET_1, 0},
                            {PRMODECONT, 1},
                            {FOGCOL, 0x405060}};
    auto upload = [&](int level) {
        const int size = 64 >> level;
        w.push_back({BITBLTBUF, uint64_t(kLevel[level]) << 32 | 1ull << 48});
        w.push_back({TRXPOS, 0});
        w.push_back({TRXREG, uint64_t(size) | uint64_t(size) << 32});
        w.push_back({TRXDIR, 0});
        for (int i = 0; i < size * size / 2; ++i) w.push_back({HWREG, uint64_t(rng()) << 32 | rng()});
    };
    for (int level = 0; level < 4; ++level) upload(level);
    w.push_back({MIPTBP1_1, uint64_t(kLevel[1]) | 1ull << 14 | uint64_t(kLevel[2]) << 20 | 1ull << 34 |
                                uint64_t(kLevel[3]) << 40 | 1ull << 54});
    for (int i = 0; i < 800; ++i) {
        // Halfway level 2 is uploaded anew twice: after the second upload (its registers the
        // first's) the same prepared state draws five more triangles, all on level 2 (LCM, K 2).
        if (i == 400 || i == 401) upload(2);
        const bool keep = i > 400 && i <= 405, onLevel2 = i >= 400 && i <= 405;
        const bool lcm = onLevel2 || r(5) == 0, fog = r(4) == 0, ate = !onLevel2 && r(4) == 0;
        // K from -2 to 2 in sixteenths; L 0 or 1; MXL 1-3.
        const uint64_t k = onLevel2 ? 32 : uint64_t(int(r(65)) - 32) & 0xFFF;
        const uint64_t mxl = onLevel2 ? 3 : 1 + r(3);
        if (!keep) {
            w.push_back(
                {TEX1_1, uint64_t(lcm) | mxl << 2 | 1u << 5 | 4u << 6 | uint64_t(r(2)) << 19 | k << 32});
            w.push_back({TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 6, 6, r(2), r(2))});
            w.push_back({CLAMP_1, r(3) == 0 ? 5u : (r(2) ? 1u : 0u)});
            w.push_back({TEST_1, TestReg(ate, 6, r(256), 0, false, false, true, 2 + r(2))});
            w.push_back({ALPHA_1, Alpha(0, 1, 0, 1)});
            w.push_back({PRIM, Prim(kTriangle, true, true, fog, r(2), false)});
        }
        const int cx = int(r(600)), cy = int(r(420)), span = onLevel2 || r(10) == 0 ? 400 : 60;
        for (int v = 0; v < 3; ++v) {
            // Q from 1/16 to 4: levels of detail from -2 to 4 and more.
            const float q = 0.0625f * float(1 + r(64)), s = float(r(300)) / 100.0f * q,
                        t = float(r(300)) / 100.0f * q;
            uint32_t sb, tb, qb;
            std::memcpy(&sb, &s, 4), std::memcpy(&tb, &t, 4), std::memcpy(&qb, &q, 4);
            w.push_back(
                {RGBAQ, (Rgbaq(r(256), r(256), r(256), r(256)) & 0xFFFFFFFFull) | uint64_t(qb) << 32});
            w.push_back({ST, sb | uint64_t(tb) << 32});
            w.push_back({FOG, uint64_t(r(256)) << 56});
            const int x = std::max(0, cx + int(r(span)) - span / 2),
                      y = std::max(0, cy + int(r(span)) - span / 2);
            w.push_back({XYZ2, Fix(x * 16 + int(r(16)), y * 16 + int(r(16)), rng())});
        }
    }
    Core ref(1, false), fast(1, true), bands(4, true);
    const uint64_t before = GsCore::SpansOn(GsCore::Path::kMipmapped);
    for (const Write& x : w) {
        ref.core->Write(x.reg, x.value);
        fast.core->Write(x.reg, x.value);
        bands.core->Write(x.reg, x.value);
    }
    const uint8_t* want = ref.core->ReadMemory().Bytes();
    ASSERT_GT(ref.core->PixelsDrawn(), 200000u);
    EXPECT_EQ(std::memcmp(fast.core->ReadMemory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
    EXPECT_EQ(std::memcmp(bands.core->ReadMemory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
    EXPECT_EQ(fast.core->PixelsDrawn(), ref.core->PixelsDrawn());
    if (fast.core->WideSpans()) {
        EXPECT_GT(GsCore::SpansOn(GsCore::Path::kMipmapped) - before, 5000u);
        // Every level once, and level 2 again after its upload (in each of the wrap modes).
        EXPECT_GE(fast.core->TexturesDecoded(), 5u);
    }
}

// The full-screen scene of the fill benchmark (textured, depth-tested, blended layers) on every
// path: the fast spans must match the general pipeline to the bit.
TEST(GsBandsTest, FillLayersMatchTheGeneralPipeline) {
    sdk::KernelBoot();
    std::vector<Write> w = {{FRAME_1, Frame(0, 10, PSMCT32)},
                            {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                            {SCISSOR_1, Scissor(0, 639, 0, 447)},
                            {XYOFFSET_1, 0},
                            {PRMODECONT, 1},
                            {COLCLAMP, 1},
                            {BITBLTBUF, uint64_t(kTexBlock) << 32 | 4ull << 48},
                            {TRXPOS, 0},
                            {TRXREG, 256 | 256ull << 32},
                            {TRXDIR, 0}};
    std::mt19937 rng(5);
    for (int i = 0; i < 256 * 256 / 2; ++i) w.push_back({HWREG, uint64_t(rng()) << 32 | rng()});
    // Layers 1-4 take the tested sprite rows: the destination alpha test (1), fog (2, 4), an
    // alpha test (3), bilinear texels (3, 4).
    for (int i = 0; i < 6; ++i) {
        w.push_back({TEST_1, TestReg(i == 3, 6, 0x70, 0, i == 1, true, true, 2 + i % 2)});
        w.push_back({ALPHA_1, Alpha(i % 3, (i + 1) % 3, i % 3, (i + 2) % 3, 0x50)});
        w.push_back({COLCLAMP, uint64_t(i % 2)});
        w.push_back({TEX0_1, Tex0(kTexBlock, 4, PSMCT32, 8, 8, i % 2, i % 2)});
        w.push_back({TEX1_1, i == 3 || i == 4 ? (1u << 5) | (1u << 6) : 0});
        w.push_back({FOG, uint64_t(0x30 + 40 * i) << 56});
        w.push_back({PRIM, Prim(kSprite, false, i != 5, i == 2 || i == 4, true)});
        w.push_back({RGBAQ, Rgbaq(200, 128, 60, 128 + i * 20)});
        w.push_back({UV, Uv(i, 0)});
        w.push_back({XYZ2, Xyz(0, 0, 1000 * (i % 3))});
        w.push_back({UV, Uv(640 + i, 448)});
        w.push_back({XYZ2, Xyz(640, 448, 1000 * (i % 3))});
    }
    Core ref(1, false), fast(1, true), narrow(1, true, false), bands(8, true);
    const uint64_t wideBefore = GsCore::SpansOn(GsCore::Path::kWideSpans);
    const uint64_t testedBefore = GsCore::SpansOn(GsCore::Path::kTestedSprites);
    for (const Write& x : w) {
        ref.core->Write(x.reg, x.value);
        fast.core->Write(x.reg, x.value);
        narrow.core->Write(x.reg, x.value);
        bands.core->Write(x.reg, x.value);
    }
    const uint8_t* want = ref.core->Memory().Bytes();
    EXPECT_EQ(std::memcmp(fast.core->Memory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
    // Where the CPU has AVX2, the layers whose texels step in line with x went eight at a time.
    if (fast.core->WideSpans()) {
        EXPECT_GT(GsCore::SpansOn(GsCore::Path::kWideSpans), wideBefore);
    }
    // Every row of the four tested layers, on the fast core at least.
    EXPECT_GE(GsCore::SpansOn(GsCore::Path::kTestedSprites) - testedBefore, 4u * 448);
    EXPECT_FALSE(narrow.core->WideSpans());
    EXPECT_EQ(std::memcmp(narrow.core->Memory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
    EXPECT_EQ(std::memcmp(bands.core->Memory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
    EXPECT_EQ(fast.core->PixelsDrawn(), ref.core->PixelsDrawn());
    EXPECT_EQ(narrow.core->PixelsDrawn(), ref.core->PixelsDrawn());
}

// Triangles in the states the fast spans take (and the ones next to them), with edges on and
// around the 8-row groups the bands own: every state's triangles must leave the bytes the general
// pipeline leaves, on one thread and on bands.
TEST(GsBandsTest, TriangleFastSpansMatchTheGeneralPipeline) {
    sdk::KernelBoot();
    struct Case {
        const char* name;
        uint64_t prim, test, alpha, tex0, zbuf, frame;
        bool colclamp, fba;
        int depth = 0;         // 0 random, 1 one depth a triangle, 2 at the ends of the range (0 and 2^32-1)
        bool slivers = false;  // two vertices 1/16 pixel apart on a row: colour steps too steep for 32 bits
        bool bilinear = false;
        uint64_t clamp = 0;
        bool texelPerPixel = false;  // UV = XY plus a per-triangle offset: a texel a pixel along rows
        GsCore::Path path = GsCore::Path::kCount;  // a fast path the case must take
        uint64_t texa = 0;                         // with AEM, black and top-bit 16-bit texels in a corner
    };
    const uint64_t fb = Frame(0, 10, PSMCT32), z32 = Zbuf(kZbp, PSMZ32), z24 = Zbuf(kZbp, PSMZ24);
    const uint64_t texMod = Tex0(kTexBlock, 1, PSMCT32, 6, 6, true, 0);
    const uint64_t texDecal = Tex0(kTexBlock, 1, PSMCT32, 6, 6, false, 1);
    const uint64_t zAlways = TestReg(false, 1, 0, 0, false, false, true, 1);
    const uint64_t zGe = TestReg(false, 1, 0, 0, false, false, true, 2);
    const uint64_t zGt = TestReg(false, 1, 0, 0, false, false, true, 3);
    const uint64_t noZ = TestReg(false, 1, 0, 0, false, false, false, 1);
    // Both axes held to a region: U 5..40, V 3..50.
    const uint64_t kRegion = 2 | 2 << 2 | 5ull << 4 | 40ull << 14 | 3ull << 24 | 50ull << 34;
    // The uploaded texture read as 16-bit texels; alpha tests whose failures keep the pixel.
    const uint64_t tex16 = Tex0(kTexBlock, 1, PSMCT16, 6, 6, false, 0);
    const uint64_t tex16a = Tex0(kTexBlock, 1, PSMCT16, 6, 6, true, 0);
    const uint64_t texaAem = 0x50 | 1u << 15 | 0xC8ull << 32;
    const uint64_t aGreater0 = TestReg(true, 6, 0, 0, false, false, true, 2);
    const uint64_t aGequal128 = TestReg(true, 5, 128, 0, false, false, true, 2);
    const uint64_t aLess100 = TestReg(true, 2, 100, 0, false, false, true, 3);
    const uint64_t aNotequal64 = TestReg(true, 7, 64, 0, false, false, true, 2);
    const uint64_t aEqualNoZ = TestReg(true, 4, 0x80, 0, false, false, false, 1);
    const uint64_t aLequalFbOnly = TestReg(true, 3, 90, 1, false, false, true, 2);
    const uint64_t aNever = TestReg(true, 0, 0, 0, false, false, true, 2);
    const auto fogPrim = [](bool iip, bool tme, bool abe, bool fst = true) {
        return Prim(kTriangle, iip, tme, true, abe, fst);
    };
    const Case cases[] = {
        {"flat, no depth", Prim(kTriangle), noZ, 0, 0, z32, fb, true, false},
        {"Gouraud, z >=", Prim(kTriangle, true), zGe, 0, 0, z32, fb, true, false},
        {"Gouraud, z > on Z24, FBA", Prim(kTriangle, true), zGt, 0, 0, z24, fb, true, true},
        {"Gouraud, z always, masked z", Prim(kTriangle, true), zAlways, 0, 0, Zbuf(kZbp, PSMZ32, true), fb,
         true, false},
        {"textured UV modulate", Prim(kTriangle, true, true), zGe, 0, texMod, z32, fb, true, false},
        {"textured UV decal", Prim(kTriangle, false, true), zGe, 0, texDecal, z32, fb, true, false},
        {"textured STQ modulate", Prim(kTriangle, true, true, false, false, false), zGe, 0, texMod, z32, fb,
         true, false},
        {"blend Cs-Cd As+Cd", Prim(kTriangle, true, false, false, true), zGe, Alpha(0, 1, 0, 1), 0, z32, fb,
         true, false},
        {"blend Cd-0 FIX+Cs, no clamp", Prim(kTriangle, true, true, false, true), zGe,
         Alpha(1, 2, 2, 0, 0x90), texMod, z32, fb, false, false},
        {"blend Cs-Cd Ad+0", Prim(kTriangle, false, true, false, true), zAlways, Alpha(0, 1, 1, 2), texDecal,
         z24, fb, true, false},
        {"frame fully masked", Prim(kTriangle, true, true), zGe, 0, texMod, z32, Frame(0, 10, PSMCT32, ~0u),
         true, false},
        {"frame partly masked", Prim(kTriangle, true), zGe, 0, 0, z32, Frame(0, 10, PSMCT32, 0xFF00FF00u),
         true, false},
        {"AA1 edges", Prim(kTriangle, true) | 1u << 7, zGe, 0, 0, z32, fb, true, false},
        {"bilinear UV modulate", Prim(kTriangle, true, true), zGe, 0, texMod, z32, fb, true, false, 0, false,
         true, 0, false, GsCore::Path::kBilinearFixed},
        {"bilinear STQ decal, blended", Prim(kTriangle, false, true, false, true, false), zGe,
         Alpha(0, 1, 0, 1), texDecal, z32, fb, true, false, 0, false, true, 0, false,
         GsCore::Path::kBilinearFloat},
        {"bilinear UV, clamped to a region, z always", Prim(kTriangle, true, true), zAlways, 0, texMod, z24,
         fb, true, false, 0, false, true, kRegion, false, GsCore::Path::kBilinearFixed},
        {"bilinear UV, 4-bit palette", Prim(kTriangle, true, true), zGe, 0,
         Tex0(kTexBlock, 1, PSMT4, 6, 6, true, 0, kClutBlock, 0, 1), z32, fb, true, false, 0, false, true},
        {"bilinear UV, a texel a pixel, repeat, blended", Prim(kTriangle, true, true, false, true), zGe,
         Alpha(0, 1, 0, 1), texMod, z32, fb, true, false, 0, false, true, 0, true,
         GsCore::Path::kBilinearRows},
        {"bilinear UV, a texel a pixel, clamped, decal", Prim(kTriangle, false, true), zGt, 0, texDecal, z24,
         fb, true, false, 0, false, true, 1 | 1 << 2, true, GsCore::Path::kBilinearRows},
        {"bilinear UV, a texel a pixel, clamped to a region", Prim(kTriangle, true, true), zGe, 0, texMod,
         z32, fb, true, false, 0, false, true, kRegion, true, GsCore::Path::kBilinearRows},
        {"bilinear UV, a texel a pixel, 4-bit palette", Prim(kTriangle, true, true), zGe, 0,
         Tex0(kTexBlock, 1, PSMT4, 6, 6, true, 0, kClutBlock, 0, 1), z32, fb, true, false, 0, false, true, 0,
         true, GsCore::Path::kBilinearFixed},
        {"textured UV blend, one depth a triangle", Prim(kTriangle, false, true, false, true), zGe,
         Alpha(0, 1, 0, 1), texMod, z32, fb, true, false, 1},
        {"flat, one depth a triangle, a texel a pixel, blended", Prim(kTriangle, false, true, false, true),
         zGe, Alpha(0, 1, 0, 1), texMod, z32, fb, true, false, 1, false, false, 0, true,
         GsCore::Path::kTriangleSpriteRows},
        {"flat, one depth a triangle, decal on Z24", Prim(kTriangle, false, true), zGt, 0, texDecal, z24, fb,
         true, true, 1, false, false, 0, true, GsCore::Path::kTriangleSpriteRows},
        {"flat, untextured, one depth a triangle", Prim(kTriangle), zGe, 0, 0, z32, fb, true, false, 1, false,
         false, 0, false, GsCore::Path::kTriangleSpriteRows},
        {"Gouraud, z >=, depths at the range ends", Prim(kTriangle, true), zGe, 0, 0, z32, fb, true, false,
         2},
        {"textured UV, z always, depths at the range ends", Prim(kTriangle, false, true), zAlways, 0, texMod,
         z24, fb, true, false, 2},
        {"Gouraud slivers", Prim(kTriangle, true), zGe, 0, 0, z32, fb, true, false, 0, true},
        {"bilinear UV, 16-bit texture", Prim(kTriangle, true, true), zGe, 0, tex16, z32, fb, true, false, 0,
         false, true, 0, false, GsCore::Path::kBilinearFixed},
        {"bilinear STQ, 16-bit texture, blended", Prim(kTriangle, true, true, false, true, false), zGe,
         Alpha(0, 1, 0, 1), tex16, z32, fb, true, false, 0, false, true, 0, false,
         GsCore::Path::kBilinearFloat},
        {"bilinear UV, 16-bit texture's alpha with AEM, blended by it",
         Prim(kTriangle, true, true, false, true), zGe, Alpha(0, 1, 0, 1), tex16a, z32, fb, true, false, 0,
         false, true, 0, false, GsCore::Path::kBilinearFixed, texaAem},
        {"fog, alpha >= 128 of a 16-bit STQ texture with AEM", fogPrim(true, true, true, false), aGequal128,
         Alpha(0, 1, 0, 1), tex16a, z32, fb, true, false, 0, false, true, 0, false,
         GsCore::Path::kTestedSpans, texaAem},
        // Fog and alpha tests in the triangles' spans.
        {"fog, alpha > 0, bilinear STQ 16-bit, blended", fogPrim(true, true, true, false), aGreater0,
         Alpha(0, 1, 0, 1), tex16, z32, fb, true, false, 0, false, true, 0, false,
         GsCore::Path::kTestedSpans},
        {"fog, alpha > 0, Gouraud untextured, blended", fogPrim(true, false, true), aGreater0,
         Alpha(0, 1, 0, 1), 0, z32, fb, true, false, 0, false, false, 0, false, GsCore::Path::kTestedSpans},
        {"fog alone, flat, nearest UV decal", fogPrim(false, true, false), zGe, 0, texDecal, z32, fb, true,
         false, 0, false, false, 0, false, GsCore::Path::kTestedSpans},
        {"fog alone, nearest STQ modulate on Z24, FBA", fogPrim(true, true, false, false), zGt, 0, texMod,
         z24, fb, true, true, 0, false, false, 0, false, GsCore::Path::kTestedSpans},
        {"fog slivers", fogPrim(true, false, false), zGe, 0, 0, z32, fb, true, false, 0, true},
        {"alpha >= 128 of the modulated texel, bilinear UV", Prim(kTriangle, true, true), aGequal128, 0,
         texMod, z32, fb, true, false, 0, false, true, 0, false, GsCore::Path::kTestedSpans},
        {"alpha < 100, decal texel alpha, nearest STQ, z >", Prim(kTriangle, true, true, false, false, false),
         aLess100, 0, Tex0(kTexBlock, 1, PSMCT32, 6, 6, true, 1), z24, fb, true, false, 0, false, false, 0,
         false, GsCore::Path::kTestedSpans},
        {"alpha != 64 and fog, bilinear UV a texel a pixel, blended", fogPrim(true, true, true), aNotequal64,
         Alpha(0, 1, 0, 1), texMod, z32, fb, true, false, 0, false, true, 0, true,
         GsCore::Path::kTestedSpans},
        {"alpha == 0x80 without depth, flat", Prim(kTriangle), aEqualNoZ, 0, 0, z32, fb, true, false, 0,
         false, false, 0, false, GsCore::Path::kTestedSpans},
        {"alpha never passes, fog, textured", fogPrim(true, true, false), aNever, 0, texMod, z32, fb, true,
         false},
        // The destination alpha test in the triangles' spans: the random frame's alphas set either way.
        {"destination alpha set, alpha > 0 and fog, bilinear STQ, blended", fogPrim(true, true, true, false),
         TestReg(true, 6, 0, 0, true, true, true, 2), Alpha(0, 1, 0, 1), texMod, z32, fb, true, false, 0,
         false, true, 0, false, GsCore::Path::kTestedSpans},
        {"destination alpha clear, Gouraud untextured, z > on Z24", Prim(kTriangle, true),
         TestReg(false, 1, 0, 0, true, false, true, 3), 0, 0, z24, fb, true, false, 0, false, false, 0, false,
         GsCore::Path::kTestedSpans},
        {"destination alpha set, nearest UV decal, blended, FBA", Prim(kTriangle, false, true, false, true),
         TestReg(false, 1, 0, 0, true, true, true, 2), Alpha(0, 1, 0, 1), texDecal, z32, fb, true, true, 0,
         false, false, 0, false, GsCore::Path::kTestedSpans},
        {"destination alpha, AA1 edges (general)", Prim(kTriangle, true) | 1u << 7,
         TestReg(false, 1, 0, 0, true, true, true, 2), 0, 0, z32, fb, true, false},
        {"alpha test keeping the frame write (general)", fogPrim(true, true, true), aLequalFbOnly,
         Alpha(0, 1, 0, 1), texMod, z32, fb, true, false},
    };
    std::mt19937 rng(21);
    std::vector<Write> tex;
    tex.push_back({BITBLTBUF, uint64_t(kTexBlock) << 32 | 1ull << 48});
    tex.push_back({TRXPOS, 0});
    tex.push_back({TRXREG, 64 | 64ull << 32});
    tex.push_back({TRXDIR, 0});
    for (int i = 0; i < 64 * 64 / 2; ++i) tex.push_back({HWREG, uint64_t(rng()) << 32 | rng()});
    // A 16-entry palette for the 4-bit case.
    tex.push_back({BITBLTBUF, uint64_t(kClutBlock) << 32 | 1ull << 48});
    tex.push_back({TRXPOS, 0});
    tex.push_back({TRXREG, 8 | 2ull << 32});
    tex.push_back({TRXDIR, 0});
    for (int i = 0; i < 8; ++i) tex.push_back({HWREG, uint64_t(rng()) << 32 | rng()});
    const uint64_t wideBefore = GsCore::SpansOn(GsCore::Path::kWideBilinear);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Write> w = {{FRAME_1, Frame(0, 10, PSMCT32)},
                                {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                                {SCISSOR_1, Scissor(0, 639, 0, 447)},
                                {XYOFFSET_1, 0},
                                {PRMODECONT, 1},
                                {COLCLAMP, 1}};
        w.insert(w.end(), tex.begin(), tex.end());
        // A random frame and depth to test and blend against.
        w.push_back({TEST_1, noZ});
        w.push_back({PRIM, Prim(kSprite, true)});
        for (int i = 0; i < 60; ++i) {
            int x = int(rng() % 600), y = int(rng() % 420);
            w.push_back({RGBAQ, Rgbaq(rng() & 255, rng() & 255, rng() & 255, rng() & 255)});
            w.push_back({XYZ2, Fix(x * 16, y * 16, rng())});
            w.push_back(
                {XYZ2, Fix((x + 40 + int(rng() % 200)) * 16, (y + 30 + int(rng() % 100)) * 16, rng())});
        }
        w.push_back({ZBUF_1, c.zbuf});
        w.push_back({FRAME_1, c.frame});
        w.push_back({TEST_1, c.test});
        w.push_back({ALPHA_1, c.alpha});
        w.push_back({COLCLAMP, c.colclamp});
        w.push_back({FBA_1, c.fba});
        w.push_back({TEX0_1, c.tex0});
        w.push_back({TEX1_1, c.bilinear ? (1u << 5) | (1u << 6) : 0});
        w.push_back({CLAMP_1, c.clamp});
        w.push_back({FOGCOL, 0x3A7F10});
        w.push_back({TEXA, c.texa});
        if (c.texa & 1u << 15) {
            // Texels 0, 1, 0 and 0x8000 over the texture's top-left 16x16.
            for (const Write& x :
                 {Write{BITBLTBUF, uint64_t(kTexBlock) << 32 | 1ull << 48 | uint64_t(PSMCT16) << 56},
                  Write{TRXPOS, 0}, Write{TRXREG, 16 | 16ull << 32}, Write{TRXDIR, 0}})
                w.push_back(x);
            for (int i = 0; i < 16 * 16 / 4; ++i) w.push_back({HWREG, 0x8000000000010000ull});
        }
        w.push_back({PRIM, c.prim});
        for (int t = 0; t < 300; ++t) {
            // Large and small ones; some with a vertex row on a group's first or last row.
            const int span = t % 10 == 0 ? 500 : 40;
            int cx = int(rng() % 640), cy = int(rng() % 448);
            const uint32_t triZ = rng() >> (rng() % 8);
            // Texels per pixel: 1/16 texel, UV's unit, against XY's 1/16 pixel.
            // Clamped cases: mostly inside the texture or region, where the spans read rows.
            // Whole texels at the pixels when the case wants the sprites' span, which takes them.
            const int whole = c.path == GsCore::Path::kTriangleSpriteRows ? ~15 : ~0;
            const int offU = (int(rng() % 800) - 400 - (c.clamp ? (cx - 30) * 16 : 0)) & whole,
                      offV = (int(rng() % 800) - 400 - (c.clamp ? (cy - 30) * 16 : 0)) & whole;
            int x0 = 0, y0 = 0, sub0 = 0;
            for (int v = 0; v < 3; ++v) {
                int x = std::clamp(cx + int(rng() % span) - span / 2, 0, 700);
                int y = std::clamp(cy + int(rng() % span) - span / 2, 0, 500);
                int sub = int(rng() % 16);
                if (v == 0 && t % 3 == 0) y = (y & ~7) + (t % 2 ? 0 : 7), sub = t % 4 == 0 ? 0 : sub;
                if (v == 0) x0 = x, y0 = y, sub0 = std::min(sub, 14);
                if (v == 1 && c.slivers) x = x0, y = y0, sub = sub0 + 1;
                float q = 0.5f + float(rng() % 100) / 100.0f, ss = float(rng() % 100) / 50.0f * q,
                      tt = float(rng() % 100) / 50.0f * q;
                uint32_t sb, tb, qb;
                std::memcpy(&sb, &ss, 4), std::memcpy(&tb, &tt, 4), std::memcpy(&qb, &q, 4);
                w.push_back(
                    {RGBAQ, (Rgbaq(rng() & 255, rng() & 255, rng() & 255, rng() & 255) & 0xFFFFFFFFull) |
                                uint64_t(qb) << 32});
                w.push_back({ST, sb | uint64_t(tb) << 32});
                if (c.prim & (1u << 5)) w.push_back({FOG, uint64_t(rng() % 256) << 56});
                w.push_back({UV, Uv(int(rng() % 256), int(rng() % 256)) + (rng() % 16)});
                uint32_t z = rng() >> (rng() % 8);
                if (c.depth == 1) z = triZ;
                if (c.depth == 2)
                    z = rng() % 3 == 0 ? (t % 2 ? 0xFFFFFFFFu : 0u)
                                       : (t % 2 ? ~(rng() % 5000) : rng() % 5000);
                const int px = x * 16 + sub, py = y * 16 + int(rng() % 16);
                if (c.texelPerPixel)
                    w.back().value = uint64_t(std::max(0, px + offU)) | uint64_t(std::max(0, py + offV))
                                                                            << 16;
                w.push_back({XYZ2, Fix(px, py, z)});
            }
        }
        Core ref(1, false), fast(1, true), narrow(1, true, false), bands(5, true);
        // Four pixels at a time too where the Gouraud perspective bilinear spans go eight.
        const bool wideCase =
            c.bilinear && (c.prim & (1u << 3)) && (c.prim & (1u << 4)) && !(c.prim & (1u << 8));
        // The fast cores draw on this thread, the reference takes no fast path, the bands run
        // on threads of their own: what this thread counts is the fast cores'.
        const uint64_t before = c.path == GsCore::Path::kCount ? 0 : GsCore::SpansOn(c.path);
        for (const Write& x : w) {
            ref.core->Write(x.reg, x.value);
            fast.core->Write(x.reg, x.value);
            if (wideCase) narrow.core->Write(x.reg, x.value);
            bands.core->Write(x.reg, x.value);
        }
        const uint8_t* want = ref.core->Memory().Bytes();
        EXPECT_GT(ref.core->PixelsDrawn(), 200000u);
        fast.core->Memory();
        if (c.path != GsCore::Path::kCount) {
            EXPECT_GT(GsCore::SpansOn(c.path) - before, 1000u);
        }
        EXPECT_EQ(fast.core->PixelsDrawn(), ref.core->PixelsDrawn());
        EXPECT_EQ(bands.core->PixelsDrawn(), ref.core->PixelsDrawn());
        EXPECT_EQ(std::memcmp(fast.core->Memory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
        if (wideCase) {
            EXPECT_EQ(narrow.core->PixelsDrawn(), ref.core->PixelsDrawn());
            EXPECT_EQ(std::memcmp(narrow.core->Memory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
        }
        EXPECT_EQ(std::memcmp(bands.core->Memory().Bytes(), want, sdk::gs::LocalMemory::kSize), 0);
    }
    // Where the CPU has AVX2, the Gouraud perspective bilinear cases went eight pixels at a time.
    if (Core(1, true).core->WideSpans()) {
        EXPECT_GT(GsCore::SpansOn(GsCore::Path::kWideBilinear) - wideBefore, 1000u);
    }
}

// A depth-only clear (every frame bit masked) writes depth and leaves the frame as it was, in each
// frame format; a mask that leaves one bit open still writes that bit.
TEST(GsBandsTest, MaskedClearWritesDepthAlone) {
    sdk::KernelBoot();
    struct Case {
        const char* name;
        uint32_t psm, mask;
        bool frameKept;
    } cases[] = {
        {"PSMCT32, all bits", PSMCT32, 0xFFFFFFFFu, true},
        {"PSMCT24, colour bits", PSMCT24, 0x00FFFFFFu, true},
        {"PSMCT16, the bits it keeps", PSMCT16, 0x80F8F8F8u, true},
        {"PSMCT16S, all bits", PSMCT16S, 0xFFFFFFFFu, true},
        {"PSMCT32, one bit open", PSMCT32, 0xFFFFFFFDu, false},
        {"PSMCT16, one kept bit open", PSMCT16, 0x80F8F8F0u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Write> w = {{FRAME_1, Frame(0, 10, c.psm)},
                                {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                                {SCISSOR_1, Scissor(0, 639, 0, 447)},
                                {XYOFFSET_1, 0},
                                {PRMODECONT, 1},
                                {TEST_1, TestReg(false, 1, 0, 0, false, false, false, 1)},
                                {PRIM, Prim(kSprite)},
                                {RGBAQ, Rgbaq(0x55, 0x66, 0x77, 0x88)},
                                {XYZ2, Xyz(0, 0)},
                                {XYZ2, Xyz(640, 448)},
                                // The clear: depth 0x12345 everywhere, colour 0xFF... masked off.
                                {FRAME_1, Frame(0, 10, c.psm, c.mask)},
                                {TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)},
                                {RGBAQ, Rgbaq(0xFF, 0xFF, 0xFF, 0xFF)},
                                {XYZ2, Xyz(3, 1, 0x12345)},
                                {XYZ2, Xyz(637, 447, 0x12345)}};
        Core ref(1, false), fast(1, true), bands(4, true);
        for (const Write& x : w) {
            ref.core->Write(x.reg, x.value);
            fast.core->Write(x.reg, x.value);
            bands.core->Write(x.reg, x.value);
        }
        sdk::gs::LocalMemory& m = fast.core->Memory();
        EXPECT_EQ(m.Read(PSMZ32, kZbp * 32, 10, 3, 1), 0x12345u);
        EXPECT_EQ(m.Read(PSMZ32, kZbp * 32, 10, 636, 446), 0x12345u);
        EXPECT_EQ(m.Read(PSMZ32, kZbp * 32, 10, 2, 1), 0u);
        const uint32_t before = ref.core->Memory().Read(c.psm, 0, 10, 0, 0);
        EXPECT_EQ(m.Read(c.psm, 0, 10, 0, 0), before);
        EXPECT_EQ(m.Read(c.psm, 0, 10, 100, 100) == before, c.frameKept);
        EXPECT_EQ(fast.core->PixelsDrawn(), ref.core->PixelsDrawn());
        EXPECT_EQ(std::memcmp(m.Bytes(), ref.core->Memory().Bytes(), sdk::gs::LocalMemory::kSize), 0);
        EXPECT_EQ(std::memcmp(bands.core->Memory().Bytes(), ref.core->Memory().Bytes(),
                              sdk::gs::LocalMemory::kSize),
                  0);
    }
}

// The same writes to the reference and to the bands (taking their events as the GS thread does),
// then the same pixel count and bytes.
void DrawBothAndCompare(Core& ref, Core& got, const std::vector<Write>& writes) {
    for (const Write& x : writes) {
        ref.core->Write(x.reg, x.value);
        got.core->Write(x.reg, x.value);
        got.core->TakeEvents();
    }
    EXPECT_EQ(got.core->PixelsDrawn(), ref.core->PixelsDrawn());
    EXPECT_EQ(
        std::memcmp(got.core->Memory().Bytes(), ref.core->Memory().Bytes(), sdk::gs::LocalMemory::kSize), 0);
}

// Many frames of thousands of primitives through bands fed without pause, with the frame's
// depth-only clear and its sync points (FINISH, a CLUT load, an upload): every frame must end with
// the bytes one thread draws. Run under the thread sanitizer, it also checks the band queue.
TEST(GsBandsTest, BandsMatchOneThreadOverManyFrames) {
    sdk::KernelBoot();
    Core ref(1, false), got(8, true);
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        std::vector<Write> w = {{FRAME_1, Frame(0, 10, PSMCT32, ~0u)},
                                {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                                {SCISSOR_1, Scissor(0, 639, 0, 447)},
                                {TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)},
                                {PRIM, Prim(kSprite)},
                                {XYZ2, Xyz(0, 0, 0)},
                                {XYZ2, Xyz(640, 448, 0)}};
        std::vector<Write> scene = Scene(100 + uint32_t(frame), 2500);
        w.insert(w.end(), scene.begin(), scene.end());
        DrawBothAndCompare(ref, got, w);
    }
    // The texture drawn into and sampled again ordered its primitives behind fences in the bands.
    EXPECT_GT(got.core->FencesPlaced(), 0u);
}

// Workers confined to one core run one at a time, so a worker's lanes go on without it: lanes
// change hands mid-frame, and each must still draw its rows in order.
TEST(GsBandsTest, LanesDrawnByOtherWorkersKeepTheirOrder) {
    sdk::KernelBoot();
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    Core ref(1, false), got(8, true);  // the workers start on that core alone
    sched_setaffinity(0, sizeof all, &all);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        DrawBothAndCompare(ref, got, Scene(300 + uint32_t(frame), 2500));
    }
    EXPECT_GT(got.core->LanesTakenOver(), 0u);
}

// Thousands of blended sprites, each large enough to be handed to the workers on its own: the
// queue's head moves under workers racing for the same lanes, and no lane may draw a primitive
// twice or one that is not yet queued.
TEST(GsBandsTest, WorkersRacingForLanesDrawEachPrimitiveOnce) {
    sdk::KernelBoot();
    Core ref(1, false), got(16, true);
    std::mt19937 rng(7);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        std::vector<Write> w = {{FRAME_1, Frame(0, 10, PSMCT32)},
                                {SCISSOR_1, Scissor(0, 639, 0, 447)},
                                {TEST_1, 0},
                                {ALPHA_1, Alpha(0, 1, 0, 1)},
                                {PRIM, Prim(kSprite, false, false, false, true)}};
        for (int i = 0; i < 4000; ++i) {
            const int x = int(rng() % 576), y = int(rng() % 384);
            w.push_back({RGBAQ, Rgbaq(rng() & 255, rng() & 255, rng() & 255, 64 + (rng() & 127))});
            w.push_back({XYZ2, Xyz(x, y)});
            w.push_back({XYZ2, Xyz(x + 64, y + 64)});
        }
        DrawBothAndCompare(ref, got, w);
    }
}

// Image data handed over in runs of words lands where one HWREG write at a time puts it: odd
// widths whose rows end mid-word, runs that end mid-row, a rectangle wrapping round x = 2048,
// words past the image's end, and the formats that keep part of their word.
TEST(GsBandsTest, ImageWordsInRunsWriteWhatOneWordAtATimeWrites) {
    sdk::KernelBoot();
    struct Case {
        uint32_t psm;
        int x, y, w, h;
        uint32_t run;  // words a call
    } cases[] = {
        {PSMCT32, 3, 5, 37, 11, 7},   {PSMZ32, 2040, 1, 16, 4, 3}, {PSMCT16, 1, 2, 45, 9, 5},
        {PSMCT16S, 60, 0, 9, 70, 64}, {PSMZ16, 0, 0, 64, 64, 1},   {PSMT8, 7, 9, 29, 13, 2},
        {PSMT4, 5, 3, 13, 17, 3},     {PSMT4, 2045, 0, 7, 3, 1},   {PSMCT24, 1, 1, 19, 6, 5},
        {PSMT8H, 0, 2, 23, 5, 4},     {PSMT4HL, 4, 4, 11, 7, 2},   {PSMT4HH, 9, 0, 5, 9, 6},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "psm 0x" << std::hex << c.psm << std::dec << " at " << c.x << ","
                                        << c.y << ", " << c.w << "x" << c.h << " in runs of " << c.run);
        const std::vector<Write> start = {
            {BITBLTBUF, uint64_t(kTexBlock) << 32 | 2ull << 48 | uint64_t(c.psm) << 56},
            {TRXPOS, uint64_t(c.x) << 32 | uint64_t(c.y) << 48},
            {TRXREG, uint64_t(c.w) | uint64_t(c.h) << 32},
            {TRXDIR, 0}};
        const int bits = c.w * c.h * sdk::gs::BitsPerPixel(c.psm);
        std::vector<uint64_t> words(size_t(bits + 63) / 64 + 3);  // three more than it takes
        for (uint64_t& w : words) w = uint64_t(rng()) << 32 | rng();
        Core one(1, false), runs(1, false);
        for (Core* core : {&one, &runs}) {
            core->core->Memory();  // the same starting bytes: both zeroed
            for (const Write& w : start) core->core->Write(w.reg, w.value);
        }
        for (uint64_t w : words) one.core->Write(HWREG, w);
        std::vector<uint8_t> bytes(words.size() * 8);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        for (uint32_t i = 0; i < words.size(); i += c.run)
            runs.core->WriteImageWords(bytes.data() + 8 * i,
                                       std::min<uint32_t>(c.run, uint32_t(words.size()) - i));
        EXPECT_EQ(
            std::memcmp(one.core->Memory().Bytes(), runs.core->Memory().Bytes(), sdk::gs::LocalMemory::kSize),
            0);
    }
}

// What a queued primitive writes or reads orders what comes after it: held bands show whether
// the queue was drained (handed over) before the next step, and the fences whether the next
// primitive was queued to wait in the bands for the ones before it. Memory is told apart by
// blocks: an upload or a texture beside what is queued, in the same page, waits for nothing.
TEST(GsBandsTest, WhatDependsOnQueuedWorkWaitsForIt) {
    sdk::KernelBoot();
    const uint64_t mainFb = Frame(0, 10, PSMCT32), texFb = Frame(kTexBlock / 32, 1, PSMCT32);
    const uint64_t tex = Tex0(kTexBlock, 1, PSMCT32, 6, 6, true, 1);
    // A 32 x 32 texture in the first half of a page, and an upload to its second half.
    const uint64_t smallTex = Tex0(kTexBlock, 1, PSMCT32, 5, 5, true, 1);
    auto upload = [](uint32_t block, int w, int h) {
        return std::vector<Write>{{BITBLTBUF, uint64_t(block) << 32 | 1ull << 48},
                                  {TRXPOS, 0},
                                  {TRXREG, uint64_t(w) | uint64_t(h) << 32},
                                  {TRXDIR, 0}};
    };
    auto sprite = [](bool tme) {
        return std::vector<Write>{{PRIM, Prim(kSprite, false, tme)},
                                  {UV, 0},
                                  {XYZ2, Xyz(0, 0)},
                                  {UV, Uv(64, 64)},
                                  {XYZ2, Xyz(64, 64)}};
    };
    auto with = [](std::vector<Write> a, const std::vector<Write>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Write> plain = sprite(false), textured = sprite(true);
    struct Case {
        const char* name;
        std::vector<Write> first, then;
        uint32_t held;  // commands still held after `then`
        uint64_t fences = 0;
    } cases[] = {
        {"same frame twice", with({{FRAME_1, mainFb}}, plain), plain, 2},
        {"sampling what was drawn", with({{FRAME_1, texFb}}, plain),
         with({{FRAME_1, mainFb}, {TEX0_1, tex}}, textured), 2, 1},
        {"drawing over what is sampled", with({{FRAME_1, mainFb}, {TEX0_1, tex}}, textured),
         with({{FRAME_1, texFb}}, plain), 2, 1},
        {"another layout over the same pages", with({{FRAME_1, mainFb}}, plain),
         with({{FRAME_1, Frame(0, 10, PSMCT16)}}, plain), 2, 1},
        {"sampling what no queued primitive draws", with({{FRAME_1, mainFb}}, plain),
         with({{TEX0_1, Tex0(kTexBlock, 1, PSMCT32, 4, 4, true, 1)}}, textured), 2},
        {"an upload beside what is sampled", with({{FRAME_1, mainFb}, {TEX0_1, smallTex}}, textured),
         upload(kTexBlock + 16, 32, 32), 1},
        {"an upload over what is sampled", with({{FRAME_1, mainFb}, {TEX0_1, smallTex}}, textured),
         upload(kTexBlock + 15, 8, 8), 0},
        {"sampling its own frame", {}, with({{FRAME_1, texFb}, {TEX0_1, tex}}, textured), 0},
        {"a frame wider than its buffer",
         {},
         with({{FRAME_1, texFb}, {SCISSOR_1, Scissor(0, 64, 0, 63)}}, plain),
         0},
        {"CLUT load from drawn pages",
         with({{FRAME_1, texFb}}, plain),
         {{TEX0_1, Tex0(kTexBlock + 64, 1, PSMT8, 4, 4, true, 1, kTexBlock, 0, 1)}},
         0},
        {"image upload",
         with({{FRAME_1, mainFb}}, plain),
         {{BITBLTBUF, 0}, {TRXREG, 1 | 1ull << 32}, {TRXDIR, 0}},
         0},
        {"FINISH", with({{FRAME_1, mainFb}}, plain), {{FINISH, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core core(4, true);
        core.core->HoldBands(true);
        std::vector<Write> w = {{PRMODECONT, 1},
                                {ZBUF_1, Zbuf(kZbp, PSMZ32)},
                                {SCISSOR_1, Scissor(0, 63, 0, 63)},
                                {TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)}};
        w = with(with(w, c.first), c.then);
        for (const Write& x : w) {
            core.core->Write(x.reg, x.value);
            core.core->TakeEvents();
        }
        EXPECT_EQ(core.core->HeldCommands(), c.held);
        EXPECT_EQ(core.core->FencesPlaced(), c.fences);
    }
}

}  // namespace gsbandstest_cpp
}  // namespace
