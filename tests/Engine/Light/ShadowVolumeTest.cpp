// Thirty crates walking circles over the ground and a platform with holes for a thousand frames,
// drawn through the world pass and the GS: the map pool holds no more maps than shadows, every
// crate in view near enough has a shadow with a map, and frames at fixed points hold their
// pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Light/ShadowTestSupport.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/GoldenTestSupport.h"

namespace {
namespace shadowvolumetest_cpp {

using namespace shadowtest;

constexpr int kCasters = 30;

TEST_F(ShadowWorld, ThirtyCastersOverHolesKeepThePoolAndTheirShadowsForAThousandFrames) {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
    const int frames = 100;  // drawn frames are slow under a sanitizer
#else
    const int frames = 1000;
#endif
    ASSERT_NO_FATAL_FAILURE(BuildLand(nlohmann::json::array({{1, 1, 3, 3}, {5, 2, 6, 6}}), 55.0));
    std::vector<Walker> walkers = AddWalkers(kCasters);
    // Shadows out to the whole view.
    g_GameState.SetShadowDepth(200, 400, 24, 150);
    Look(VECTOR3D(16 * E, 12000.0f, 28 * E), VECTOR3D(16 * E, 0.0f, 14 * E));
    Model* model = walkers[0].o->GetModel(eIsNotAsync);
    const float height = std::max(model->GetBoundingBox().edge[1].y, 100.0f);
    model->Release(0);
    const int golden[] = {0, 400, 999};
    int checkedInView = 0;
    for (int f = 0; f < frames; ++f) {
        MoveWalkers(walkers, f);
        DrawFrame();
        ASSERT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
        if (frames == 1000 && std::find(std::begin(golden), std::end(golden), f) != std::end(golden))
            ExpectGoldenPicture(DrawnFrame(frame), "shadows", "walkers-" + std::to_string(f));
        ASSERT_LE(MapsInUse(), g_Shadows.NumShadows()) << "frame " << f;
        ASSERT_LE(g_ShadowHeap.RecordCount(), 32) << "frame " << f;
        if (f == 0) continue;
        for (Walker& w : walkers) {
            const BoundingSphere& s = w.o->GetWorldSpaceBSphere();
            if (display.GetWorldSpaceFrustum().SphereIsOutside(s)) continue;
            // Added only near enough (the object pass's rule), by a margin for this frame's move.
            if ((camera.position - s.center).Mag2() > rMinShadowDist * height * 0.8f) continue;
            ++checkedInView;
            Shadow* shadow = g_Shadows.FindShadow(w.o);
            ASSERT_NE(shadow, nullptr) << "frame " << f;
            ASSERT_NE(shadow->map, nullptr);
            ASSERT_GT(shadow->map->refCount, 0);
            ASSERT_TRUE(w.o->DoesHaveShadow());
        }
    }
    EXPECT_GT(checkedInView, (frames - 1) * kCasters / 2) << "most crates are in view";
}

}  // namespace shadowvolumetest_cpp
}  // namespace
