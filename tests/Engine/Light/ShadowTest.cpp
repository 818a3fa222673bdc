// Shadows of crates on the ground and on a platform: the map pool and its sharing, the light
// direction and the image drawn into the map through the GS, the fade by distance, and the land
// coverage through holes and as casters move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Engine/Light/ShadowTestSupport.h"
#include "Engine/Render/CoreRenderer.h"

namespace {
namespace shadowtest_cpp {

using namespace shadowtest;

class ShadowTest : public ShadowWorld {
protected:
    // The shadow's light direction in the object space of a caster turned by `yaw`.
    static VECTOR3D LocalAt(const VECTOR3D& L, float yaw) {
        Frame f;
        f.SetRotation(yaw, VECTOR3D(0.0f, 1.0f, 0.0f));
        return VECTOR3D(L.Dot(f.GetAxis(0)), L.Dot(f.GetAxis(1)), L.Dot(f.GetAxis(2)));
    }
    static float MaxDiff(const VECTOR3D& a, const VECTOR3D& b) {
        return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
    }
    // The yaw at which the local direction has moved `d` in its largest component.
    static float YawFor(const VECTOR3D& L, float d) {
        float lo = 0.0f, hi = 1.0f;
        for (int k = 0; k < 60; ++k) {
            const float mid = (lo + hi) / 2;
            (MaxDiff(LocalAt(L, mid), LocalAt(L, 0.0f)) < d ? lo : hi) = mid;
        }
        return lo;
    }
    Shadow* ShadowOf(const Object* o) { return g_Shadows.FindShadow(o); }
    // The camera above and to the south of a point, looking at it, near enough for a crate's shadow
    // to be at full strength.
    void Overlook(float x, float z, float y = 0.0f) {
        Look(VECTOR3D(x, y + 4800.0f, z + 6400.0f), VECTOR3D(x, y, z));
    }
};

TEST_F(ShadowTest, MapsUpTo256AreMadeLargerOnesAndIneligibleCastersAreRefused) {
    ASSERT_NO_FATAL_FAILURE(BuildLand());
    Object* a = AddCrate(6 * E, 300.0f, 6 * E);
    Object* b = AddCrate(9 * E, 300.0f, 6 * E, 1.0f);
    EXPECT_EQ(g_Shadows.AddShadow(b, 257, 0x380), 0);
    EXPECT_EQ(g_Shadows.NumShadows(), 0);
    EXPECT_FALSE(b->DoesHaveShadow());
    const int before = MapsInUse();
    ASSERT_EQ(g_Shadows.AddShadow(a, 256, 0x380), 1);
    Shadow* s = ShadowOf(a);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->map, nullptr);
    EXPECT_EQ(s->map->texture->Width(), 256);
    EXPECT_EQ(s->map->refCount, 1);
    EXPECT_EQ(MapsInUse(), before + 1);
    EXPECT_TRUE(a->DoesHaveShadow());
    EXPECT_EQ(s->flags, 0x380u | Shadow::kRecomputeShadow | Shadow::kRecomputeShadowmap);
    EXPECT_NEAR(s->lightDirection.Mag(), 1.0f, 1e-5f);

    g_Settings.graphics.iShadowSetting = 0;
    EXPECT_EQ(g_Shadows.AddShadow(b, 128, 0x380), 0) << "shadows off";
    g_Settings.graphics.iShadowSetting = 3;
    b->Show(false);
    EXPECT_EQ(g_Shadows.AddShadow(b, 128, 0x380), 0) << "not visible";
    b->Show(true);
    g_Settings.graphics.iShadowSetting = 4;
    g_Shadows.UpdateShadows();
    EXPECT_EQ(g_Shadows.NumShadows(), 0) << "a setting past 3 admits no caster";
    EXPECT_FALSE(a->DoesHaveShadow());
    EXPECT_EQ(MapsInUse(), before);
}

TEST_F(ShadowTest, CastersShareAMapWithinTheToleranceAndTheLastSharerReturnsIt) {
    ASSERT_NO_FATAL_FAILURE(BuildLand());
    Object* a = AddCrate(6 * E, 300.0f, 6 * E);
    ASSERT_EQ(g_Shadows.AddShadow(a, 128, 0x380), 1);
    ShadowMap* first = ShadowOf(a)->map;
    const VECTOR3D L = ShadowOf(a)->lightDirection;
    const float near = YawFor(L, 0.04f), far = YawFor(L, 0.06f);

    Object* b = AddCrate(9 * E, 300.0f, 6 * E, near);
    ASSERT_EQ(g_Shadows.AddShadow(b, 128, 0x380), 1);
    EXPECT_EQ(ShadowOf(b)->map, first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(MaxDiff(ShadowOf(b)->localLightDirection, first->lightDirection), 0.0f);

    Object* c = AddCrate(6 * E, 300.0f, 9 * E, far);
    ASSERT_EQ(g_Shadows.AddShadow(c, 128, 0x380), 1);
    ShadowMap* second = ShadowOf(c)->map;
    EXPECT_NE(second, first);
    EXPECT_EQ(g_Shadows.Bucket(kCrate), second) << "a new map goes to the head of its chain";
    EXPECT_EQ(second->next, first);

    // Close to the first map only: the chain's first map of the model alone is compared.
    Object* d = AddCrate(9 * E, 300.0f, 9 * E, -near);
    ASSERT_EQ(g_Shadows.AddShadow(d, 128, 0x380), 1);
    EXPECT_NE(ShadowOf(d)->map, first);
    EXPECT_NE(ShadowOf(d)->map, second);

    const DataUnitID texture = first->texture->GetID();
    const int maps = MapsInUse();
    ASSERT_EQ(g_Shadows.DeleteShadow(a), 1);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_TRUE(g_Texturedb.DoesExist(texture));
    EXPECT_EQ(MapsInUse(), maps);
    ASSERT_EQ(g_Shadows.DeleteShadow(b), 1);
    EXPECT_EQ(MapsInUse(), maps - 1);
    EXPECT_FALSE(g_Texturedb.DoesExist(texture)) << "the last sharer releases the image";
    EXPECT_EQ(g_Shadows.DeleteShadow(b), 0);
}

TEST_F(ShadowTest, ASharerWhoseLightTurnsAwayTakesAMapOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(BuildLand());
    Object* a = AddCrate(6 * E, 300.0f, 6 * E);
    Object* b = AddCrate(8 * E, 300.0f, 6 * E);
    ASSERT_EQ(g_Shadows.AddShadow(a, 128, 0x380), 1);
    ASSERT_EQ(g_Shadows.AddShadow(b, 128, 0x380), 1);
    ASSERT_EQ(ShadowOf(a)->map, ShadowOf(b)->map);
    Overlook(7 * E, 6 * E);
    DrawFrame();
    ASSERT_GT(ShadowOf(b)->land.Count(), 0);
    ShadowMap* shared = ShadowOf(a)->map;
    const VECTOR3D drawnFor = shared->lightDirection;

    Frame turned = b->GetFrame();
    turned.SetRotation(1.2f, VECTOR3D(0.0f, 1.0f, 0.0f));
    b->SetFrame(turned);
    b->Moved();
    g_Shadows.UpdateShadows();
    EXPECT_NE(ShadowOf(b)->map, shared);
    EXPECT_EQ(ShadowOf(a)->map, shared);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(MaxDiff(shared->lightDirection, drawnFor), 0.0f) << "the other's image stays as drawn";
    EXPECT_TRUE(ShadowOf(b)->ShouldRecomputeShadowmap());
    EXPECT_FALSE(ShadowOf(a)->ShouldRecomputeShadowmap());
}

TEST_F(ShadowTest, ALowSunIsRaisedAndDeletingALightTakesAllItsShadows) {
    ASSERT_NO_FATAL_FAILURE(BuildLand(nlohmann::json::array(), 5.0));
    std::vector<Object*> crates;
    for (int i = 0; i < 4; ++i) {
        crates.push_back(AddCrate((4.0f + 3 * i) * E, 300.0f, 6 * E, 0.3f * static_cast<float>(i)));
        ASSERT_EQ(g_Shadows.AddShadow(crates.back(), 128, 0x380), 1);
    }
    for (Object* o : crates) {
        const VECTOR3D& L = ShadowOf(o)->lightDirection;
        EXPECT_NEAR(L.Mag(), 1.0f, 1e-5f);
        EXPECT_GE(L.y, 0.57f) << "never lower than about 35 degrees";
    }
    // The last two records cast by one light.
    auto* lamp = reinterpret_cast<LightSource*>(&crates);
    g_Shadows.GetShadow(2)->light = lamp;
    g_Shadows.GetShadow(3)->light = lamp;
    g_Shadows.DeleteShadowByLight(lamp);
    EXPECT_EQ(g_Shadows.NumShadows(), 2);
    for (int i = 0; i < g_Shadows.NumShadows(); ++i) EXPECT_NE(g_Shadows.GetShadow(i)->light, lamp);
}

TEST_F(ShadowTest, TheImageIsTheCastersSilhouetteInsideTheMapsBorder) {
    ASSERT_NO_FATAL_FAILURE(BuildLand(nlohmann::json::array(), 90.0));
    Object* a = AddCrate(6 * E, 300.0f, 6 * E, 0.4f);
    Overlook(6 * E, 6 * E);
    DrawFrame();
    Shadow* s = ShadowOf(a);
    ASSERT_NE(s, nullptr) << "the world pass adds the shadow of a crate in view";
    DrawFrame();
    // The mesh drawn into the map swapped contexts: both draw into the frame buffer again.
    EXPECT_EQ(renderer->Image(gs::FRAME_1), frame);
    EXPECT_EQ(renderer->Image(gs::FRAME_2), frame);
    const std::vector<uint32_t> pixels = MapPixels(s->map);
    const int w = s->map->texture->Width();
    int covered = 0, border = 0;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            const bool on = (pixels[size_t(y * w + x)] >> 24) != 0;
            covered += on;
            if (on && (x < 1 || y < 1 || x >= w - 1 || y >= w - 1)) ++border;
        }
    EXPECT_EQ(border, 0) << "drawing keeps a texel from the target's edge";
    EXPECT_NE(pixels[size_t(w / 2 * w + w / 2)] >> 24, 0u) << "the caster covers the light axis";
    EXPECT_GT(covered, w * w / 8);
    EXPECT_EQ(s->map->minU, -s->map->maxU) << "the extents are symmetric about the caster";
    EXPECT_EQ(s->map->minV, -s->map->maxV);
    EXPECT_GT(s->map->maxU, 0.0f);
}

// A map drawn again every frame puts its model on the frame's rendered resources each time; once
// those frames are done the model's references are back where they were (a reference kept per
// drawing runs the 16-bit count over within minutes of play).
TEST_F(ShadowTest, MapsDrawnFrameAfterFrameGiveTheirModelsReferencesBack) {
    ASSERT_NO_FATAL_FAILURE(BuildLand(nlohmann::json::array(), 90.0));
    Object* a = AddCrate(6 * E, 300.0f, 6 * E, 0.4f);
    Overlook(6 * E, 6 * E);
    DrawFrame();
    ASSERT_NE(ShadowOf(a), nullptr);
    Model* m = a->GetModel(eIsNotAsync);
    ASSERT_NE(m, nullptr);
    g_RenderedResources.ReleaseAllResources();
    const int before = m->GetReferenceCount();
    for (int f = 0; f < 40; ++f) {
        ShadowOf(a)->RecomputeShadowmap(true);
        DrawFrame();
    }
    g_RenderedResources.ReleaseAllResources();
    EXPECT_EQ(m->GetReferenceCount(), before);
    m->Release(0);
}

TEST_F(ShadowTest, FadeFollowsTheShadowDistanceAndFarShadowsGo) {
    ASSERT_NO_FATAL_FAILURE(BuildLand());
    Object* a = AddCrate(16 * E, 300.0f, 16 * E);
    Model* m = a->GetModel(eIsNotAsync);
    const float height = std::max(m->GetBoundingBox().edge[1].y, 100.0f);
    m->Release(0);
    const VECTOR3D centre = a->GetWorldSpaceBSphere().center;
    struct Case {
        float D;
        float fade;
        bool kept;
    };
    const Case cases[] = {{rFullShadowDist * 0.5f, 1.0f, true},
                          {(rFullShadowDist + rMinShadowDist) / 2, 0.5f, true},
                          {(rMinShadowDist + rMaxShadowDist) / 2, 0.0f, true},
                          {rMaxShadowDist * 1.05f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.D);
        if (!ShadowOf(a)) {
            ASSERT_EQ(g_Shadows.AddShadow(a, 128, 0x380), 1);
        }
        // The camera behind the crate's centre, looking away from it.
        const float d = std::sqrt(c.D * height);
        Look(centre + VECTOR3D(0.0f, 0.0f, -d), centre + VECTOR3D(0.0f, 0.0f, -2 * d));
        DrawFrame();
        ASSERT_EQ(ShadowOf(a) != nullptr, c.kept);
        if (c.kept) {
            EXPECT_NEAR(ShadowOf(a)->fade, c.fade, 1e-3f);
        }
    }
}

// The fade by distance at an element's corners: the caster level with the ground and its sphere's
// centre two elements to the west of corner 0, so the corners lie 4, 9, 10 and 5 squared level
// units away; the closest point far on the shadow's side, so that only the distance leaves a
// corner out.
TEST_F(ShadowTest, ACornerAtTheFadeDistanceKeepsItsWeightAndOnePastItGoesOutOfRange) {
    ASSERT_NO_FATAL_FAILURE(BuildLand());
    Object* a = AddCrate(6 * E, 300.0f, 6 * E);
    Overlook(6 * E, 6 * E);
    DrawFrame();
    DrawFrame();
    Shadow* s = ShadowOf(a);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->map, nullptr);
    Layer* ground = g_Land.GetLayer(0);
    ASSERT_EQ(ground->GetID(), 1);
    constexpr int x = 6, z = 6;
    VECTOR3D corners[4];
    Landscape::GetActualElementVerts(ground, x, z, corners);
    for (const VECTOR3D& c : corners) ASSERT_EQ(c.y + ground->GetOrigin().y, 0.0f) << "flat ground";
    Frame f = a->GetFrame();
    f.position.y = 0.0f;
    a->SetFrame(f);
    const VECTOR3D O = ground->GetOrigin() - a->GetFrame().position;
    vSphereCenter = corners[0] + O - VECTOR3D(2 * E, 0.0f, 0.0f);
    const VECTOR3D N = vxWorldShadow.Cross(vyWorldShadow);
    vBoundingClosest = corners[0] + O - VECTOR3D(N.x, 0.0f, N.z) * 1e6f;
    float d[4];
    for (int c = 0; c < 4; ++c) {
        const VECTOR3D R = corners[c] + O - vSphereCenter;
        d[c] = VECTOR3D(R.x, R.y, R.z).Mag2() / (E * E);
    }
    ASSERT_EQ((std::vector<float>(d, d + 4)), (std::vector<float>{4.0f, 9.0f, 10.0f, 5.0f}));

    struct Case {
        int fade;
        uint32_t weight[4];
        bool out[4];
    };
    const Case cases[] = {{4, {1, 0, 0, 0}, {false, true, true, false}},
                          {3, {0, 0, 0, 0}, {false, true, true, true}},
                          {9, {1, 1, 0, 1}, {false, false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        g_GameState.SetShadowDepth(15, 30, c.fade, 150);
        EXPECT_EQ(s->CastShadowOnLayerElement(a, ground, x, z, true), 1);
        const Vertex_DST2Ex* v = g_pCoreRenderer->GetTransformedVertices();
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(Shadow::GetProjectedCorner(k).weight, c.weight[k]);
            EXPECT_EQ(Shadow::GetProjectedCorner(k).outOfRange, c.out[k]);
        }
        EXPECT_EQ(v[0].color.a != 0, c.weight[0] != 0) << "a corner of weight 0 is not darkened";
    }
}

TEST_F(ShadowTest, AHoleTriangleLetsTheShadowFallToTheLayerBelow) {
    ASSERT_NO_FATAL_FAILURE(BuildLand(nlohmann::json::array({{5, 5, 7, 7}}), 90.0));
    Layer* platform = g_Land.GetLayer(1);
    // Element (3, 3) of the platform keeps its second triangle only.
    LandElem half{3, 3};
    platform->Elem(half.x, half.z)->m_wFlags =
        static_cast<uint16_t>((platform->Elem(half.x, half.z)->m_wFlags & ~0xF1) | 0x40);
    Object* onHalf = AddCrate((kPlatformX + 3.5f) * E, kPlatformHeight + 300.0f, (kPlatformZ + 3.5f) * E);
    Object* overHole = AddCrate((kPlatformX + 6.0f) * E, kPlatformHeight + 300.0f, (kPlatformZ + 6.0f) * E);
    ASSERT_EQ(g_Land.GetLayer(onHalf->GetLayerIndex()), platform);
    Overlook((kPlatformX + 4.5f) * E, (kPlatformZ + 4.5f) * E, kPlatformHeight);
    DrawFrame();
    DrawFrame();
    auto layers = [&](Object* o) {
        std::vector<int> out;
        if (Shadow* s = ShadowOf(o))
            for (const LayerShadow& r : s->land) out.push_back(static_cast<int>(r.layer->GetID()));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(layers(onHalf), (std::vector<int>{1, 2})) << "the solid triangle and the ground below";
    const std::vector<int> hole = layers(overHole);
    EXPECT_TRUE(std::find(hole.begin(), hole.end(), 1) != hole.end()) << "the ground under the hole";
    // Nothing is recorded on the elements that are holes through and through.
    ASSERT_NE(ShadowOf(overHole), nullptr);
    for (const LayerShadow& r : ShadowOf(overHole)->land) {
        if (r.layer != platform) continue;
        for (const LandElem& e : r.elems) EXPECT_FALSE(IsElemEmpty(platform->Elem(e.x, e.z)));
    }
}

TEST_F(ShadowTest, CoverageFollowsAMovingCaster) {
    ASSERT_NO_FATAL_FAILURE(BuildLand(nlohmann::json::array(), 70.0));
    Object* a = AddCrate(3 * E, 300.0f, 6 * E);
    for (int step = 0; step < 120; ++step) {
        const float x = (3.0f + static_cast<float>(step) * 0.2f) * E;
        MoveCrate(a, VECTOR3D(x, 300.0f, 6 * E));
        Overlook(x, 6 * E);
        DrawFrame();
        Shadow* s = ShadowOf(a);
        ASSERT_NE(s, nullptr) << step;
        if (step == 0) continue;
        // The shadow's centre on the ground, along the light from the caster.
        const VECTOR3D& L = s->lightDirection;
        const VECTOR3D p = a->GetFrame().position;
        const float t = p.y / L.y;
        const int cx = static_cast<int>((p.x - L.x * t) / E), cz = static_cast<int>((p.z - L.z * t) / E);
        bool found = false;
        int far = 0;
        for (const LayerShadow& r : s->land) {
            if (r.layer->GetID() != 1) continue;
            for (const LandElem& e : r.elems) {
                found |= e.x == cx && e.z == cz;
                far = std::max({far, std::abs(e.x - cx), std::abs(e.z - cz)});
            }
        }
        ASSERT_TRUE(found) << "step " << step << ": the element under the shadow's centre";
        ASSERT_LE(far, 3) << "step " << step << ": elements the shadow left are dropped";
    }
}

TEST(ShadowElements, OrderIsByRowThenColumnAndNeverEqual) {
    const LandElem a{3, 1}, b{1, 2}, c{2, 2};
    EXPECT_EQ(Shadow::CompareLandElements(&a, &b), -1);
    EXPECT_EQ(Shadow::CompareLandElements(&b, &a), 1);
    EXPECT_EQ(Shadow::CompareLandElements(&c, &b), 1);
    EXPECT_EQ(Shadow::CompareLandElements(&b, &c), -1);
    EXPECT_EQ(Shadow::CompareLandElements(&b, &b), -1);
}

}  // namespace shadowtest_cpp
}  // namespace
