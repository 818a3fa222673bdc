// The follow-tracking camera over the demo level's terrain (hills, the basin, the ramp up to the
// platform, the cave roof and the pond): a hero walks a loop of the level for thousands of frames
// while the stick orbits and zooms now and then, and the camera must never end up inside the
// ground, must keep 512 units of cushion from the surfaces above and below it where it can, and
// may lose sight of the hero only briefly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "Engine/Land/LandFiles.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Camera/GameCameraTestSupport.h"
#include "Include/RsrcFileRead.h"
#include "Include/RsrcFileWrite.h"
#include "Include/RsrcTestFile.h"
#include "support/DemoLandscape.h"

template class RsrcFileBase<MemFile>;
template int Landscape::ReadLayersFrom<MemFile>(RsrcFileBase<MemFile>*);

namespace cameratest {
namespace {
namespace gamecamerademotest_cpp {

constexpr float kElem = 2048.0f;

class DemoCameraTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        testsupport::LoadDemoLandscape("camera-demo");
        ASSERT_EQ(g_Land.NumLayers(), 4);
    }

    // The floor the hero stands on: the highest walkable surface it can step up to.
    float Ground(float x, float z, float from, int* layer) {
        const float probe = from + 700.0f;
        *layer = g_Land.LayerBelow(-1, x, probe, z, kLayerGround);
        if (*layer == -1) return from;
        return g_Land.ActualHeightAndNormal(*layer, x, probe, z, nullptr, 0, 0);
    }
    // The floor under the camera, or -1 when it is under every floor (inside the ground).
    int FloorUnder(const VECTOR3D& p, float* height) {
        const int layer = g_Land.LayerBelow(-1, p.x, p.y, p.z, kLayerGround);
        if (layer != -1) *height = g_Land.ActualHeightAndNormal(layer, p.x, p.y, p.z, nullptr, 0, 0);
        return layer;
    }
};

TEST_F(DemoCameraTest, ALoopOfTheLevelNeverPutsTheCameraInsideTheGround) {
    // A loop over hills and basin, up the ramp onto the platform, under the cave roof and back,
    // in elements.
    const std::vector<VECTOR3D> loop = {{4, 0, 4},  {28, 0, 4},  {28, 0, 14}, {9, 0, 14},
                                        {9, 0, 23}, {22, 0, 23}, {22, 0, 21}, {9, 0, 22},
                                        {5, 0, 22}, {3, 0, 14},  {4, 0, 4}};
    int layer = -1;
    VECTOR3D at(loop[0].x * kElem, 0, loop[0].z * kElem);
    at.y = Ground(at.x, at.z, 8000.0f, &layer);
    ASSERT_NE(layer, -1);
    MakeHero(at);
    MakeCamera(at + VECTOR3D(0, 3000, 4000));
    ASSERT_EQ(RunFrame(), 0);

    constexpr float kSpeed = 1500.0f;  // units a second
    constexpr float kDt = 0.033f;
    int frames = 0, blocked = 0, longestBlocked = 0, run = 0, underCushion = 0, onPlatform = 0, underRoof = 0;
    float lowestClearance = 1e30f, nearest = 1e30f, farthest = 0.0f;
    double sumDistance = 0.0;
    for (size_t leg = 1; leg < loop.size(); ++leg) {
        const VECTOR3D target(loop[leg].x * kElem, 0, loop[leg].z * kElem);
        for (;;) {
            VECTOR3D step(target.x - at.x, 0, target.z - at.z);
            const float left = step.Normalize();
            if (left < 1.0f) break;
            const float move = std::fmin(left, kSpeed * kDt);
            at.x += step.x * move;
            at.z += step.z * move;
            at.y = Ground(at.x, at.z, at.y, &layer);
            // The hero faces where it walks; its back is its +z axis.
            g_Land.PreMove(heroObject);
            ::Frame& f = heroObject->GetFrameDirty();
            f.FaceDirection(step, true, 2, 1, true, false, false);
            f.position = at;
            heroObject->Moved();
            g_Land.PostMove(heroObject);
            hero->trackedHeight = at.y;
            if (layer == 1) ++onPlatform;
            // The stick now and then: orbit for a second, zoom in and back out.
            const int phase = (frames / 30) % 12;
            input.axes[{GameCamera::kCmdOrbitNegative, GameCamera::kCmdOrbitPositive}] =
                phase == 3 ? 1.0f : (phase == 7 ? -0.6f : 0.0f);
            input.axes[{GameCamera::kCmdZoomNegative, GameCamera::kCmdZoomPositive}] =
                phase == 9 ? 0.5f : (phase == 10 ? -0.5f : 0.0f);
            ASSERT_EQ(RunFrame(), 0);
            ++frames;

            const VECTOR3D cam = CameraAt();
            ASSERT_TRUE(std::isfinite(cam.x) && std::isfinite(cam.y) && std::isfinite(cam.z)) << frames;
            float floor = 0.0f;
            ASSERT_NE(FloorUnder(cam, &floor), -1) << "frame " << frames << ": camera at " << cam.x << " "
                                                   << cam.y << " " << cam.z << " under the ground";
            lowestClearance = std::fmin(lowestClearance, cam.y - floor);
            // It follows: never far behind, never on top of the hero.
            const float dx = cam.x - at.x, dz = cam.z - at.z;
            const float behind = std::sqrt(dx * dx + dz * dz);
            nearest = std::fmin(nearest, behind);
            farthest = std::fmax(farthest, behind);
            sumDistance += behind;
            if (cam.y - floor < 0.25f * kElem - 1.0f) ++underCushion;
            // Under the roof's solid part the camera stays below it.
            const Layer* roof = g_Land.GetLayer(2);
            const float rx = cam.x / kElem - 2.0f, rz = cam.z / kElem - 18.0f;
            if (rx > 0 && rx < 8 && rz > 0 && rz < 8 && !(rx > 3 && rx < 5 && rz > 3 && rz < 5) &&
                at.y < 4200.0f && at.x > 2 * kElem && at.x < 10 * kElem && at.z > 18 * kElem &&
                at.z < 26 * kElem) {
                ++underRoof;
                EXPECT_LT(cam.y, 4200.0f) << "frame " << frames << " above the cave roof";
            }
            (void)roof;
            // The view of the look-at point.
            const VECTOR3D look =
                heroObject->GetWorldSpaceBSphere().center + VECTOR3D(0, hero->lookAtOffset, 0);
            VECTOR3D impact;
            int hitLayer = -1;
            const bool hidden = LineOfSight::IntersectRayLandscape(
                heroObject->GetLayerIndex(), look, cam - look, &impact, &hitLayer, 2, nullptr, 0.0f);
            if (hidden) {
                ++blocked;
                longestBlocked = std::max(longestBlocked, ++run);
            } else {
                run = 0;
            }
            ASSERT_LT(frames, 20000) << "the loop did not end";
        }
    }
    std::printf(
        "camera over the demo loop: %d frames, %d on the platform, %d under the roof, view blocked in %d "
        "(longest %d), %d below the cushion, lowest clearance %.1f, %.0f to %.0f behind (mean %.0f)\n",
        frames, onPlatform, underRoof, blocked, longestBlocked, underCushion, lowestClearance, nearest,
        farthest, sumDistance / frames);
    EXPECT_GT(frames, 2000);
    EXPECT_GT(onPlatform, 30) << "the loop crosses the platform";
    EXPECT_GT(underRoof, 30) << "the loop passes under the cave roof";
    EXPECT_LE(longestBlocked, 15) << "the view is never lost for more than half a second";
    EXPECT_LT(blocked, frames / 50);
    EXPECT_LT(farthest, 3000.0f);
    EXPECT_GT(nearest, 500.0f);
    EXPECT_GT(sumDistance / frames, 1300.0);
}

}  // namespace gamecamerademotest_cpp
}  // namespace
}  // namespace cameratest
