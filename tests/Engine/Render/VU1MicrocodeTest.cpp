// The renderer's VU1 microcode against its formulas (docs/vu1-microcode.md): packets laid out as the mesh
// renderer lays them out, sent through DMA channel 1, drawn by the GS.
#include <cstdio>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "ConsoleSdk/Gs/GsTestSupport.h"
#include "ConsoleSdk/Vu/VifTestSupport.h"
#include "Engine/Render/VU1Microcode.h"

namespace {
namespace vu1microcodetest_cpp {

using namespace sdk::hw;
using namespace viftest;
// The suites of the mesh renderer nearby have a Code of their own.
using viftest::Code;

// Routine start addresses in bytes, from the renderer's one table.
enum : uint32_t {
    kStripDispatcher = vu1::kStripDispatcher * 8,
    kVertexDispatcher = vu1::kVertexDispatcher * 8,
    kAlphaFade = vu1::kDoAlphaFade * 8,
    kIntToFloat = vu1::kIntToFloat * 8,
    kWriteAmbient = vu1::kWriteAmbient * 8,
    kClamp = vu1::kClampLighting * 8,
    kDirectional = vu1::kCalcDirectionalLights * 8,
    kPoint = vu1::kCalcPointLights * 8,
    kSpot = vu1::kCalcSpotLights * 8,
    kPrecomputed = vu1::kConvertPrecomputedLighting * 8,
    kRendererInit = vu1::kRendererInit * 8,
    kUniform = vu1::kDoUniformLighting * 8,
    kHeightField = vu1::kGenerateHeightField * 8,
    kWaterSpecular = vu1::kCalcWaterSpecular * 8,
    kChrome = vu1::kCalcChromeMapping * 8,
    kEnviro = vu1::kCalcEnviroMapping * 8,
    kTexMatrix = vu1::kApplyTextureMatrix * 8,
    kStage2 = vu1::kApplyStage2TextureMatrix * 8,
    kTransform = vu1::kTransformVerts * 8,
    kTransformClip = vu1::kTransformVertsClip * 8,
    kRenderStrips = vu1::kRenderStrips * 8,
    kRenderStripsClip = vu1::kRenderStripsClip * 8,
    kStripRenderer = vu1::kStripRenderer * 8,
};

struct Vertex {
    float x, y, z;
    uint8_t r = 128, g = 128, b = 128, a = 128;
    int8_t nx = 0, ny = 0, nz = 127;
};

struct Routine {
    uint32_t address, p1 = 0, p2 = 0, p3 = 0;
};

uint32_t Packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return r | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

class MeshTest : public testing::Test {
public:
    void SetUp() override {
        sdk::KernelBoot();
        sdk::dma::Reset();
        sdk::dma::Attach(1, nullptr);
        sdk::dma::Attach(2, nullptr);
        sdk::gs::SetThreaded(false);
        sdk::gs::Reset();
        sdk::gif::Reset();
        sdk::vu1::Reset();
        using namespace gstest;
        gif_.Ad({{sdk::gs::FRAME_1, gstest::Frame(0, 10, sdk::gs::PSMCT32)},
                 {sdk::gs::ZBUF_1, Zbuf(3000, sdk::gs::PSMZ32, true)},
                 {sdk::gs::SCISSOR_1, Scissor(0, 639, 0, 447)},
                 {sdk::gs::XYOFFSET_1, uint64_t(1728 << 4) | (uint64_t(1824 << 4) << 32)},
                 {sdk::gs::TEST_1, TestReg(false, 1, 0, 0, false, false, true, 1)},
                 {sdk::gs::PRMODECONT, 1},
                 {sdk::gs::COLCLAMP, 1}});
        gif_.Send();
        vu1::RegisterMicrocode();
        vu1::WriteMicrocodeImage(s_.Memory());
        Stream::Kick(sdk::PointerToConsoleAddress(s_.Memory()));
        Write32(VIF1_ERR, 6);
    }
    void TearDown() override {
        sdk::dma::Reset();
        sdk::vu1::Reset();
    }

    static float F(int qw, int c) {
        float f;
        std::memcpy(&f, &sdk::vu1::Data()[qw * 4 + c], 4);
        return f;
    }
    static uint32_t Fb(int x, int y) { return sdk::gs::ReadPixel(0, 10, sdk::gs::PSMCT32, x, y) & 0xFFFFFF; }
    static uint64_t FrameHash() {
        std::vector<uint32_t> px(640 * 448);
        sdk::gs::ReadPixels(0, 10, sdk::gs::PSMCT32, 0, 0, 640, 448, px.data());
        return sdk::gs::HashPicture(px);
    }

    // Mesh start: the state word, path 3 masked, a view matrix looking down -z from `eye`.
    void Begin(uint32_t state, float eyeZ = 0.0f) {
        s_.W(Unpack(0, 0, 1, 21)).W(state).W(Code(0x06, 0, 0x8000)).W(0).W(Unpack(3, 0, 4, 0));
        s_.F({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 32, eyeZ});
        // Screen and fog: no fog before 1000, full at 2000; centre (2048, 2048), radius (320, 224).
        float s = 1000, f = 2000, l = f - s;
        s_.W(Unpack(3, 0, 3, 4))
            .F({0, s, f, 255 / l, 2048, 2048, 0, 255 * s / l + 255, 320, 224, 4194304.0f, 0});
        s_.W(Code(0x14, 0, kRendererInit / 8)).W(0).W(0);
    }
    void Uniform(uint32_t colour) {
        s_.W(Unpack(3, 2, 1, 20, false, true)).W(colour).W(Code(0x14, 0, kUniform / 8)).W(0);
    }
    void Lights(uint32_t ambient, const std::vector<std::array<float, 4>>& blocks) {
        s_.W(Unpack(3, 2, 1, 20, false, true)).W(ambient).W(0);
        s_.W(blocks.empty() ? 0 : Unpack(3, 0, uint32_t(blocks.size()), 0));
        for (auto& b : blocks) s_.F({b[0], b[1], b[2], b[3]});
    }
    void Tags(uint32_t strip = 0xC, uint32_t fan = 0xD) {
        s_.W(Unpack(3, 0, 2, 22));
        for (uint32_t p : {strip, fan}) s_.W({0x8000u, 0x40000000u | 0x4000u | (p << 15), 0x5A12u, 0});
        s_.W(Code(0x30)).F({1, 1, 1, 1});
    }
    void Lists(const std::vector<Routine>& vertex, const std::vector<Routine>& strip) {
        s_.W(Unpack(3, 0, 12, 49));
        for (size_t i = 0; i < 12; ++i) {
            Routine r = i < vertex.size() ? vertex[i] : Routine{0};
            s_.W({r.address / 8, r.p1, r.p2, r.p3});
        }
        s_.W(Unpack(3, 0, 4, 61));
        for (size_t i = 0; i < 4; ++i) {
            Routine r = i < strip.size() ? strip[i] : Routine{0};
            s_.W({r.address / 8, r.p1, r.p2, r.p3});
        }
    }
    // One vertex buffer at offset 0, with colours and normals when asked.
    void Buffer(const std::vector<Vertex>& v, uint32_t state, bool colours, bool normals) {
        uint32_t n = uint32_t(v.size());
        s_.W(Code(0x20)).W(0xC0C0C0C0u).W(Unpack(2, 0, n, 66));
        for (const Vertex& x : v) s_.F({x.x, x.y, x.z});
        if (colours) {
            s_.W(Unpack(3, 2, n, 291, false, true));
            for (const Vertex& x : v) s_.W(Packed(x.r, x.g, x.b, x.a));
        }
        if (normals) {
            s_.W(Unpack(3, 2, n, 516));
            for (const Vertex& x : v) s_.W(Packed(uint8_t(x.nx), uint8_t(x.ny), uint8_t(x.nz), 0));
        }
        s_.W(Code(0x10))
            .W(Unpack(3, 1, 1, 21))
            .W({66u | (n << 16), state << 16})
            .W(0)
            .W(Code(0x14, 0, kVertexDispatcher / 8));
    }
    // A group's strips, in blocks of 64 (indices padded with 0).
    void Strips(std::vector<uint8_t> indices, uint32_t state,
                const std::vector<std::pair<float, float>>& uvs = {}) {
        s_.W(Code(0x13)).W(Code(0x20)).W(0xF0F0F0F0u).W(Code(0x10)).W(Unpack(3, 1, 1, 21));
        s_.W({741u, 516u | (state << 16)});
        size_t blocks = (indices.size() + 63) / 64;
        indices.resize(blocks * 64, 0);
        for (size_t k = 0; k < blocks; ++k) {
            // Generated coordinates (state bit 0x1) are not uploaded per strip.
            if (!(state & 1)) {
                s_.W(0).W(Unpack(1, 0, 64, 516 + 64 * uint32_t(k % 2), true));
                for (size_t j = 0; j < 64; ++j) {
                    size_t at = 64 * k + j;
                    auto uv = at < uvs.size() ? uvs[at] : std::pair<float, float>{0, 0};
                    s_.F({uv.first, uv.second});
                }
            }
            s_.W(0).W(Unpack(3, 2, 16, k % 2 ? 757 : 741, false, true));
            for (size_t j = 0; j < 16; ++j) {
                uint32_t w;
                std::memcpy(&w, indices.data() + 64 * k + 4 * j, 4);
                s_.W(w);
            }
            s_.W(0).W(Code(0x15, 0, kStripDispatcher / 8));
        }
    }
    void End() { s_.W(Code(0x11)).W(Code(0x06, 0, 0)).Send(); }

    // A quad at depth `z` spanning +-h, drawn in one colour.
    void DrawQuad(float z, float h, bool clip, uint32_t colour = Packed(100, 50, 25, 128)) {
        Begin(0x4);
        Uniform(colour);
        Tags();
        Lists({{clip ? kTransformClip : kTransform}}, {{clip ? kRenderStripsClip : kRenderStrips}});
        Buffer({{-h, -h, z}, {h, -h, z}, {-h, h, z}, {h, h, z}}, 0x4, false, false);
        Strips({1, 2, 3, 4}, 0x4);
        End();
    }

    gstest::Chain gif_;
    Stream s_;
};

TEST_F(MeshTest, EachLightKindAddsAsItsFormulaSays) {
    // One vertex at the origin facing +z (normal 127); ambient (20, 30, 40).
    struct Case {
        const char* name;
        uint32_t routine;
        std::vector<std::array<float, 4>> blocks;
        Vertex v;
        float r, g, b;  // expected colour after the clamp
    } cases[] = {
        {"directional head-on",
         kDirectional,
         {{0, 0, 1.0f / 127, 0}, {64, 32, 128, 0}},
         {0, 0, 0},
         84,
         62,
         168},
        {"directional from behind adds nothing",
         kDirectional,
         {{0, 0, -1.0f / 127, 0}, {64, 32, 128, 0}},
         {0, 0, 0},
         20,
         30,
         40},
        {"directional at 60 degrees",
         kDirectional,
         {{0, 0.8660254f / 127, 0.5f / 127, 0}, {100, 100, 100, 0}},
         {0, 0, 0},
         70,
         80,
         90},
        {"point near: fall-off held at 2", kPoint, {{0, 0, 10, 500}, {50, 0, 0, 0}}, {0, 0, 0}, 120, 30, 40},
        {"point: 0.05 r^2 / d^2",
         kPoint,
         {{0, 0, 200, 5000}, {128, 0, 0, 0}},
         {0, 0, 0},
         20 + 128 * 0.125f,
         30,
         40},
        {"point beyond its radius adds nothing",
         kPoint,
         {{0, 0, 200, 500}, {128, 0, 0, 0}},
         {0, 0, 0},
         20,
         30,
         40},
        {"spot on its axis",
         kSpot,
         {{0, 0, 10, 0.25f}, {0, 0, -1, 0.0025f}, {0, 128, 0, 2}},
         {0, 0, 0},
         20,
         30 + 128 * 0.75f,
         40},
        {"spot off its axis",
         kSpot,
         {{0, 0, 10, 0.25f}, {0, 0, -1, 0.0025f}, {0, 128, 0, 2}},
         {10, 0, 0},
         20,
         30 + 128 * 0.70710678f * 0.75f * 0.75f,
         40},
        {"behind a spot light",
         kSpot,
         {{0, 0, 10, 0.25f}, {0, 0, 1, 0.0025f}, {0, 128, 0, 2}},
         {0, 0, 0},
         20,
         30,
         40},
        {"nearer the apex than the start disc",
         kSpot,
         {{0, 0, 10, 0.25f}, {0, 0, -1, 0.0025f}, {0, 128, 0, 20}},
         {0, 0, 0},
         20,
         30,
         40},
        {"clamped at 255", kDirectional, {{0, 0, 1.0f / 127, 0}, {400, 0, 0, 0}}, {0, 0, 0}, 255, 30, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(0);
        Lights(Packed(20, 30, 40, 128), c.blocks);
        Tags();
        Lists({{kIntToFloat, 450}, {kWriteAmbient, 225}, {c.routine, 0, 1}, {kClamp, 225}, {kTransform}},
              {{kRenderStrips}});
        Buffer({c.v}, 0, false, true);
        End();
        EXPECT_NEAR(F(291, 0), c.r, 1e-3);
        EXPECT_NEAR(F(291, 1), c.g, 1e-3);
        EXPECT_NEAR(F(291, 2), c.b, 1e-3);
        EXPECT_EQ(F(291, 3), 128.0f);
    }
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u);
}

TEST_F(MeshTest, PrecomputedColoursTakeTheMeshAlpha) {
    Begin(0);
    Lights(Packed(0, 0, 0, 64), {});
    Tags();
    Lists({{kIntToFloat, 450}, {kPrecomputed, 225}, {kClamp, 225}, {kTransform}}, {{kRenderStrips}});
    Vertex v{0, 0, 0};
    v.r = 10, v.g = 20, v.b = 30, v.a = 128;
    Buffer({v}, 0, true, true);
    End();
    EXPECT_EQ(F(291, 0), 10.0f);
    EXPECT_EQ(F(291, 2), 30.0f);
    EXPECT_EQ(F(291, 3), 64.0f);  // 128 x 64 / 128
}

TEST_F(MeshTest, AUniformQuadIsDrawnTheSameWithAndWithoutClipping) {
    DrawQuad(-200, 50, false);
    // 50 / 200 of the radius: pixels 240-400 by 168-280.
    EXPECT_EQ(Fb(320, 224), 0x193264u);
    EXPECT_EQ(Fb(245, 172), 0x193264u);
    EXPECT_EQ(Fb(230, 224), 0u);
    EXPECT_EQ(Fb(320, 160), 0u);
    uint64_t plain = FrameHash();
    {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(plain));
        RecordProperty("frame_hash", hex);  // reported with --gtest_output, to compare runs
    }
    EXPECT_EQ(sdk::vu1::GetStats().kicks, 1u);
    EXPECT_EQ(sdk::vu1::GetStats().kickedVertices, 4u);

    sdk::gs::Reset();
    SetUp();
    DrawQuad(-200, 50, true);
    EXPECT_EQ(FrameHash(), plain);
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u);
}

TEST_F(MeshTest, ClippingCutsAQuadWiderThanTheGuardBandAndBehindTheEye) {
    // 20,000 units wide at depth 200: far outside the 4,096-unit drawing space.
    DrawQuad(-200, 10000, true);
    EXPECT_EQ(Fb(0, 224), 0x193264u);
    EXPECT_EQ(Fb(639, 224), 0x193264u);
    EXPECT_EQ(Fb(320, 0), 0x193264u);
    EXPECT_GT(sdk::vu1::GetStats().kicks, 1u);  // cut polygons go out as fans
    // A quad reaching behind the eye: only the part beyond the near plane is drawn.
    sdk::gs::Reset();
    SetUp();
    Begin(0x4);
    Uniform(Packed(0, 100, 0, 128));
    Tags();
    Lists({{kTransformClip}}, {{kRenderStripsClip}});
    Buffer({{-40, 100, -300}, {40, 100, -300}, {-40, 100, 100}, {40, 100, 100}}, 0x4, false, false);
    Strips({1, 2, 3, 4}, 0x4);
    End();
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u);
    EXPECT_EQ(Fb(320, 447), 0x006400u);  // the floor reaches the bottom edge
    EXPECT_EQ(Fb(320, 100), 0u);         // and stays below the horizon
}

TEST_F(MeshTest, FogAndDepthFollowTheScreenConstants) {
    // Depth 1500: halfway into the fog (255 x ((1000 - 1500) / 1000 + 1) = 127.5).
    DrawQuad(-1500, 100, false);
    EXPECT_EQ(sdk::gs::RegisterValue(sdk::gs::FOG) >> 56, 127u);
    // Z = 2^31 / w: the depth the main processor's primitives write for the same point.
    EXPECT_EQ(sdk::gs::RegisterValue(sdk::gs::XYZ2) >> 32, uint64_t(2147483648.0 / 1500.0));
}

TEST_F(MeshTest, StripsRestartAtZeroAndContinueAcrossBlocks) {
    Begin(0x4);
    Uniform(Packed(1, 2, 3, 128));
    Tags();
    Lists({{kTransform}}, {{kRenderStrips}});
    std::vector<Vertex> v;
    for (int i = 0; i < 80; ++i) v.push_back({float(i % 2 ? 5 : -5), float(i) - 40, -200});
    std::vector<uint8_t> idx;
    // Strip A: vertices 1-3, a restart, then strip B of 70 vertices across blocks 0 and 1.
    for (uint8_t i : {1, 2, 3}) idx.push_back(i);
    idx.push_back(0);
    for (int i = 4; i < 74; ++i) idx.push_back(uint8_t(i));
    Buffer({v.begin(), v.begin() + 80}, 0x4, false, false);
    Strips(idx, 0x4);
    End();
    auto st = sdk::vu1::GetStats();
    EXPECT_EQ(st.vuErrors, 0u);
    // A: 3 vertices. B: 70 vertices in kicks of at most 31 that repeat the two before each cut:
    // 31, 2 + 29 (block end at strip vertex 60), 2 + 10.
    EXPECT_EQ(st.kickedVertices, 3u + 31 + 31 + 12);
    EXPECT_EQ(sdk::vu1::RoutineCalls(kStripDispatcher), 2u);
    EXPECT_EQ(sdk::vu1::Data()[21 * 4 + 1], 2u);  // the block counter the dispatcher keeps
}

TEST_F(MeshTest, AFullRoutineListRunsEveryEntryOnce) {
    Begin(0x1);
    Lights(Packed(10, 10, 10, 128), {{0, 0, -1.0f / 127, 0},
                                     {10, 10, 10, 0},
                                     {0, 0, 10, 500},
                                     {10, 0, 0, 0},
                                     {0, 0, 10, 0},
                                     {0, 0, -1, 0},
                                     {0, 10, 0, 1}});
    // Environment block at 7, water specular block at 9 (the Part's next-free order).
    s_.W(Unpack(2, 0, 2, 7)).F({0, 0, -1, 1, 1, 0});
    s_.W(Unpack(3, 0, 8, 9)).F({0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    s_.W({255u, 255u, 255u, 255u}).F({0, 0.5f, 0.9f, 1, 0, 0, 0, 320}).W({4u, 4u, 4u, 4u});
    s_.W(Unpack(3, 0, 3, 45)).W({2u, 1u, 66u, 0u}).F({0, 0, -200, 1, 10, 0, 10, 0});
    s_.W(Unpack(3, 0, 4, 25)).F({0.01f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0});
    Tags();
    Lists({{kHeightField},
           {kWaterSpecular, 9},
           {kIntToFloat, 450},
           {kPrecomputed, 225},
           {kDirectional, 0, 1},
           {kPoint, 2, 1},
           {kSpot, 4, 1},
           {kClamp, 225},
           {kChrome},
           {kEnviro, 7},
           {kTexMatrix},
           {kTransformClip}},
          {{kStage2}, {kRenderStripsClip}});
    s_.W(Unpack(0, 1, 2, 66, false, true)).W(0x80008000u);  // heights: stored 32768 = height 0
    Buffer({{0, 0, 0}, {0, 0, 0}}, 0x1, true, true);
    Strips({1, 2, 1}, 0x1);
    End();
    for (uint32_t a : {kHeightField, kWaterSpecular, kIntToFloat, kPrecomputed, kDirectional, kPoint, kSpot,
                       kClamp, kChrome, kEnviro, kTexMatrix, kTransformClip, kStage2, kRenderStripsClip})
        EXPECT_EQ(sdk::vu1::RoutineCalls(a), 1u) << std::hex << a;
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
}

TEST_F(MeshTest, HeightFieldTextureMatrixAndSecondPassFormulas) {
    Begin(0x1);
    Uniform(Packed(128, 128, 128, 128));
    // 3 x 2 grid at origin (100, 0, 200), spacing 10; matrix u = 0.5 x + 1, v = 0.25 z.
    s_.W(Unpack(2, 0, 1, 45)).W({3u, 2u, 66u}).W(Unpack(3, 0, 2, 46)).F({100, 0, 200, 1, 10, 0, 10, 0});
    s_.W(Unpack(3, 0, 4, 25)).F({0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 1, 0, 0, 0});
    Tags();
    Lists({{kHeightField}, {kTexMatrix}, {kTransform}}, {{kRenderStrips}});
    // Stored heights 32768, 32769, ...: world heights 0, 2, 4, ...
    s_.W(Unpack(0, 1, 6, 66, false, true)).W({0x80018000u, 0x80038002u, 0x80058004u});
    s_.W(Code(0x10)).W(Unpack(3, 1, 1, 21)).W({66u | (6u << 16), 0x5u << 16});
    s_.W(0).W(Code(0x14, 0, kVertexDispatcher / 8));
    End();
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        float x = 100 + 10 * (k % 3), z = 200 + 10 * (k / 3);
        EXPECT_EQ(F(66 + k, 0), x);
        EXPECT_EQ(F(66 + k, 1), 2.0f * k);
        EXPECT_EQ(F(66 + k, 2), z);
        EXPECT_EQ(F(516 + k, 0), 0.5f * x + 1);
        EXPECT_EQ(F(516 + k, 1), 0.25f * z);
    }
    // Flat: the state word's bit 0x2 ignores the heights.
    s_.W(Unpack(0, 1, 6, 66, false, true)).W({0x80018000u, 0x80038002u, 0x80058004u});
    s_.W(Code(0x10)).W(Unpack(3, 1, 1, 21)).W({66u | (6u << 16), 0x7u << 16});
    s_.W(0).W(Code(0x14, 0, kVertexDispatcher / 8)).Send();
    EXPECT_EQ(F(71, 1), 0.0f);
    // Second coordinate set: u' = 2u + 3, v' = 4v + 5 over the entries the call names.
    s_.W(Unpack(3, 0, 4, 25)).F({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0});
    s_.W(Unpack(1, 0, 1, 21)).W({516u, 6u}).W(Code(0x14, 0, 0x0A98 / 8)).Send();
    EXPECT_EQ(F(516, 0), 2 * 51.0f + 3);
    EXPECT_EQ(F(516, 1), 4 * 50.0f + 5);
    // The strips take the generated coordinates as they are now: S = s q, T = t q, q = 1 / vw.
    Strips({1, 2, 3}, 0x5);
    End();
    uint64_t st = sdk::gs::RegisterValue(sdk::gs::ST);
    float S, T;
    uint32_t sb = uint32_t(st), tb = uint32_t(st >> 32);
    std::memcpy(&S, &sb, 4);
    std::memcpy(&T, &tb, 4);
    EXPECT_FLOAT_EQ(S, 125.0f / -200.0f);
    EXPECT_FLOAT_EQ(T, 205.0f / -200.0f);
}

TEST_F(MeshTest, TextureCoordinateGeneratorsFollowTheirFormulas) {
    Vertex tilted{0, 0, -200};
    tilted.nx = 127, tilted.ny = 0, tilted.nz = 127;
    Vertex chrome{0, 0, -200};
    chrome.nx = 10, chrome.ny = 20, chrome.nz = 30;
    // Chrome: the matrix (0.5 x + 0.1, 0.25 y + 0.2) applied to the byte normal, unconverted.
    Begin(0x5);
    Uniform(Packed(128, 128, 128, 128));
    s_.W(Unpack(3, 0, 4, 25)).F({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 0, 0});
    // Environment block at 7: eye vector (0, 0, -1), a = 0.5, b = 0.25.
    s_.W(Unpack(2, 0, 2, 7)).F({0, 0, -1, 0.5f, 0.25f, 0});
    Tags();
    Lists({{kChrome}, {kTexMatrix}, {kTransform}}, {{kRenderStrips}});
    Buffer({chrome}, 0x5, false, true);
    s_.Send();
    EXPECT_FLOAT_EQ(F(516, 0), 5.1f);
    EXPECT_FLOAT_EQ(F(516, 1), 5.2f);
    // Environment: the eye vector mirrored in the normal (1, 0, 1)/sqrt 2 is (1, 0, 0).
    Lists({{kEnviro, 7}, {kTransform}}, {{kRenderStrips}});
    Buffer({tilted}, 0x5, false, true);
    s_.Send();
    EXPECT_NEAR(F(516, 0), 1.0f, 1e-6);
    EXPECT_NEAR(F(516, 1), 0.5f, 1e-6);
    // Second-stage matrix in the strip pass: rows (1, 0, 0, 0.1), (0, 0, 1, 0.2) on (s, _, t).
    s_.W(Unpack(3, 0, 4, 25)).F({1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0.1f, 0.2f, 0, 0});
    Lists({{kTransform}}, {{kStage2}, {kRenderStrips}});
    Buffer({{0, 0, -200}, {1, 0, -200}, {0, 1, -200}}, 0x4, false, false);
    Strips({1, 2, 3}, 0x4, {{0.25f, 0.75f}});
    End();
    EXPECT_FLOAT_EQ(F(516, 0), 0.35f);
    EXPECT_FLOAT_EQ(F(516, 1), 0.95f);
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u);
}

TEST_F(MeshTest, DetailDropOffAndWaterSpecularChangeTheDrawnColour) {
    // Detail drop-off at 400: a vertex 200 in front keeps half of its alpha.
    Begin(0x4);
    Uniform(Packed(10, 10, 10, 128));
    Tags();
    Lists({{kTransform}}, {{kRenderStrips}});
    Buffer({{0, 0, -200}, {1, 0, -200}, {0, 1, -200}}, 0x4, false, false);
    // The pass's alpha, 128 for each vertex, as UploadAlphaValues leaves it in the colours' w.
    s_.W(Unpack(3, 2, 3, 291, false, true)).W(Packed(10, 10, 10, 128)).W(Packed(10, 10, 10, 128));
    s_.W(Packed(10, 10, 10, 128));
    s_.W(Code(0x10)).W(Unpack(0, 0, 1, 24)).F({1.0f / 400}).W(Unpack(3, 0, 1, 21)).W({291u, 3u, 0u, 0x4u});
    s_.W(Code(0x14, 0, 0x08A0 / 8)).W(0);
    Strips({1, 2, 3}, 0x4);
    End();
    EXPECT_EQ((sdk::gs::RegisterValue(sdk::gs::RGBAQ) >> 24) & 0xFF, 64u);
    // Water specular at full strength adds its colour: light and eye straight above the normal.
    sdk::gs::Reset();
    SetUp();
    Begin(0x4);
    Uniform(Packed(10, 10, 10, 128));
    s_.W(Unpack(3, 0, 8, 9)).F({0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    s_.W({100u, 50u, 25u, 0u}).F({0, 0.5f, 0.9f, 1, 0, 0, 0, 320}).W({4u, 4u, 4u, 4u});
    Tags();
    Lists({{kWaterSpecular, 9}, {kTransform}}, {{kRenderStrips}});
    Buffer({{0, 0, -200}, {1, 0, -200}, {0, 1, -200}}, 0x4, false, true);
    Strips({1, 2, 3}, 0x4);
    End();
    EXPECT_EQ(sdk::gs::RegisterValue(sdk::gs::RGBAQ) & 0xFFFFFF, 0x233C6Eu);  // (110, 60, 35)
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u);
}

TEST_F(MeshTest, AlphaFadeOpaqueToThreeQuartersAndGoneAtTheDistance) {
    struct Case {
        float distance;
        uint32_t alpha;
    } cases[] = {{0, 128}, {75, 128}, {87.5f, 64}, {100, 0}, {150, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        float d = 100;
        Begin(0x14);
        // Fade constants, then white with alpha 255 at 20; the uniform colour keeps it.
        s_.W(Unpack(3, 0, 2, 7)).F({512, 0.75f * d, d, 128 / (0.25f * d), 0, 0, -200, 1});
        s_.W(Unpack(3, 2, 1, 20, false, true)).W(Packed(255, 255, 255, 255)).W(Code(0x14, 0, kAlphaFade / 8));
        s_.W(Unpack(2, 2, 1, 20, false, true)).W(Packed(40, 40, 40, 0)).W(Code(0x14, 0, kUniform / 8)).W(0);
        Tags();
        Lists({{kTransform}}, {{kRenderStrips}});
        Buffer({{c.distance, 1, -201}, {c.distance, 1, -200}, {c.distance, 0, -200}}, 0x14, false, false);
        Strips({1, 2, 3}, 0x14);
        End();
        EXPECT_EQ((sdk::gs::RegisterValue(sdk::gs::RGBAQ) >> 24) & 0xFF, c.alpha);
    }
}

TEST_F(MeshTest, InstancesAreLitAndCulledByTheirBox) {
    auto frame = [&](float x, float z, uint32_t state) {
        s_.W(Unpack(0, 0, 1, 21)).W(state);
        s_.W(Code(0x11)).W(Unpack(3, 0, 4, 24)).F({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, x, 0, z, 1});
        s_.W(Code(0x14, 0, kStripRenderer / 8)).W(Code(0x17)).W(0).W(0);
    };
    Begin(0x8);
    // Ambient (10, 20, 30); one light in front, towards +z: (0, 0, 1/254), colour 254.
    s_.W(Unpack(3, 2, 1, 20, false, true)).W(Packed(10, 20, 30, 128)).W(0).W(Unpack(3, 0, 8, 10));
    s_.F({0, 0, 0, 0, 0, 0, 0, 0, 1.0f / 254, 0, 0, 0, 0, 0, 0, 0});
    s_.W({254u, 0u, 0u, 256u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The box: corners of (-10..10)^3 and guard factors 0.5.
    s_.W(Unpack(3, 0, 9, 28));
    for (int k = 0; k < 8; ++k) s_.F({k & 1 ? 10.f : -10.f, k & 2 ? 10.f : -10.f, k & 4 ? 10.f : -10.f, 1});
    s_.F({0.5f, 0.5f, 1, 1});
    Tags();
    // Strip mesh: header 4, a quad, header 3, a triangle, then the ending zero slot.
    const float quad[][3] = {{0, 0, 0},  {-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, {10, 10, 0}, {0, 0, 0},
                             {-5, 0, 0}, {5, 0, 0},     {0, 5, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 0}};
    const uint32_t words[] = {4,
                              Packed(0, 0, 127, 0),
                              Packed(0, 0, 127, 0),
                              Packed(0, 0, 127, 0),
                              Packed(0, 0, 127, 0),
                              3,
                              Packed(0, 0, 127, 0),
                              Packed(0, 0, 127, 0),
                              Packed(0, 0, 127, 0),
                              0,
                              0,
                              0};
    s_.W(Code(0x20)).W(0x40404040u).W(Code(0x10)).W(Unpack(2, 0, 12, 54, true));
    for (auto& p : quad) s_.F({p[0], p[1], p[2]});
    s_.W(0).W(Unpack(3, 2, 12, 294));
    for (uint32_t w : words) s_.W(w);
    s_.W(Code(0x20)).W(0x50505050u).W(0).W(Unpack(1, 0, 12, 534, true));
    for (int i = 0; i < 12; ++i) s_.F({0, 0});
    frame(0, -200, 0x8);     // in view
    frame(0, 500, 0x8);      // behind the eye: culled
    frame(5000, -200, 0x8);  // far to the right: culled
    frame(5000, -200, 0);    // not culled without the state bit (and clipped away instead)
    End();
    auto st = sdk::vu1::GetStats();
    EXPECT_EQ(st.vuErrors, 0u) << st.lastError;
    EXPECT_EQ(sdk::vu1::RoutineCalls(kStripRenderer), 4u);
    EXPECT_EQ(st.kicks, 2u);  // the quad and the triangle of the first instance
    // Normal +z towards the light: ambient + 254 x 127 / 254.
    EXPECT_EQ(Fb(320, 224), 0x1E1489u);
}

TEST_F(MeshTest, BadParametersFaultWithoutTouchingOtherMemory) {
    struct Case {
        const char* name;
        std::function<void(MeshTest&)> send;
        const char* error;
    } cases[] = {
        {"vertex buffer past the areas",
         [](MeshTest& t) {
             t.s_.W(Unpack(3, 1, 1, 21))
                 .W({280u | (20u << 16), 0})
                 .W(0)
                 .W(Code(0x14, 0, kVertexDispatcher / 8));
         },
         "vertex buffer"},
        {"routine list naming no routine",
         [](MeshTest& t) {
             t.Lists({{0x0018}}, {});
             t.s_.W(Unpack(3, 1, 1, 21))
                 .W({66u | (1u << 16), 0})
                 .W(0)
                 .W(Code(0x14, 0, kVertexDispatcher / 8));
         },
         "no routine"},
        {"strip index beyond 225",
         [](MeshTest& t) {
             t.Lists({}, {{kRenderStrips}});
             t.Strips({1, 2, 250}, 0);
         },
         "strip index"},
        {"height field too big",
         [](MeshTest& t) {
             t.Lists({{kHeightField}}, {});
             t.s_.W(Unpack(2, 0, 1, 45)).W({20u, 20u, 66u});
             t.s_.W(Unpack(3, 1, 1, 21))
                 .W({66u | (1u << 16), 0})
                 .W(0)
                 .W(Code(0x14, 0, kVertexDispatcher / 8));
         },
         "height field"},
        {"strip block params outside memory",
         [](MeshTest& t) {
             t.s_.W(Unpack(3, 1, 1, 21)).W({1020u, 0}).W(0).W(Code(0x14, 0, kStripDispatcher / 8));
         },
         "strip block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdk::vu1::Reset();
        SetUp();
        c.send(*this);
        s_.Send();
        auto st = sdk::vu1::GetStats();
        EXPECT_EQ(st.vuErrors, 1u);
        EXPECT_NE(st.lastError.find(c.error), std::string::npos) << st.lastError;
        EXPECT_EQ(Read32(D1_CHCR) & kChcrStr, 0u);
    }
}

TEST_F(MeshTest, ManyMeshesOverManyFramesWhileAnotherThreadWatches) {
    std::atomic<bool> done{false};
    std::atomic<uint64_t> polls{0};
    std::thread watcher([&] {
        // An observer on the host side, as a debugger would be: its copies come from the host heap.
        sdk::MarkHostThread();
        while (!done.load()) {
            (void)sdk::vu1::GetStats();
            polls.fetch_add(1);
        }
    });
    // 30 frames of 40 meshes of 200 tiny lit vertices in 2 strips each.
    std::vector<Vertex> v(200);
    for (int i = 0; i < 200; ++i) v[i] = {float(i % 20) - 10, float(i / 20) - 5, -400};
    std::vector<uint8_t> idx;
    for (int i = 1; i <= 100; ++i) idx.push_back(uint8_t(i));
    idx.push_back(0);
    for (int i = 101; i <= 200; ++i) idx.push_back(uint8_t(i));
    uint64_t perMesh = 0;
    for (int frame = 0; frame < 30; ++frame) {
        for (int mesh = 0; mesh < 40; ++mesh) {
            Begin(0);
            Lights(Packed(20, 20, 20, 128), {{0, 0, -1.0f / 127, 0}, {64, 64, 64, 0}});
            Tags();
            Lists({{kIntToFloat, 450},
                   {kWriteAmbient, 225},
                   {kDirectional, 0, 1},
                   {kClamp, 225},
                   {kTransformClip}},
                  {{kRenderStripsClip}});
            Buffer(v, 0, false, true);
            Strips(idx, 0);
            End();
            if (perMesh == 0) perMesh = sdk::vu1::GetStats().kickedVertices;
        }
    }
    done = true;
    watcher.join();
    auto st = sdk::vu1::GetStats();
    EXPECT_EQ(st.vuErrors, 0u) << st.lastError;
    EXPECT_EQ(st.vifErrors, 0u);
    EXPECT_EQ(sdk::vu1::RoutineCalls(kVertexDispatcher), 30u * 40);
    EXPECT_GE(perMesh, 200u);
    EXPECT_EQ(st.kickedVertices, 30u * 40 * perMesh);
    EXPECT_GT(polls.load(), 0u);
}

TEST_F(MeshTest, TheImageIsOneChainOfMpgBlocksWithEachRoutinesMark) {
    std::vector<uint8_t> host(vu1::kCodeBytes + 32, 0xCD);
    vu1::WriteMicrocodeImage(host.data());
    EXPECT_EQ(host[vu1::kCodeBytes], 0xCD);  // exactly 15,200 bytes
    uint32_t w[4];
    std::memcpy(w, host.data(), 16);
    EXPECT_EQ((std::vector<uint32_t>{w[0], w[1], w[2], w[3]}),
              (std::vector<uint32_t>{0x100003B4u, 0, 0, 0x4A000000u}));
    std::memcpy(w, host.data() + 16 + 2048 + 6 * 2056, 8);
    EXPECT_EQ(w[1], 0x4A610700u);  // MPG of 97 doublewords to 0x700
    std::memcpy(w, host.data() + vu1::kCodeBytes - 16, 4);
    EXPECT_EQ(w[0], 0x70000000u);

    // SetUp loaded it: every routine of the table finds its mark.
    EXPECT_EQ(sdk::vu1::GetStats().mpgs, 8u);
    EXPECT_EQ(std::memcmp(sdk::vu1::MicroMemory(), host.data() + 16, 2048), 0);
    for (uint32_t address :
         {kStripDispatcher, kVertexDispatcher, kAlphaFade,    kIntToFloat,    kWriteAmbient,
          kClamp,           kDirectional,      kPoint,        kSpot,          kPrecomputed,
          kRendererInit,    kUniform,          kHeightField,  kWaterSpecular, kChrome,
          kEnviro,          kTexMatrix,        kStage2,       kTransform,     kTransformClip,
          kRenderStrips,    kRenderStripsClip, kStripRenderer}) {
        uint64_t mark;
        std::memcpy(&mark, sdk::vu1::MicroMemory() + address, 8);
        EXPECT_EQ(mark, vu1::EntryMark(address)) << std::hex << address;
    }
    // MSCAL 258 (the set-up routine) runs; a start address between routines does not.
    s_.W(Code(0x14, 0, vu1::kRendererInit)).W(Code(0x14, 0, vu1::kRendererInit + 1));
    s_.Send();
    EXPECT_EQ(sdk::vu1::RoutineCalls(kRendererInit), 1u);
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 1u);
}

}  // namespace vu1microcodetest_cpp
}  // namespace
