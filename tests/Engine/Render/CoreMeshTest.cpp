// Whole meshes drawn by the main processor, triangle by triangle: the strips' triangles with their
// texture coordinates, restarts skipped, translucent materials, and the flat debug colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/GifStream.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/VUTestSupport.h"

namespace {
namespace coremeshtest_cpp {

using namespace vutest;

struct Triangle {
    float s[3];
    QWData rgba[3];
};

class CoreMeshTest : public VUFixture {
protected:
    void SetUp() override {
        VUFixture::SetUp();
        g_DebugSettings.SetState(DEBUGFLAG_SHOW_RENDER_GROUPS, 0);
        NewChain();
    }
    void TearDown() override {
        g_DebugSettings.SetState(DEBUGFLAG_SHOW_RENDER_GROUPS, 0);
        core.FreeTransformedVertexArray();
        VUFixture::TearDown();
    }

    // The fans written since the last mark, in order: one a triangle.
    std::vector<Triangle> Triangles() {
        renderer->SendPacket(false);
        // The walk stops at the tag the next packet opens, which a zero after it ends.
        GifChain::QW(renderer->CurrentChain().m_dwCursor) = QWData{0, 0};
        std::vector<Triangle> out;
        size_t seen = 0;
        for (const GifPacket& p : DecodeGif(WrittenChainData(renderer->CurrentChain()))) {
            if (!p.pre || (p.prim & 7) != ePS2PrimTriangleFan || seen++ < mark) continue;
            EXPECT_GE(p.nloop, 3u);  // more where the clipper cut a corner
            Triangle t{};
            for (int v = 0; v < 3 && 4u * v + 1 < p.data.size(); ++v) {
                float s, q;
                std::memcpy(&s, &p.data[4 * v].lo, 4);
                std::memcpy(&q, &p.data[4 * v].hi, 4);
                t.s[v] = q != 0.0f ? s / q : s;
                t.rgba[v] = p.data[4 * v + 1];
            }
            out.push_back(t);
        }
        return out;
    }

    static QWData Rgba(uint32_t rgb) {
        Vertex_DST1 v{};
        v.color.Set((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
        QWData q;
        RendererPS2::FillQW_RGBA(&q, &v);
        return q;
    }

    void Draw(bool clip, const MaterialLookup* materials, RenderState& state, int vertexCount = -1) {
        core.RenderVBMesh(&mesh.mesh, View(), View(), nullptr, clip, mesh.positions.data(),
                          mesh.colours.data(), materials, nullptr,
                          vertexCount < 0 ? mesh.vertexCount : vertexCount, state);
    }

    // Two groups of six vertices; each strip of ten entries holds six triangles, then a break that
    // costs two triangles.
    TestMesh mesh{{{0, {{6, 0}}, 10}, {1, {{6, 6}}, 10}}};
    // An empty chain from the ring's base, which Triangles reads from.
    void NewChain() {
        renderer->CurrentChain().Reset();
        renderer->CurrentChain().StartExtendableChain();
        mark = 0;
    }
    void Mark() {
        mark = 0;
        mark = Triangles().size();
    }

    CoreRenderer core;
    size_t mark = 0;
};

TEST_F(CoreMeshTest, TrianglesFollowTheStripsAndSkipRestarts) {
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip);
        Mark();
        RenderState state(RS_NOBLEND);
        Draw(clip, nullptr, state);
        const std::vector<Triangle> drawn = Triangles();
        ASSERT_EQ(drawn.size(), 12u);
        for (const PolygonRenderGroup& g : mesh.groups) EXPECT_NE(g.pAbsoluteIndices, nullptr);
        // Triangle t of a strip takes the strip's coordinates t, t + 1 and t + 2.
        for (int t = 0; t < 6; ++t)
            for (int c = 0; c < 3; ++c) {
                EXPECT_FLOAT_EQ(drawn[t].s[c], mesh.uvs[0][2 * (t + c)]) << t;
                EXPECT_FLOAT_EQ(drawn[6 + t].s[c], mesh.uvs[1][2 * (t + c)]) << t;
            }
        EXPECT_FALSE(state.Has(RS_ALPHABLEND));
    }
}

// Indices past the caller's vertex count draw nothing rather than read past the array.
TEST_F(CoreMeshTest, AMeshLongerThanItsVertexCountDrawsOnlyWhatItHas) {
    RenderState state(RS_NOBLEND);
    Draw(false, nullptr, state, 6);
    EXPECT_EQ(Triangles().size(), 6u);
    Mark();
    Draw(false, nullptr, state, 0);
    EXPECT_TRUE(Triangles().empty());
}

TEST_F(CoreMeshTest, TranslucentTexelsAskTheCallerToBlend) {
    Texture* opaque = MakeTexture(16, 16);
    Texture* translucent = MakeTexture(16, 16, 0x8);
    Texture* opaqueTable[2] = {opaque, opaque};
    Texture* mixedTable[2] = {opaque, translucent};
    MaterialLookup opaqueLookup, mixedLookup;
    opaqueLookup.ppTextures = opaqueTable;
    mixedLookup.ppTextures = mixedTable;

    RenderState state(RS_NOBLEND);
    Draw(false, &opaqueLookup, state);
    EXPECT_FALSE(state.Has(RS_ALPHABLEND));
    Draw(false, &mixedLookup, state);
    EXPECT_TRUE(state.Has(RS_ALPHABLEND));
    EXPECT_EQ(Triangles().size(), 24u);
}

// One debug colour a strip, moving on at every restart; or one a render group.
TEST_F(CoreMeshTest, DebugColoursByStripOrByGroup) {
    const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&mesh.mesh) >> 4);
    struct Case {
        int flag;
        uint32_t first, second;  // colour table entries of group 0 and group 1
    };
    const Case cases[] = {{0, base, base + 2}, {1, base, base + 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flag);
        g_DebugSettings.SetState(DEBUGFLAG_SHOW_RENDER_GROUPS, k.flag);
        Mark();
        core.RenderVBMeshStrips(&mesh.mesh, View(), nullptr, false, mesh.positions.data(), nullptr, nullptr,
                                mesh.vertexCount);
        const std::vector<Triangle> drawn = Triangles();
        ASSERT_EQ(drawn.size(), 12u);
        const QWData a = Rgba(color[k.first & 31]), b = Rgba(color[k.second & 31]);
        for (size_t t = 0; t < drawn.size(); ++t)
            for (const QWData& c : drawn[t].rgba) {
                const QWData& want = t < 6 ? a : b;
                EXPECT_EQ(c.lo, want.lo) << t;
                EXPECT_EQ(c.hi, want.hi) << t;
            }
    }
}

// A mesh of a thousand triangles a frame over many frames reuses one vertex array.
TEST_F(CoreMeshTest, AThousandTrianglesAFrame) {
    std::vector<GroupSpec> layout;
    for (int g = 0; g < 8; ++g) layout.push_back(GroupSpec{g & 1, {{30, 30 * g}}, 220});
    TestMesh big{layout};
    RenderState state(RS_NOBLEND);
    size_t first[2] = {0, 0};  // unclipped and clipped frames
    for (int frame = 0; frame < 30; ++frame) {
        NewChain();  // each frame's own
        core.RenderVBMesh(&big.mesh, View(), View(), nullptr, (frame & 1) != 0, big.positions.data(),
                          big.colours.data(), nullptr, nullptr, big.vertexCount, state);
        const size_t drawn = Triangles().size();
        if (frame < 2) first[frame] = drawn;
        EXPECT_EQ(drawn, first[frame & 1]) << frame;
        EXPECT_EQ(core.GetCount(), big.vertexCount);
    }
    EXPECT_GT(first[0], 1000u);
    EXPECT_GT(first[1], 0u);  // the clipper drops what lies wholly outside
    EXPECT_LT(first[1], first[0]);
}

}  // namespace coremeshtest_cpp
}  // namespace
