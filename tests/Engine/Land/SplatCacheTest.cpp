// The splat cache's end-of-frame freeing: least recently drawn layers give up their chunks while
// the total is over the budget, and a layer drawn in this frame's world pass keeps them even after
// the pass has moved the counter on for its prefetch. And the answers of the warm-up's prefetch of
// a visibility set.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/RenderState.h"
#include "tests/Engine/Land/LandTestSupport.h"

namespace {
namespace splatcachetest_cpp {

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

// The budget's edge cases, one frame each from three layers of 1,000 bytes drawn in the order
// 0, 1, 2 (2 the most recent): which layers keep their chunks after the frame's freeing.
TEST_F(SplatCacheTest, TheBudgetFreesFromTheLeastRecentlyDrawnEnd) {
    struct Case {
        const char* what;
        int budget;
        std::vector<int> drawnThisFrame;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {"under the budget nothing goes, however old", 3001, {}, {true, true, true}},
        {"at the budget the oldest goes", 3000, {}, {false, true, true}},
        {"a budget of 0 frees up to the first drawn this frame", 0, {1}, {false, true, true}},
        {"a budget of 0 with nothing drawn frees everything", 0, {}, {false, false, false}},
        {"the oldest drawn this frame: nothing goes above the budget", 0, {0}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& l : layers) l->FreeSplats();
        ASSERT_EQ(LandSplatChunk::s_totalSplatMemoryUse, 0);
        for (auto& l : layers) Give(l.get(), 1000);
        LandSplatChunk::sm_iMaxSplatMemoryUse = c.budget;
        // A layer drawn this frame that is the oldest stays where it is in the ring.
        g_GameState.IncrementRenderCounter();
        for (int i : c.drawnThisFrame)
            layers[i]->m_uSplatFrame = static_cast<uint32_t>(g_GameState.GetRenderCounter());
        GeometryList none;
        RenderState state;
        land.RenderLayers(none, state);
        g_GameState.IncrementRenderCounter();
        Layer::FreeOldSplatsLRU();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(layers[i]->GetSplats() != nullptr, c.kept[i]) << i;
    }
}

TEST_F(SplatCacheTest, TheBaseTexturesShareIsTwoBytesATexel) {
    Layer l;
    EXPECT_EQ(l.GetSplatBaseTextureMemoryUse(), 0) << "no base texture";
    l.SetupSplatsFromTalvoEx(0x00100009, RECT{0, 0, 63, 31}, 64);
    EXPECT_EQ(l.GetSplatBaseTextureMemoryUse(), 64 * 32 * 2);
}

// ---- the visibility set's prefetch ----------------------------------------------------------

class PrefetchProbe : public landtest::BoxObject {
public:
    int Prefetch(unsigned int) override {
        ++asked;
        return answer;
    }
    int asked = 0, answer = 3;
};

// Everything loaded answers 3; an object still loading, or a water layer in the set (it never
// builds splats), answers 2; hidden objects, objects without a model and objects beyond their cull
// distance are not asked; an empty set answers 3.
using VisSetPrefetch = landtest::LandTest;

TEST_F(VisSetPrefetch, EverythingLoadedAnswersThreeAndAnythingPendingTwo) {
    using landtest::Flat;
    using landtest::json;
    ASSERT_EQ(
        landtest::Load(land, json{{"layers", {Flat(1, 0, 0, 4, 4, 0), Flat(2, 4, 0, 4, 4, -100, "water")}}}),
        0);
    Layer* floor = land.GetLayer(0);
    Layer* water = land.GetLayer(1);
    ASSERT_EQ(water->Type(), eLayerWater);
    auto set = [&](std::vector<uint16_t> layers) {
        while (floor->GetVisibilitySet().Count() > 0) floor->GetVisibilitySet().RemoveLast();
        for (uint16_t k : layers) floor->GetVisibilitySet().Add(k);
    };
    camera.position = VECTOR3D(4000, 100, 4000);
    PrefetchProbe shown, hidden, bare, distant;
    for (PrefetchProbe* p : {&shown, &hidden, &bare, &distant}) {
        p->half = VECTOR3D(50, 50, 50);
        p->SetModelID(p == &bare ? 0 : 0x00120001);
        p->Show(p != &hidden);
        p->SetCullDistance(0, p == &distant ? 1000.0f : 100000.0f);
        p->SetPosition(p == &distant ? VECTOR3D(7000, 100, 7000) : VECTOR3D(4000, 100, 4000));
        land.AssociateObjectToLayers(p, -1);
        ASSERT_TRUE(floor->HasObject(p));
    }
    set({0});
    EXPECT_EQ(land.PrefetchVisSet(floor), 3);
    EXPECT_EQ(shown.asked, 1);
    EXPECT_EQ(hidden.asked + bare.asked + distant.asked, 0);
    EXPECT_EQ(land.PrebuildVisSetSplats(floor), 3);
    shown.answer = 2;
    EXPECT_EQ(land.PrefetchVisSet(floor), 2) << "an object still loading";
    shown.answer = 3;
    set({0, 1});
    EXPECT_EQ(land.PrefetchVisSet(floor), 2) << "a water layer";
    EXPECT_EQ(land.PrebuildVisSetSplats(floor), 2);
    set({});
    EXPECT_EQ(land.PrefetchVisSet(floor), 3);
    EXPECT_EQ(land.PrebuildVisSetSplats(floor), 3);
    EXPECT_EQ(land.m_pMaterialLookup, nullptr) << "the lookup is taken down";
    for (PrefetchProbe* p : {&shown, &hidden, &bare, &distant}) land.DisassociateObjectFromLayers(p);
    camera.Reset();
}

// New heights reach every splat chunk of the layer, each over its own rectangle of vertices.
TEST(SplatHeights, EveryChunkTakesTheLayersNewHeights) {
    Landscape land;
    ASSERT_EQ(land.AddLayer(4, 4, VECTOR3D(0, 0, 0)), 0);
    Layer* l = land.GetLayer(0);
    l->UpdateVertexHeights();  // no splats: nothing to tell
    const RECT rects[] = {{0, 0, 2, 2}, {2, 1, 4, 4}};
    l->m_pSplats = new LayerSplatArray;
    for (const RECT& r : rects) {
        auto* chunk = new LandSplatChunk;
        chunk->m_rcElems = r;
        chunk->AllocateVBMesh((r.right - r.left + 1) * (r.bottom - r.top + 1), 1, false);
        l->m_pSplats->m_daChunks.Add(chunk);
    }
    l->m_pSplats->m_nChunks = 2;
    l->m_linkActiveSplats.owner = l;
    l->m_linkActiveSplats.InsertAfter(Layer::s_linkAllActiveSplats.prev);
    for (int z = 0; z <= 4; ++z)
        for (int x = 0; x <= 4; ++x) l->SetVertHeight(x, z, static_cast<float>(100 * x + 1000 * z));
    l->UpdateVertexHeights();
    for (int c = 0; c < 2; ++c) {
        const LandSplatChunk* chunk = l->GetSplats()->m_daChunks[c];
        const RECT& r = rects[c];
        int k = 0;
        for (int z = r.top; z <= r.bottom; ++z)
            for (int x = r.left; x <= r.right; ++x, ++k)
                EXPECT_FLOAT_EQ(l->DecodeHeight(chunk->m_pHeights[k]), static_cast<float>(100 * x + 1000 * z))
                    << c << " " << x << " " << z;
    }
    l->FreeSplats();
}

}  // namespace splatcachetest_cpp
}  // namespace
