// Meshes through the whole path: engine packets, DMA, VIF1, the microcode routines and the GS.
// A lit, textured mesh lands in the frame buffer with a known hash, the same with and without
// guard-band clipping, and each light kind gives the colour docs/vu1-microcode.md says.
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/World/Object.h"
#include "tests/Engine/Render/VUTestSupport.h"

namespace {
namespace vumeshframetest_cpp {

using namespace vutest;

// A square of 400 x 400 units facing the camera at `depth` (view space looks along -z), one
// vertex buffer and one four-vertex strip; `left` and `right` narrow it.
// One vertex buffer of `vertices` and one render group over `strip` and `uvs`, filled by the
// meshes below.
struct OneGroupMesh {
    void Wire(int vertices, int stripVertices) {
        vb = {VertexBufferEntry{0, static_cast<uint16_t>(vertices)}};
        ref = {VBReference{0, 0}};
        group.iMaterial = 0;
        group.iNumVBRefs = 1;
        group.pVBRefs = ref.data();
        group.iNumStripVerts = stripVertices;
        group.pStripIndices = strip.data();
        group.pUVs = uvs.data();
        mesh.pVertexBuffers = vb.data();
        mesh.iNumRenderGroups = 1;
        mesh.pRenderGroups = &group;
    }
    VBMesh mesh;
    PolygonRenderGroup group;
    std::vector<VertexBufferEntry> vb;
    std::vector<VBReference> ref;
    std::vector<uint8_t> strip;
    std::vector<float> uvs;
    std::vector<VECTOR3D> positions;
    std::vector<Normal> normals;
};

struct QuadMesh : OneGroupMesh {
    explicit QuadMesh(float depth, float left = -200, float right = 200) {
        const float c[4][2] = {{left, -200}, {right, -200}, {left, 200}, {right, 200}};
        positions.resize(8);
        normals.resize(8);
        for (int i = 0; i < 4; ++i) {
            positions[i] = VECTOR3D(c[i][0], c[i][1], depth);
            normals[i] = Normal{0, 0, 127, 0};
        }
        strip.assign(64, 0);
        uvs.assign(128, 0.0f);
        for (int i = 0; i < 4; ++i) {
            strip[i] = static_cast<uint8_t>(1 + i);
            uvs[2 * i] = (i & 1) ? 1.0f : 0.0f;
            uvs[2 * i + 1] = (i & 2) ? 1.0f : 0.0f;
        }
        Wire(4, 4);
    }
};

// The normals the object drawer lights with: the mesh being drawn's.
const std::vector<Normal>* s_pNormals = nullptr;

// A gently curved sheet of `grid` x `grid` vertices, `cell` units apart, in strips of rows.
struct SheetMesh : OneGroupMesh {
    explicit SheetMesh(int grid, float cell) {
        const int vertices = grid * grid, stripVertices = (grid - 1) * (2 * grid + 1);
        positions.resize(size_t(vertices) + 8);
        normals.resize(size_t(vertices) + 8);
        for (int y = 0; y < grid; ++y)
            for (int x = 0; x < grid; ++x) {
                const float fx = (x - grid / 2) * cell, fy = (y - grid / 2) * cell;
                positions[size_t(y * grid + x)] = VECTOR3D(fx, fy, -(fx * fx + fy * fy) * 0.004f);
                VECTOR3D n(fx * 0.008f, fy * 0.008f, 1.0f);
                n = n * (127.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
                normals[size_t(y * grid + x)] =
                    Normal{static_cast<signed char>(n.x), static_cast<signed char>(n.y),
                           static_cast<signed char>(n.z), 0};
            }
        const size_t blocks = size_t(stripVertices + 63) / 64;
        strip.assign(64 * blocks, 0);
        uvs.assign(128 * blocks, 0.0f);
        size_t k = 0;
        for (int y = 0; y + 1 < grid; ++y) {
            for (int x = 0; x < grid; ++x)
                for (int r = 0; r < 2; ++r) {
                    strip[k] = static_cast<uint8_t>(1 + (y + r) * grid + x);
                    uvs[2 * k] = static_cast<float>(x) / float(grid - 1);
                    uvs[2 * k + 1] = static_cast<float>(y + r) / float(grid - 1);
                    ++k;
                }
            strip[k++] = 0;  // restart
        }
        Wire(vertices, stripVertices);
        count = vertices;
    }
    int count = 0;
};

class VUMeshFrameTest : public VUFixture {
protected:
    void SetUp() override {
        VUFixture::SetUp();
        g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingVertex; };
        g_VBMeshObjectAccess.vertexNormals = [](const Object*) -> const Normal* {
            return s_pNormals->data();
        };
    }
    // One frame with the quad drawn by the object drawer; returns the frame buffer's pixels.
    std::vector<uint32_t> DrawFrame(QuadMesh& quad, const ActiveLightList& lights, bool clip, bool textured) {
        s_pNormals = &quad.normals;
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        const uint64_t frame = renderer->Image(gs::FRAME_1);
        RenderState state(RS_NOBLEND);
        state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~(RS_FOG | RS_ZCHECK));
        if (!textured) state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~RS_TEXTURE);
        Texture* table[1] = {textured ? checker : nullptr};
        MaterialLookup lookup;
        lookup.ppTextures = table;
        g_DebugSettings.SetState(kFlagTexturing, textured ? 1 : 0);
        SimpleFrame view;  // the mesh's space is the view space
        g_VBMeshRenderer.RenderVBMesh(&quad.mesh, view, &fog, clip, false, lights, quad.positions.data(),
                                      false, textured ? &lookup : nullptr, &object, 4, state, 0);
        renderer->RenderEnd();
        const std::vector<uint32_t> pixels = DrawnFrame(frame);
        return pixels;
    }

    static uint32_t Centre(const std::vector<uint32_t>& p) { return p[224 * 640 + 320]; }

    void MakeChecker() {
        checker = MakeTexture(16, 16);
        unsigned char* pixels = nullptr;
        checker->SoftwareLock(&pixels, 2);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t c = ((x / 4 + y / 4) & 1) ? 0x80FFFFFFu : 0x80400000u;
                std::memcpy(pixels + 4 * (y * 16 + x), &c, 4);
            }
        checker->SoftwareUnlock();
    }

    // The quad unlit, with one texture and neither fog nor depth test, into the open frame.
    void DrawUnlit(QuadMesh& quad, Texture* t) {
        RenderState state(RS_NOBLEND);
        state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~(RS_FOG | RS_ZCHECK));
        Texture* table[1] = {t};
        MaterialLookup lookup;
        lookup.ppTextures = table;
        const ActiveLightList none{};
        SimpleFrame view;
        g_VBMeshRenderer.RenderVBMesh(&quad.mesh, view, &fog, false, false, none, quad.positions.data(),
                                      false, &lookup, &object, 4, state, 0);
    }

    Texture* MakeSolid(uint32_t colour) {
        Texture* t = MakeTexture(16, 16);
        unsigned char* pixels = nullptr;
        t->SoftwareLock(&pixels, 2);
        for (int i = 0; i < 16 * 16; ++i) std::memcpy(pixels + 4 * i, &colour, 4);
        t->SoftwareUnlock();
        return t;
    }

    FogParams fog = Fog(100000.0f, 200000.0f);
    Object object;
    Texture* checker = nullptr;
};

TEST_F(VUMeshFrameTest, ALitTexturedMeshAppearsWithItsHashClippedOrNot) {
    MakeChecker();
    QuadMesh quad(-1000.0f);
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 0, 1), 0.5f, 0.5f, 0.5f)});
    const uint64_t kicksBefore = sdk::vu1::GetStats().kicks;
    const std::vector<uint32_t> plain = DrawFrame(quad, lights, false, true);
    EXPECT_GT(sdk::vu1::GetStats().kicks, kicksBefore);
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
    const std::vector<uint32_t> clipped = DrawFrame(quad, lights, true, true);
    EXPECT_EQ(sdk::gs::HashPicture(plain), sdk::gs::HashPicture(clipped));

    // The quad covers the centre and leaves the corners cleared.
    EXPECT_NE(Centre(plain) & 0xFFFFFF, 0u);
    EXPECT_EQ(plain[10 * 640 + 10] & 0xFFFFFF, 0u);
    int covered = 0;
    for (uint32_t p : plain) covered += (p & 0xFFFFFF) != 0;
    EXPECT_GT(covered, 10000);

    const std::string path = std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/vu/lit_textured_quad.hash";
    const uint64_t hash = sdk::gs::HashPicture(plain);
    {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        RecordProperty("frame_hash", hex);  // reported with --gtest_output, to compare runs
    }
    if (std::getenv("TALVO_UPDATE_GOLDEN")) std::ofstream(path) << std::hex << hash << "\n";
    std::ifstream in(path);
    uint64_t expected = 0;
    in >> std::hex >> expected;
    EXPECT_EQ(hash, expected) << std::hex << hash;
}

// The world pass empties texture memory between the layers and the objects. The meshes drawn
// before stay in the vector-unit chain until the frame is sent, so without sending them first the
// second mesh's upload overwrites the texture the first one still reads.
TEST_F(VUMeshFrameTest, TexturesClearedInsideAFrameStayForTheMeshesDrawnBefore) {
    // View-space x grows to the screen's left: the first quad lands right of the centre.
    QuadMesh first(-1000.0f, -450.0f, -50.0f), second(-1000.0f, 50.0f, 450.0f);
    Texture* red = MakeSolid(0x800000FFu);
    Texture* green = MakeSolid(0x8000FF00u);
    s_pNormals = &first.normals;
    g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingNone; };
    g_DebugSettings.SetState(kFlagTexturing, 1);
    renderer->EnableEraseBackground(true);
    renderer->RenderBegin();
    const uint64_t frame = renderer->Image(gs::FRAME_1);
    DrawUnlit(first, red);
    const uint32_t redPlace = red->GetGSLocation(0);
    renderer->ClearTextureCache();
    DrawUnlit(second, green);
    EXPECT_EQ(green->GetGSLocation(0), redPlace) << "the emptied memory is used again";
    renderer->RenderEnd();
    const std::vector<uint32_t> pixels = DrawnFrame(frame);
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
    // Sampled inside each quad; the unlit path draws white times the texel.
    const uint32_t a = pixels[224 * 640 + 400] & 0xFFFFFF, b = pixels[224 * 640 + 240] & 0xFFFFFF;
    EXPECT_GT(a & 0xFF, 0x80u) << std::hex << a;
    EXPECT_LT((a >> 8) & 0xFF, 0x20u) << std::hex << a;
    EXPECT_GT((b >> 8) & 0xFF, 0x80u) << std::hex << b;
    EXPECT_LT(b & 0xFF, 0x20u) << std::hex << b;

    // In a frame that still sends whole, clearing with nothing drawn yet sends nothing early.
    renderer->RenderBegin();
    EXPECT_FALSE(renderer->SendPendingDraws());
    renderer->RenderEnd();
}

// A mesh that sets no texture of its own (a material without one, or no materials at all) draws
// in its vertex colours even with texturing on: the GS still holds the texture of the mesh before.
TEST_F(VUMeshFrameTest, AMeshWithoutATextureIsNotTexturedWithTheOneBefore) {
    QuadMesh first(-1000.0f, -450.0f, -50.0f), second(-1000.0f, 50.0f, 450.0f);
    Texture* red = MakeSolid(0x800000FFu);
    g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingNone; };
    g_DebugSettings.SetState(kFlagTexturing, 1);
    Texture* none[1] = {nullptr};
    MaterialLookup untextured;
    untextured.ppTextures = none;
    const struct {
        const char* name;
        const MaterialLookup* materials;
    } cases[] = {{"a material without a texture", &untextured}, {"no materials", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_pNormals = &first.normals;
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        const uint64_t frame = renderer->Image(gs::FRAME_1);
        DrawUnlit(first, red);
        RenderState state(RS_NOBLEND);
        state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~(RS_FOG | RS_ZCHECK));
        ASSERT_TRUE(state.Has(RS_TEXTURE));
        const ActiveLightList lights{};
        SimpleFrame view;
        g_VBMeshRenderer.RenderVBMesh(&second.mesh, view, &fog, false, false, lights, second.positions.data(),
                                      false, c.materials, &object, 4, state, 0);
        renderer->RenderEnd();
        const std::vector<uint32_t> pixels = DrawnFrame(frame);
        EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
        const uint32_t textured = pixels[224 * 640 + 400] & 0xFFFFFF,
                       plain = pixels[224 * 640 + 240] & 0xFFFFFF;
        EXPECT_GT(textured & 0xFF, 0x80u) << std::hex << textured;
        EXPECT_LT((textured >> 8) & 0xFF, 0x20u) << std::hex << textured;
        // Unlit and untextured: the uniform white as the microcode scales it for modulation.
        EXPECT_EQ(plain, 0x7F7F7Fu) << std::hex << plain;
    }
}

// Draws sent early inside a frame go to the buffer the frame draws into, which the display may
// still show: the frame before is flipped to only at a blank after it ends. The early send waits
// for that flip, so the shown picture never turns into the new frame half drawn.
TEST_F(VUMeshFrameTest, DrawsSentInsideAFrameWaitUntilItsBufferIsNoLongerShown) {
    QuadMesh left(-1000.0f, 50.0f, 450.0f), right(-1000.0f, -450.0f, -50.0f);
    Texture* red = MakeSolid(0x800000FFu);
    s_pNormals = &left.normals;
    g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingNone; };
    g_DebugSettings.SetState(kFlagTexturing, 1);
    renderer->EnableEraseBackground(true);
    auto frame = [&](QuadMesh& quad) {
        renderer->RenderBegin();
        DrawUnlit(quad, red);
        renderer->RenderEnd();
        display.UpdateFrame();
    };
    for (int i = 0; i < 2; ++i) {  // the very first frame is never shown
        frame(left);
        ShowFinishedFrame();
    }
    const uint64_t shown = sdk::gs::HashPicture(sdk::gs::ReadDisplay());
    // The next frame ends and waits for its flip; the one after draws into the shown buffer.
    frame(left);
    ASSERT_NE(g_pdi->GetFlipState(), 1);
    sdk::gs::StartVblankClock();
    renderer->RenderBegin();
    DrawUnlit(right, red);
    renderer->ClearTextureCache();
    sdk::gs::Sync();
    EXPECT_EQ(sdk::gs::HashPicture(sdk::gs::ReadDisplay()), shown);
    renderer->RenderEnd();
    sdk::gs::StopVblankClock();
    display.UpdateFrame();
    ShowFinishedFrame();
    EXPECT_NE(sdk::gs::HashPicture(sdk::gs::ReadDisplay()), shown) << "the last frame is shown";
}

// What the program draws last is on top, whichever path draws it: text, overlays and sprites
// through the GIF chain after meshes cover them, and meshes after them cover them in turn.
TEST_F(VUMeshFrameTest, TheScreenShowsTheOrderThingsWereDrawnInOnEitherPath) {
    QuadMesh quad(-1000.0f);
    s_pNormals = &quad.normals;
    g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingNone; };
    g_DebugSettings.SetState(kFlagTexturing, 1);
    // Opaque colours on both paths: a mesh takes its texel, a sprite its own colour.
    Texture* meshRed = MakeSolid(0x800000FFu);
    Texture* meshBlue = MakeSolid(0x80FF0000u);
    struct Draw {
        char path;  // 'm' a mesh, 'g' a GIF-path sprite
        uint32_t rgb;
    };
    const Draw red{'m', 0x0000FF}, blue{'m', 0xFF0000}, green{'g', 0x00FF00}, white{'g', 0xFFFFFF};
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        bool looped;
    };
    const Case cases[] = {
        {"sprite over a mesh", {red, green}, false},
        {"mesh over a sprite", {green, red}, false},
        {"mesh, sprite, mesh", {red, green, blue}, false},
        {"sprite, mesh, sprite", {green, red, white}, false},
        {"two switches each way", {red, green, blue, white}, false},
        {"sprite over a mesh, looped", {red, green}, true},
        {"mesh over a sprite, looped", {green, red}, true},
    };
    renderer->EnableEraseBackground(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_DebugSettings.SetState(kFlagLooped, c.looped ? 1 : 0);
        renderer->RenderBegin();
        const uint64_t frame = renderer->Image(gs::FRAME_1);
        for (const Draw& d : c.draws) {
            if (d.path == 'm') {
                DrawUnlit(quad, d.rgb == red.rgb ? meshRed : meshBlue);
            } else {
                PackedColor colour;
                colour.Set(d.rgb & 0xFF, (d.rgb >> 8) & 0xFF, d.rgb >> 16, 255);
                renderer->ClearBuffer(RECT{300, 200, 340, 248}, true, &colour);
            }
        }
        const int cuts = renderer->NumChainCuts();
        renderer->RenderEnd();
        const std::vector<uint32_t> pixels = DrawnFrame(frame);
        // A sprite's colour is stored halved (the GS's 128 is full), a mesh's texel drawn as is.
        const Draw& last = c.draws.back();
        const uint32_t want = last.path == 'g' ? (last.rgb >> 1) & 0x7F7F7F : last.rgb;
        const uint32_t got = Centre(pixels) & 0xFFFFFF;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(static_cast<int>((got >> (8 * ch)) & 0xFF),
                        static_cast<int>((want >> (8 * ch)) & 0xFF), 2)
                << std::hex << got << " wanted " << want;
        if (!c.looped) {
            // A cut only where a sprite follows a mesh.
            int switches = 0;
            for (size_t i = 1; i < c.draws.size(); ++i)
                switches += c.draws[i - 1].path == 'm' && c.draws[i].path == 'g';
            EXPECT_EQ(cuts, switches);
        }
    }
    g_DebugSettings.SetState(kFlagLooped, 0);
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
}

TEST_F(VUMeshFrameTest, EachLightKindLightsAsTheFormulasSay) {
    QuadMesh quad(-1000.0f);
    const float ambient = 0.25f;
    const double a = static_cast<double>(static_cast<int>(255.0f * ambient) / 2);  // the ambient byte
    // Every corner sees the light the same way: the light lies on the axis through the centre.
    const double vx = 200, vz = 500, d2 = 2 * vx * vx + vz * vz, d = std::sqrt(d2);
    ActiveLightEntry point = Light(2, VECTOR3D(0, 0, -500), 1.0f, 0.5f, 0.25f);
    point.fA = 1000.0f;
    ActiveLightEntry spot = Light(4, VECTOR3D(0, 0, -500), 1.0f, 0.5f, 0.25f);
    spot.vSpotDirection = VECTOR3D(0, 0, -1);
    spot.fB = 1e-6f;  // 1 / Lp^2
    spot.fC = 2.0f;   // Ls
    spot.fD = 1.0f;   // (1/R)^2
    const double pointK = std::min(2.0, 0.05 * 1000.0 * 1000.0 / d2) * (vz / d);
    const double spotK = (vz / d) * (1.0 - vz * vz * 1e-6) * (1.0 - 2 * vx * vx / (vz * vz));
    struct Case {
        const char* name;
        ActiveLightEntry light;
        double k;  // the light's factor on the surface
    };
    const Case cases[] = {
        {"directional, towards the light in front", Light(1, VECTOR3D(0, 0, 1), 1.0f, 0.5f, 0.25f), 1.0},
        {"directional, from behind", Light(1, VECTOR3D(0, 0, -1), 1.0f, 0.5f, 0.25f), 0.0},
        {"point", point, pointK},
        {"spot", spot, spotK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> pixels = DrawFrame(quad, Lights({c.light}, ambient), false, false);
        const uint32_t p = Centre(pixels);
        const double colour[3] = {1.0, 0.5, 0.25};
        for (int ch = 0; ch < 3; ++ch) {
            const double expected = std::min(255.0, a + 128.0 * colour[ch] * c.k);
            EXPECT_NEAR(static_cast<double>((p >> (8 * ch)) & 0xFF), expected, 1.5) << ch;
        }
    }
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
}

// Frames of many small lit triangles, textured and not, clipped and not, with depth: the GS on its
// own thread, decoding the packets and handing the triangles to scanline bands, draws each frame
// bit for bit as the console thread alone does.
TEST_F(VUMeshFrameTest, ManyMeshesOverManyFramesDrawOnTheGsThreadsAsOnOne) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    const int frames = 2;
#else
    const int frames = 8;
#endif
    constexpr int kAcross = 10, kDown = 6;  // 60 meshes of 392 triangles a frame
    SheetMesh sheet(15, 4.0f);
    s_pNormals = &sheet.normals;
    MakeChecker();
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0.3f, -0.3f, -0.9f), 0.6f, 0.6f, 0.6f),
                                           Light(2, VECTOR3D(0.0f, 0.0f, 200.0f), 0.6f, 0.5f, 0.4f)},
                                          0.2f);
    Texture* table[1] = {checker};
    MaterialLookup lookup;
    lookup.ppTextures = table;
    auto run = [&] {
        std::vector<uint64_t> hashes;
        for (int f = 0; f < frames; ++f) {
            renderer->EnableEraseBackground(true);
            renderer->RenderBegin();
            const uint64_t frame = renderer->Image(gs::FRAME_1);
            for (int i = 0; i < kAcross * kDown; ++i) {
                const bool textured = i % 3 != 0;
                g_DebugSettings.SetState(kFlagTexturing, textured ? 1 : 0);
                RenderState state(RS_NOBLEND);
                state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~RS_FOG);
                if (!textured) state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~RS_TEXTURE);
                SimpleFrame view;  // meshes overlap their neighbours and move a little each frame
                view.SetPosition(VECTOR3D((i % kAcross - kAcross / 2 + 0.5f) * 50.0f + 3.0f * float(f),
                                          (i / kAcross - kDown / 2 + 0.5f) * 50.0f - 2.0f * float(f),
                                          -900.0f - 10.0f * float(i % 7)));
                g_VBMeshRenderer.RenderVBMesh(&sheet.mesh, view, &fog, i % 4 == 0, false, lights,
                                              sheet.positions.data(), false, textured ? &lookup : nullptr,
                                              &object, sheet.count, state, 0);
            }
            renderer->RenderEnd();
            hashes.push_back(sdk::gs::HashPicture(DrawnFrame(frame)));
        }
        return hashes;
    };
    const std::vector<uint64_t> one = run();
    sdk::gs::SetThreaded(true);
    sdk::gs::SetRasterThreads(4);
    const std::vector<uint64_t> banded = run();
    sdk::gs::SetRasterThreads(1);
    sdk::gs::SetThreaded(false);
    EXPECT_EQ(banded, one);
    EXPECT_NE(one.front(), one.back());  // the frames are not all the same picture
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
}

}  // namespace vumeshframetest_cpp
}  // namespace
