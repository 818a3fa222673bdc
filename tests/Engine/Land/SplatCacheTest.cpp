// The splat cache's end-of-frame freeing: least recently drawn layers give up their chunks while
// the total is over the budget, and a layer drawn in this frame's world pass keeps them even after
// the pass has moved the counter on for its prefetch.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Render/RenderState.h"

namespace {

class SplatCacheTest : public testing::Test {
protected:
    void SetUp() override {
        savedBudget = LandSplatChunk::sm_iMaxSplatMemoryUse;
        savedTotal = LandSplatChunk::s_totalSplatMemoryUse;
        LandSplatChunk::s_totalSplatMemoryUse = 0;
        for (int i = 0; i < 3; ++i) {
            layers.emplace_back(new Layer);
            Give(layers.back().get(), 1000);
        }
    }
    void TearDown() override {
        for (auto& l : layers) l->FreeSplats();
        layers.clear();
        LandSplatChunk::sm_iMaxSplatMemoryUse = savedBudget;
        LandSplatChunk::s_totalSplatMemoryUse = savedTotal;
    }
    // One chunk of that many bytes, the layer at the most recently drawn end of the ring.
    static void Give(Layer* l, int bytes) {
        l->m_pSplats = new LayerSplatArray;
        auto* chunk = new LandSplatChunk;
        chunk->m_iMemoryUse = bytes;
        LandSplatChunk::s_totalSplatMemoryUse += bytes;
        l->m_pSplats->m_daChunks.Add(chunk);
        l->m_pSplats->m_nChunks = 1;
        l->m_bSplatsBuilt = 1;
        l->m_linkActiveSplats.owner = l;
        l->m_linkActiveSplats.InsertAfter(Layer::s_linkAllActiveSplats.prev);
    }
    // The world pass of one frame as the cache sees it: the frame's step of the counter, the
    // layer drawing, the given layers drawn, then the prefetch's step.
    void DrawFrame(std::vector<Layer*> drawn) {
        g_GameState.IncrementRenderCounter();
        GeometryList none;
        RenderState state;
        land.RenderLayers(none, state);
        for (Layer* l : drawn) {
            l->m_uSplatFrame = static_cast<uint32_t>(g_GameState.GetRenderCounter());
            l->m_linkActiveSplats.Unlink();
            l->m_linkActiveSplats.InsertAfter(Layer::s_linkAllActiveSplats.prev);
        }
        g_GameState.IncrementRenderCounter();
    }

    int savedBudget = 0, savedTotal = 0;
    Landscape land;
    std::vector<std::unique_ptr<Layer>> layers;
};

TEST_F(SplatCacheTest, LayersDrawnThisFrameKeepTheirChunksPastThePrefetchStep) {
    LandSplatChunk::sm_iMaxSplatMemoryUse = 500;  // far under what the three layers hold
    Layer* a = layers[0].get();
    Layer* b = layers[1].get();
    Layer* c = layers[2].get();
    DrawFrame({a});  // a becomes the most recently drawn; b is the least
    Layer::FreeOldSplatsLRU();
    EXPECT_EQ(b->GetSplats(), nullptr);
    EXPECT_EQ(c->GetSplats(), nullptr);
    ASSERT_NE(a->GetSplats(), nullptr) << "drawn in this frame: kept although over the budget";
    EXPECT_EQ(LandSplatChunk::s_totalSplatMemoryUse, 1000);

    // Not drawn in the next frame: now it goes.
    DrawFrame({});
    Layer::FreeOldSplatsLRU();
    EXPECT_EQ(a->GetSplats(), nullptr);
    EXPECT_EQ(LandSplatChunk::s_totalSplatMemoryUse, 0);
}

TEST_F(SplatCacheTest, FreeingStopsOnceUnderTheBudget) {
    LandSplatChunk::sm_iMaxSplatMemoryUse = 2500;
    DrawFrame({});
    Layer::FreeOldSplatsLRU();
    EXPECT_EQ(layers[0]->GetSplats(), nullptr) << "the least recently drawn goes first";
    EXPECT_NE(layers[1]->GetSplats(), nullptr);
    EXPECT_NE(layers[2]->GetSplats(), nullptr);
    EXPECT_EQ(LandSplatChunk::s_totalSplatMemoryUse, 2000);
}

}  // namespace
