// Held translucent drawing: objects grouped by overlapping view boxes and drawn farthest first,
// polygons sorted by key with the 500 cap, particle-object entries, the comparison's order, the
// texture references held polygons keep, and the screen-warp list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/GifStream.h"
#include "Engine/Render/HeldAlpha.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"

namespace {
namespace heldalphatest_cpp {

class RecordingDrawer : public HeldObjectDrawer {
public:
    struct Drawn {
        Object* object;
        bool sortInObject;
        bool holding;
    };
    AlignedBoundingBox GetBox(Object* o) override { return boxes.at(o); }
    bool HasParticleSystem(Object* o) override { return particles.count(o) != 0; }
    void Render(Object* o, bool, const RenderState&) override {
        drawn.push_back({o, g_pRender->ShouldAlphaSortInObject(), g_pRender->ShouldHoldAlphas()});
    }
    void RenderParticles(Object* o) override { particleDraws.push_back(o); }
    void RenderSpecial(Object* o, const RenderState&) override { special.push_back(o); }

    std::map<Object*, AlignedBoundingBox> boxes;
    std::set<Object*> particles;
    std::vector<Drawn> drawn;
    std::vector<Object*> particleDraws;
    std::vector<Object*> special;
};

class HeldAlphaTest : public testing::Test {
protected:
    void SetUp() override {
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
        display.SetRenderWindow(0, 0, 640, 448);
        g_pDisplay = &display;
        renderer = new RendererPS2();
        g_pRender = renderer;
        renderer->UpdateWorldViewSF();
        SetHeldObjectDrawer(&drawer);
        HWPolygon_ResetAlphaSort();
    }
    void TearDown() override {
        HWPolygon_ResetAlphaSort();
        renderer->FreeAlphaArrays();
        SetHeldObjectDrawer(nullptr);
        delete renderer;
        g_pRender = nullptr;
        g_pDisplay = nullptr;
    }

    // An object whose world box spans x, y in [x0, x0 + w] and distances near..far in front.
    Object* Make(float x0, float w, float nearD, float farD) {
        objects.push_back(std::make_unique<Object>());
        Object* o = objects.back().get();
        drawer.boxes[o] = AlignedBoundingBox(VECTOR3D(x0, x0, -farD), VECTOR3D(x0 + w, x0 + w, -nearD));
        return o;
    }
    std::vector<Object*> DrawnObjects() const {
        std::vector<Object*> out;
        for (const auto& d : drawer.drawn) out.push_back(d.object);
        return out;
    }
    // A polygon of three vertices whose key is 3q and whose red byte names it.
    bool HoldPolygon(float q, unsigned char name, Texture* t = nullptr, int count = 3) {
        Vertex_DST2Ex v[16] = {};
        Vertex_DST2Ex* p[16];
        for (int i = 0; i < 16; ++i) {
            v[i].q = q;
            v[i].x = 2048.0f + static_cast<float>(i);
            v[i].y = 2048.0f + static_cast<float>(i * i);
            v[i].color = PackedColor(name | 0x40000000u);
            p[i] = &v[i];
        }
        return renderer->HoldAlphaPolygon(p, count, t);
    }
    // Red bytes of the fans drawn since the chain's start, in order.
    std::vector<int> DrawnFans() {
        renderer->SendPacket(false);
        std::vector<int> out;
        for (const GifPacket& p : DecodeGif(WrittenChainData(renderer->CurrentChain())))
            if (p.pre && (p.prim & 7) == ePS2PrimTriangleFan)
                out.push_back(static_cast<int>(p.data[1].lo & 0xFF));
        return out;
    }

    Display display;
    RendererPS2* renderer = nullptr;
    RecordingDrawer drawer;
    std::vector<std::unique_ptr<Object>> objects;
};

TEST_F(HeldAlphaTest, SeparateObjectsAreGroupsOfOneDrawnFarthestFirst) {
    Object* mid = Make(0, 10, 200, 300);
    Object* farthest = Make(100, 10, 400, 500);
    Object* nearest = Make(200, 10, 50, 60);
    for (Object* o : {mid, farthest, nearest}) renderer->HoldAlphaObject(o);
    EXPECT_EQ(HeldAlphaObjectCount(0), 3);
    renderer->RenderHeldAlphaObjects(false);
    EXPECT_EQ(DrawnObjects(), (std::vector<Object*>{farthest, mid, nearest}));
    for (const auto& d : drawer.drawn) {
        EXPECT_TRUE(d.sortInObject);
        EXPECT_TRUE(d.holding);  // their translucent polygons are held while they draw
    }
    EXPECT_EQ(HeldAlphaObjectCount(0), 0);
}

TEST_F(HeldAlphaTest, TouchingBoxesFormOneGroupAndEqualDistancesGoNewestFirst) {
    Object* nearer = Make(0, 10, 100, 200);
    Object* farther = Make(10, 10, 200, 300);  // touches at x = y = 10, z = 200
    renderer->HoldAlphaObject(nearer);
    renderer->HoldAlphaObject(farther);
    renderer->RenderHeldAlphaObjects(false);
    ASSERT_EQ(DrawnObjects(), (std::vector<Object*>{farther, nearer}));
    EXPECT_FALSE(drawer.drawn[0].sortInObject);

    drawer.drawn.clear();
    Object* older = Make(0, 10, 100, 300);
    Object* newer = Make(500, 10, 100, 300);
    renderer->HoldAlphaObject(older);
    renderer->HoldAlphaObject(newer);
    renderer->RenderHeldAlphaObjects(false);
    EXPECT_EQ(DrawnObjects(), (std::vector<Object*>{newer, older}));
}

TEST_F(HeldAlphaTest, WhollyTranslucentObjectsDrawOnceAmongThePolygons) {
    Object* ghost = Make(0, 10, 100, 300);
    ghost->SetIsAllAlpha(true);
    Object* smoke = Make(100, 10, 100, 300);
    drawer.particles.insert(smoke);
    renderer->HoldAlphaObject(ghost);
    renderer->HoldAlphaObject(smoke);
    renderer->RenderHeldAlphaObjects(false);
    EXPECT_EQ(DrawnObjects(), (std::vector<Object*>{smoke}));  // the ghost waits for the polygons
    ASSERT_EQ(HeldAlphaPolygonCount(0), 2);
    EXPECT_FLOAT_EQ(HeldAlphaPolygon(0, 0).key, 3.0f / 200.0f);  // mid-distance
    EXPECT_EQ(HeldAlphaPolygon(0, 0).count, 0);

    drawer.drawn.clear();
    renderer->RenderHeldAlphaPolygons(false);
    EXPECT_EQ(DrawnObjects(), (std::vector<Object*>{ghost}));
    EXPECT_EQ(drawer.particleDraws, (std::vector<Object*>{smoke}));
    EXPECT_FALSE(renderer->ShouldHoldAlphas());
    EXPECT_EQ(HeldAlphaPolygonCount(0), 0);
}

TEST_F(HeldAlphaTest, PolygonsDrawFarthestFirstWithTheCapOf500) {
    ASSERT_TRUE(HoldPolygon(0.002f, 2));
    ASSERT_TRUE(HoldPolygon(0.001f, 1));
    ASSERT_TRUE(HoldPolygon(0.003f, 3));
    renderer->RenderHeldAlphaPolygons(false);
    EXPECT_EQ(DrawnFans(), (std::vector<int>{1, 2, 3}));

    for (int i = 0; i < 500; ++i) ASSERT_TRUE(HoldPolygon(0.001f, 9)) << i;
    EXPECT_FALSE(HoldPolygon(0.001f, 9));  // the 501st is dropped
    Object* particle = Make(0, 1, 1, 2);
    renderer->HoldParticleObject(particle, 100.0f);  // still accepted
    EXPECT_EQ(HeldAlphaPolygonCount(0), 501);
    // Counts the drawing cannot take are refused.
    HWPolygon_ResetAlphaSort();
    EXPECT_FALSE(HoldPolygon(0.001f, 1, nullptr, 2));
    EXPECT_FALSE(HoldPolygon(0.001f, 1, nullptr, 17));
    EXPECT_TRUE(HoldPolygon(0.001f, 1, nullptr, 16));
}

TEST_F(HeldAlphaTest, TheSortComparisonIsAStrictWeakOrder) {
    // Keys with ties, infinities and NaN; the comparison must be irreflexive, antisymmetric and
    // transitive over them, or qsort may read outside the array.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float keys[] = {0.5f, 0.5f, 1.0f, -inf, inf, nan, 0.0f, nan, 2.0f, 0.5f};
    for (float k : keys) {
        Vertex_DST2Ex v[3] = {};
        Vertex_DST2Ex* p[3] = {&v[0], &v[1], &v[2]};
        v[0].q = k;
        renderer->HoldAlphaPolygon(p, 3, nullptr);
    }
    const int n = HeldAlphaPolygonCount(0);
    AlphaPolygonDepthSort_Polys = HeldAlphaPolygonRecords(0);
    for (int a = 0; a < n; ++a) {
        EXPECT_EQ(AlphaPolygonDepthSort(&a, &a), 0) << a;
        for (int b = 0; b < n; ++b) {
            EXPECT_EQ(AlphaPolygonDepthSort(&a, &b), -AlphaPolygonDepthSort(&b, &a)) << a << " " << b;
            for (int c = 0; c < n; ++c) {
                if (AlphaPolygonDepthSort(&a, &b) <= 0 && AlphaPolygonDepthSort(&b, &c) <= 0) {
                    EXPECT_LE(AlphaPolygonDepthSort(&a, &c), 0) << a << " " << b << " " << c;
                }
            }
        }
    }
}

TEST_F(HeldAlphaTest, ResettingReturnsTheTextureReferencesOfTheAcrossWaterSet) {
    auto* t = new Texture(0);
    t->AddReference();  // the test's own
    const int refs = t->GetReferenceCount();
    renderer->SetHoldInAcrossWater(true);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(HoldPolygon(0.01f, 1, t));
    renderer->SetHoldInAcrossWater(false);
    ASSERT_TRUE(HoldPolygon(0.01f, 1, t));
    EXPECT_EQ(t->GetReferenceCount(), refs + 11);
    EXPECT_EQ(HeldAlphaPolygonCount(1), 10);

    renderer->RenderHeldAlphaPolygons(false);  // set 0 draws and gives its reference back
    EXPECT_EQ(t->GetReferenceCount(), refs + 10);
    renderer->RenderBegin();  // the frame's start empties both sets
    renderer->RenderEnd();
    EXPECT_EQ(HeldAlphaPolygonCount(1), 0);
    EXPECT_EQ(t->GetReferenceCount(), refs);
    delete t;
}

TEST_F(HeldAlphaTest, WarpObjectsAreDroppedWhenScreenWarpIsOff) {
    g_DebugSettings.SetState(49, 0);
    Object* warp = Make(0, 1, 1, 2);
    renderer->HoldWarpObject(warp);
    renderer->HoldWarpObject(warp);
    EXPECT_EQ(HeldWarpObjectCount(), 2);
    renderer->RenderHeldWarpObjects();
    EXPECT_TRUE(drawer.special.empty());
    EXPECT_EQ(HeldWarpObjectCount(), 0);
}

TEST_F(HeldAlphaTest, ManyFramesOfManyHeldThingsStayOrderedAndReuseTheirRecords) {
    std::srand(7);
    std::vector<Object*> pool;
    for (int i = 0; i < 2000; ++i) {
        const float nearD = 50.0f + static_cast<float>(std::rand() % 5000);
        pool.push_back(Make(static_cast<float>(std::rand() % 20000),
                            5.0f + static_cast<float>(std::rand() % 50), nearD,
                            nearD + 1.0f + static_cast<float>(std::rand() % 200)));
    }
    for (int frame = 0; frame < 20; ++frame) {
        drawer.drawn.clear();
        renderer->RenderBegin();
        for (Object* o : pool) renderer->HoldAlphaObject(o);
        renderer->RenderHeldAlphaObjects(false);
        ASSERT_EQ(drawer.drawn.size(), pool.size());
        // Groups of one come out in far-distance order.
        float lastFar = std::numeric_limits<float>::infinity();
        for (const auto& d : drawer.drawn) {
            const float farD = -drawer.boxes[d.object].min.z;
            if (d.sortInObject) {
                EXPECT_LE(farD, lastFar + 1e-3f);
                lastFar = farD;
            }
        }
        for (int i = 0; i < 600; ++i)
            HoldPolygon(0.0001f + static_cast<float>(std::rand() % 1000) * 1e-5f, 5);
        EXPECT_EQ(HeldAlphaPolygonCount(0), 500);
        renderer->RenderHeldAlphaPolygons(false);
        renderer->RenderEnd();
    }
}

}  // namespace heldalphatest_cpp
}  // namespace
