// Water layers: their bands of chunks and strips, the shared wave field and its tiling, and the
// layers the level loader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "Engine/Core/GameState.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Land/LandTestSupport.h"
#include "Engine/Texture/TextureDataBase.h"

namespace landtest {
namespace {
namespace watertest_cpp {

class WaterTest : public LandTest {
protected:
    void SetUp() override {
        LandTest::SetUp();
        Layer::s_rWaterTime = 0.0f;
    }
    void TearDown() override {
        for (int i = 0; i < land.NumLayers(); ++i) land.GetLayer(i)->FreeSplats();
        Layer::FreeWaterHeightField();
        Layer::s_rWaterTime = 0.0f;
        LandTest::TearDown();
    }
    // One water layer of w x h elements (and nothing else).
    Layer* Water(int w, int h, const json& holes = json::array()) {
        json layer = Flat(1, 0, 0, w, h, -200.0f, "water");
        if (!holes.empty()) layer["holes"] = holes;
        EXPECT_EQ(Load(land, json{{"layers", {layer}}}), 0);
        return land.NumLayers() == 1 ? land.GetLayer(0) : nullptr;
    }
    // The field with the wave clock at `t` before the frame's step.
    static void Step(Layer* l, const ProcWaterTx& water, float t) {
        Layer::s_rWaterTime = t;
        l->GetHeightsAndNormals(&water);
    }
    static ProcWaterTx Calm() {
        ProcWaterTx w(1);
        w.m_fXAxisAmplitude = 0.0f;
        w.m_fZAxisAmplitude = 0.0f;
        return w;
    }
};

// The element quads a chunk's strips draw, as (x, z) of the layer.
std::set<std::pair<int, int>> QuadsOf(const LandSplatChunk* c, int W) {
    std::set<std::pair<int, int>> quads;
    const PolygonRenderGroup& g = c->pRenderGroups[0];
    const int first = c->pVertexBuffers[0].first;
    std::vector<int> strip;
    auto flush = [&]() {
        // Entries alternate top and bottom vertex; each pair after the first closes a quad.
        for (size_t k = 2; k + 1 < strip.size(); k += 2) {
            const int top = strip[k - 2] - 1 + first;
            EXPECT_EQ(strip[k - 1] - strip[k - 2], W);
            EXPECT_EQ(strip[k] - strip[k - 2], 1);
            quads.insert({top % W, top / W});
        }
        strip.clear();
    };
    for (int i = 0; i < g.iNumStripVerts; ++i) {
        if (g.pStripIndices[i] == 0) {
            flush();
            continue;
        }
        // A strip never crosses a 64-byte block.
        if (!strip.empty()) {
            EXPECT_EQ(i / 64, (i - 1) / 64);
        }
        strip.push_back(g.pStripIndices[i]);
    }
    flush();
    return quads;
}

TEST_F(WaterTest, A32By32LayerIsSevenBandsOfFiveRowsOverRangesOfEight) {
    Layer* l = Water(32, 32);
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->BuildWaterChunk());
    ASSERT_TRUE(l->HasSplats());
    const LayerSplatArray& a = *l->GetSplats();
    ASSERT_EQ(a.m_nChunks, 7);
    const int W = 33;
    for (int b = 0; b < 7; ++b) {
        SCOPED_TRACE(b);
        const LandSplatChunk* c = a.m_daChunks[b];
        const int s = 5 * b, e = std::min(s + 5, 32);
        EXPECT_EQ(c->m_rcElems.left, 0);
        EXPECT_EQ(c->m_rcElems.top, s);
        EXPECT_EQ(c->m_rcElems.right, 32);
        EXPECT_EQ(c->m_rcElems.bottom, e);
        const VUVertexBuffer vb = c->pVertexBuffers[0];
        EXPECT_EQ(vb.first % 8, 0);
        EXPECT_EQ(vb.count % 8, 0);
        EXPECT_EQ(c->m_nVerts, vb.count);
        EXPECT_EQ(c->pRenderGroups[0].pVBRefs[0].vuOffset, s * W - vb.first);
        EXPECT_LE(vb.first + vb.count, W * W + 16) << "within the padded arrays";
        EXPECT_GE(vb.first + vb.count, (e + 1) * W) << "the band's last vertex is in its range";
        EXPECT_EQ(c->pRenderGroups[0].iNumTriangles, 2 * 32 * (e - s));
        std::set<std::pair<int, int>> expected;
        for (int z = s; z < e; ++z)
            for (int x = 0; x < 32; ++x) expected.insert({x, z});
        EXPECT_EQ(QuadsOf(c, W), expected);
        EXPECT_FLOAT_EQ(c->m_abbBounds.min.z, static_cast<float>(s) * kLandElemSize);
        EXPECT_FLOAT_EQ(c->m_abbBounds.max.x, 33.0f * kLandElemSize);
    }
    EXPECT_EQ(a.m_daChunks[1]->pVertexBuffers[0].first, 160);
    EXPECT_EQ(a.m_daChunks[1]->pRenderGroups[0].pVBRefs[0].vuOffset, 5);
    ASSERT_NE(a.m_daChunks[0]->m_pColors, nullptr) << "the first chunk holds the layer's colours";
    PackedColor grey;
    grey.Set(127, 127, 127, 255);
    EXPECT_EQ(a.m_daChunks[0]->m_pColors[W * W - 1].GetPacked(), grey.GetPacked()) << "no vertex lighting";
    EXPECT_EQ(a.m_daChunks[1]->m_pColors, nullptr);
}

TEST_F(WaterTest, OnlyElementsWithBothTrianglesGoneAreLeftOut) {
    Layer* l = Water(8, 4);
    ASSERT_NE(l, nullptr);
    l->Elem(1, 0)->m_wFlags = 0x40;         // one triangle gone: a full quad
    l->Elem(2, 0)->m_wFlags = 0x40 | 0x80;  // both gone
    l->Elem(3, 0)->m_wFlags = 0x10 | 0x20;  // untextured
    l->Elem(4, 1)->m_wFlags = 0x1;          // the other diagonal: still a quad
    ASSERT_TRUE(l->BuildWaterChunk());
    const LandSplatChunk* c = l->GetSplats()->m_daChunks[0];
    EXPECT_EQ(c->pRenderGroups[0].iNumTriangles, 2 * (8 * 4 - 2));
    const std::set<std::pair<int, int>> quads = QuadsOf(c, 9);
    EXPECT_EQ(quads.count({1, 0}), 1u);
    EXPECT_EQ(quads.count({2, 0}), 0u);
    EXPECT_EQ(quads.count({3, 0}), 0u);
    EXPECT_EQ(quads.count({4, 1}), 1u);
}

TEST_F(WaterTest, TheWidestLayerIsBuiltAndAWiderOneIsRefusedAtLoad) {
    Layer* l = Water(Layer::kMaxWaterWidth, 3);
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->BuildWaterChunk());
    // Two vertex rows a band: one element row each.
    EXPECT_EQ(l->GetSplats()->m_nChunks, 4);
    for (const LandSplatChunk* c : l->GetSplats()->m_daChunks) EXPECT_LE(c->m_nVerts, 224);

    land.Reset();
    const json wide = json{{"layers", {Flat(1, 0, 0, Layer::kMaxWaterWidth + 1, 3, 0.0f, "water")}}};
    EXPECT_EQ(Load(land, wide), kLandReadBadSize);
    EXPECT_NE(std::string(land.GetReadError().message).find("water layer"), std::string::npos);
    EXPECT_EQ(land.NumLayers(), 0);
    // A floor that wide is fine.
    EXPECT_EQ(Load(land, json{{"layers", {Flat(1, 0, 0, Layer::kMaxWaterWidth + 1, 3, 0.0f)}}}), 0);
}

TEST_F(WaterTest, CalmWaterIsFlatAndTheFieldTilesAndIsSharedOncePerFrame) {
    Layer* l = Water(16, 8);
    ASSERT_NE(l, nullptr);
    const int W = 17, H = 9;
    const ProcWaterTx calm = Calm();
    Step(l, calm, 0.5f);
    ASSERT_NE(Layer::s_lvhHeights, nullptr);
    for (int i = 0; i < W * H; ++i) {
        EXPECT_EQ(Layer::s_lvhHeights[i], 32768u) << i;
        EXPECT_EQ(Layer::s_vNormals[i].y, 1.0f);
    }

    // Waves: the x wave spans the width, the z wave the depth, so that both tile without a seam.
    ProcWaterTx waves(2);
    waves.m_iXAxisNumPeriods = 1;
    waves.m_iZAxisNumPeriods = 1;
    Step(l, waves, 1.25f);
    const float t = Layer::s_rWaterTime;
    const double px = std::fmod(t * 6.283184 / 7.0, 6.283184), pz = std::fmod(t * 6.283184 / 6.0, 6.283184);
    for (int z = 0; z < H; ++z)
        for (int x = 0; x < W; ++x) {
            const double h = 0.05 * 2048 * std::sin(2 * M_PI * z / 8.0 + pz) -
                             0.075 * 2048 * std::cos(2 * M_PI * x / 16.0 + px);
            const double stored = (static_cast<int>(h) + 65536) >> 1;
            // Within the fifth-order sine's error (about 0.025 of an amplitude).
            EXPECT_NEAR(Layer::s_lvhHeights[z * W + x], stored, 5.0) << x << ", " << z;
        }
    for (int x = 0; x < W; ++x) EXPECT_EQ(Layer::s_lvhHeights[(H - 1) * W + x], Layer::s_lvhHeights[x]);
    for (int z = 0; z < H; ++z) {
        EXPECT_EQ(Layer::s_lvhHeights[z * W + W - 1], Layer::s_lvhHeights[z * W]);
        EXPECT_EQ(Layer::s_vNormals[z * W + W - 1].x, Layer::s_vNormals[z * W].x);
    }

    // A paused game keeps the field and the clock.
    const LayerVertexHeight kept = Layer::s_lvhHeights[3];
    g_GameState.Pause(true, false);
    l->GetHeightsAndNormals(&calm);
    g_GameState.Pause(false, false);
    EXPECT_EQ(Layer::s_rWaterTime, t);
    EXPECT_EQ(Layer::s_lvhHeights[3], kept);
}

TEST_F(WaterTest, ABumpWhoseWaveformIsMissingLeavesTheFrameWithoutBumps) {
    Layer* l = Water(8, 8);
    ASSERT_NE(l, nullptr);
    ProcWaterTx water = Calm();
    WaveBump& b = water.m_daBumps[water.m_daBumps.Grow(1)];
    b = WaveBump{0x7FFF0001, 16.0f, 1.0f, 0.7071f, 0.7071f, 0.5f};
    Step(l, water, 0.25f);
    for (int i = 0; i < 81; ++i) {
        EXPECT_EQ(Layer::s_vNormals[i].y, 1.0f);
        EXPECT_EQ(Layer::s_lvhHeights[i], 32768u);
    }
}

TEST_F(WaterTest, TheFieldHasRoomForTheLargestWaterLayerWhicheverComputesFirst) {
    const json layers = {Flat(1, 0, 0, 8, 8, 0.0f, "water"), Flat(2, 10, 0, 20, 10, 0.0f, "water")};
    ASSERT_EQ(Load(land, json{{"layers", layers}}), 0);
    Layer* small = land.GetLayer(land.GetLayerIndexFromId(1));
    Layer* large = land.GetLayer(land.GetLayerIndexFromId(2));
    const ProcWaterTx waves(3);
    small->GetHeightsAndNormals(&waves);
    EXPECT_EQ(Layer::s_iWaterLayerWidth, 9);
    EXPECT_GE(Layer::s_iWaterFieldCapacity, 21 * 11 + 14) << "the larger layer's chunks read past its end";
    ASSERT_TRUE(large->BuildWaterChunk());
    for (const LandSplatChunk* c : large->GetSplats()->m_daChunks) {
        const VUVertexBuffer vb = c->pVertexBuffers[0];
        EXPECT_LE(vb.first + vb.count, Layer::s_iWaterFieldCapacity);
    }
    // The larger layer computes only the common part, within the field.
    large->GetHeightsAndNormals(&waves);
    EXPECT_EQ(Layer::s_iWaterLayerWidth, 9);
}

TEST(WaterMath, CheapModFoldsIntoTheClosedRange) {
    const struct {
        float in, m, out;
    } cases[] = {{-1.0f, 4.0f, 3.0f}, {9.0f, 4.0f, 1.0f}, {4.0f, 4.0f, 4.0f}, {0.0f, 4.0f, 0.0f}};
    for (const auto& c : cases) {
        float x = c.in;
        CheapMod(x, c.m);
        EXPECT_FLOAT_EQ(x, c.out) << c.in;
    }
}

}  // namespace watertest_cpp
}  // namespace
}  // namespace landtest
