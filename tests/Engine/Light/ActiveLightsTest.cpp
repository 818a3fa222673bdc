#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Light/TransformedLight.h"
#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/Frame.h"

namespace {
namespace activelightstest_cpp {

Frame At(const VECTOR3D& p) {
    Frame f;
    f.SetPosition(p);
    return f;
}

// A receiver at the origin of radius 100 and the lights it may choose from.
class ActiveLights : public ::testing::Test {
protected:
    void SetUp() override {
        global.m_vDirection = VECTOR3D(0, 1, 0);
        global.m_vColor = VECTOR3D(0.5f, 0.4f, 0.3f);
        global.m_vAmbient = VECTOR3D(0.1f, 0.2f, 0.3f);
        list.Shrink();
        std::memset(cache, 0xAB, sizeof cache);
        approximate = g_DebugSettings.GetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS);
        g_DebugSettings.SetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS, 0);
    }
    void TearDown() override {
        g_DebugSettings.SetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS, approximate);
        visible.Clear();
    }
    PointLightSource* Point(const VECTOR3D& p, float radius, bool dynamic = false) {
        auto l = dynamic ? std::unique_ptr<PointLightSource>(new DynamicPointLightSource(At(p)))
                         : std::make_unique<PointLightSource>(At(p));
        l->SetRadius(radius);
        l->SetColor(0.5f, 0.5f, 0.5f);
        visible.Add(l.get());
        owned.push_back(std::move(l));
        return static_cast<PointLightSource*>(owned.back().get());
    }
    void Build(bool dynamicOnly = false, bool asDirectional = false, const Frame* frame = nullptr,
               bool rechoose = true, BoundingSphere s = BoundingSphere(VECTOR3D(0, 0, 0), 100)) {
        const AlignedBoundingBox box(s.center - VECTOR3D(s.radius, s.radius, s.radius),
                                     s.center + VECTOR3D(s.radius, s.radius, s.radius));
        TransformedLight::BuildActiveLights(list, global, visible, dynamicOnly, asDirectional, s, box, frame,
                                            rechoose, cache);
    }

    GlobalLighting global;
    VisibleLights visible;
    std::vector<std::unique_ptr<LightSource>> owned;
    ActiveLightList list{};
    unsigned char cache[8];
    int approximate = 0;
};

TEST_F(ActiveLights, GlobalLightAndAmbientInReceiverAxes) {
    Build();
    ASSERT_EQ(list.iCount, 1);
    EXPECT_EQ(list.aLights[0].iType, 1);
    EXPECT_EQ(list.aLights[0].vVector, VECTOR3D(0, 1, 0));
    EXPECT_FLOAT_EQ(list.afAmbient[1], 0.2f);
    EXPECT_FLOAT_EQ(list.aLights[0].afColor[0], 0.5f);

    // A frame turned a quarter about z and scaled by 3: the direction in its unit axes.
    Frame f(VECTOR3D(0, 3, 0), VECTOR3D(-3, 0, 0), VECTOR3D(0, 0, 3));
    list.Shrink();
    Build(false, false, &f);
    EXPECT_NEAR(list.aLights[0].vVector.x, 1.0f, 1e-6f);
    EXPECT_NEAR(list.aLights[0].vVector.y, 0.0f, 1e-6f);

    // Dynamic only: no directional entry, ambient untouched.
    list.Shrink();
    list.afAmbient[0] = 9.0f;
    Build(true);
    EXPECT_EQ(list.iCount, 0);
    EXPECT_EQ(list.afAmbient[0], 9.0f);
}

TEST_F(ActiveLights, NearestFirstEqualDistancesInListOrderAtMostEight) {
    PointLightSource* far = Point(VECTOR3D(300, 0, 0), 1000);
    PointLightSource* a = Point(VECTOR3D(0, 200, 0), 1000);
    PointLightSource* b = Point(VECTOR3D(0, -200, 0), 1000);  // same distance as a, later in the list
    Point(VECTOR3D(5000, 0, 0), 1000);                        // does not reach the receiver
    for (int i = 0; i < 8; ++i) Point(VECTOR3D(400.0f + 10.0f * static_cast<float>(i), 0, 0), 1000);
    Build();
    ASSERT_EQ(list.iCount, 8);
    EXPECT_EQ(list.aLights[1].vWorldPosition, a->GetPosition());
    EXPECT_EQ(list.aLights[2].vWorldPosition, b->GetPosition());
    EXPECT_EQ(list.aLights[3].vWorldPosition, far->GetPosition());
    EXPECT_EQ(list.aLights[1].iType, eLightPoint);
    EXPECT_FLOAT_EQ(list.aLights[1].fA, 1000.0f);
    EXPECT_FLOAT_EQ(list.aLights[1].fB, 1e-6f);
    const unsigned char want[8] = {1, 2, 0, 4, 5, 6, 7, 255};
    EXPECT_EQ(std::memcmp(cache, want, 8), 0);

    // Reusing the choice reads the cache and writes the same indices again.
    list.Shrink();
    Build(false, false, nullptr, false);
    EXPECT_EQ(list.iCount, 8);
    EXPECT_EQ(list.aLights[1].vWorldPosition, a->GetPosition());
    EXPECT_EQ(std::memcmp(cache, want, 8), 0);

    // A cache of nothing: only the global light.
    list.Shrink();
    std::memset(cache, 255, 8);
    Build(false, false, nullptr, false);
    EXPECT_EQ(list.iCount, 1);

    // Without emptying, a second call appends; at eight the global light replaces the last entry.
    list.Shrink();
    Build();
    Build();
    EXPECT_EQ(list.iCount, 8);
    EXPECT_EQ(list.aLights[7].iType, 1);
}

TEST_F(ActiveLights, ApproximatedPointLightsAndWeakDrops) {
    g_DebugSettings.SetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS, 1);
    // dist 400 (dist^2 > 8 x 100^2): directional with a = 1 - 400^2 / 1000^2 = 0.84.
    Point(VECTOR3D(400, 0, 0), 1000);
    // dist 390, radius 400: a = 0.049, too weak: dropped, and it uses up no entry.
    Point(VECTOR3D(0, 0, 390), 400);
    // Radius 300 does not reach the centre at 350: dropped as a directional light.
    Point(VECTOR3D(0, 350, 0), 300);
    for (int i = 0; i < 7; ++i) Point(VECTOR3D(0, 0, -500.0f - static_cast<float>(i)), 5000);
    Build();
    ASSERT_EQ(list.iCount, 8);
    // The two nearer lights were dropped: the 400 light is the first after the global one.
    const ActiveLightEntry& d = list.aLights[1];
    EXPECT_EQ(d.vWorldPosition, VECTOR3D(400, 0, 0));
    EXPECT_EQ(d.iType, 1);
    EXPECT_NEAR(d.vVector.x, 1.0f, 1e-6f);
    EXPECT_NEAR(d.afColor[0], 0.5f * 0.84f, 1e-6f);

    // Without approximation the short light stays a point light.
    g_DebugSettings.SetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS, 0);
    list.Shrink();
    Build();
    EXPECT_EQ(list.aLights[1].iType, eLightPoint);
    EXPECT_EQ(list.aLights[1].vWorldPosition, VECTOR3D(0, 350, 0));
}

TEST_F(ActiveLights, DynamicOnlyAndInstancedReceivers) {
    Point(VECTOR3D(200, 0, 0), 1000);
    PointLightSource* dyn = Point(VECTOR3D(300, 0, 0), 1000, true);
    Build(true);
    ASSERT_EQ(list.iCount, 1);
    EXPECT_EQ(list.aLights[0].vWorldPosition, dyn->GetPosition());
    EXPECT_EQ(list.aLights[0].iType, eLightDynamicPoint);

    // Instanced: every point light directional; a spot light is left out, not half filled.
    auto spot = std::make_unique<SpotLightSource>(At(VECTOR3D(0, 300, 0)), 1000, 100, 400);
    visible.Add(spot.get());
    list.Shrink();
    Build(false, true);
    ASSERT_EQ(list.iCount, 3);
    for (int i = 0; i < list.iCount; ++i) EXPECT_EQ(list.aLights[i].iType, 1);
}

TEST_F(ActiveLights, SpotTermsInScaledReceiverSpace) {
    Frame shine;  // third axis +y: shines down
    shine.SetAxis(1, VECTOR3D(0, 0, 1));
    shine.SetAxis(2, VECTOR3D(0, 1, 0));
    shine.SetPosition(VECTOR3D(0, 400, 0));
    auto spot = std::make_unique<SpotLightSource>(shine, 1000, 100, 300);
    visible.Add(spot.get());
    Frame f;
    f.Scale(2.0f);
    f.SetPosition(VECTOR3D(10, 0, 0));
    Build(false, false, &f, true, BoundingSphere(VECTOR3D(10, 0, 0), 200));
    ASSERT_EQ(list.iCount, 2);
    const ActiveLightEntry& e = list.aLights[1];
    EXPECT_EQ(e.iType, eLightSpot);
    EXPECT_NEAR(e.vVector.y, (400.0f + 500.0f) / 2.0f, 1e-3f);  // apex, model units
    EXPECT_NEAR(e.vVector.x, -5.0f, 1e-4f);
    EXPECT_NEAR(e.vSpotDirection.y, -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(e.fC, 250.0f);
    EXPECT_NEAR(e.fB, 4.0f / (1500.0f * 1500.0f), 1e-12f);
    EXPECT_NEAR(e.fA, 1500.0f * 1500.0f / 4.0f, 1.0f);
    EXPECT_FLOAT_EQ(e.fD, 25.0f);
}

}  // namespace activelightstest_cpp
}  // namespace
