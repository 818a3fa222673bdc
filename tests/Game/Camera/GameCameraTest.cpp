// The game camera: its mode stack, messages and save record; the follow-tracking camera's
// placement, easing, orbit, zoom, swing behind the hero, trail and chase; keeping the wanted
// position clear of the landscape and of objects.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Game/Camera/GameCameraTestSupport.h"
#include "Game/Nav/LineOfSight.h"
#include "Shared/DataResource.h"

namespace cameratest {
namespace {
namespace gamecameratest_cpp {

constexpr float kDt = 0.033f;

// Horizontal angle of a point about a centre.
float Bearing(const VECTOR3D& p, const VECTOR3D& c) { return std::atan2(p.x - c.x, p.z - c.z); }
float HorizontalDistance(const VECTOR3D& a, const VECTOR3D& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(CameraTest, InitialModeTheModeStackAndModeChanges) {
    SetCameraParamInt(GameCamera::Def::InitialCameraMode, 1);
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    // The mode held before (0) and the initial mode once more.
    ASSERT_EQ(camera->ModeStackCount(), 2);
    EXPECT_EQ(camera->ModeStackEntry(0), eCameraFollowTracking);
    EXPECT_EQ(camera->ModeStackEntry(1), eCameraFollowFixed);
    EXPECT_EQ(camera->GetCameraMode(), eCameraFollowFixed);
    EXPECT_EQ(g_ObjectManager.GetCameraObject(), cameraObject);
    EXPECT_TRUE(camera->IsCameraFreeMoveEnabled());
    EXPECT_TRUE(camera->IsResetPending());
    camera->RestorePrevCamMode();
    EXPECT_EQ(camera->GetCameraMode(), eCameraFollowFixed);
    camera->RestorePrevCamMode();
    EXPECT_EQ(camera->GetCameraMode(), eCameraFollowTracking);
    EXPECT_EQ(camera->ModeStackCount(), 0);
    camera->RestorePrevCamMode();
    EXPECT_EQ(camera->GetCameraMode(), eCameraFollowTracking) << "an empty stack changes nothing";

    // Leaving first person for mode 0 stands over the hero at the same height; for 7 it does not.
    ASSERT_EQ(RunFrame(), 0);
    camera->SetCameraMode(eCameraFirstPerson);
    const VECTOR3D before = CameraAt();
    camera->SetCameraMode(eCameraFollowTracking2);
    EXPECT_EQ(CameraAt(), before);
    camera->SetCameraMode(eCameraFirstPerson);
    camera->SetCameraMode(eCameraFollowTracking);
    EXPECT_FLOAT_EQ(CameraAt().x, 16000.0f);
    EXPECT_FLOAT_EQ(CameraAt().z, 16000.0f);
    EXPECT_FLOAT_EQ(CameraAt().y, before.y);
    EXPECT_EQ(camera->ModeStackCount(), 4);
    // The fixed-position camera without a cut-scene camera lets the track object go.
    camera->SetCameraMode(eCameraFixed);
    EXPECT_EQ(camera->GetTrackObject(), nullptr);
    for (int i = 0; i < 5; ++i) camera->RestorePrevCamMode();
    EXPECT_EQ(camera->GetCameraMode(), eCameraFollowTracking);
}

TEST_F(CameraTest, ScriptedScenesFreezeTheCameraAndNoPlayerStopsIt) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    GameMessage lock(GameCamera::kMsgLockActor, nullptr);
    g_pMessage->Message(nullptr, cameraObject, &lock, 12, 0);
    camera->SetCameraMode(eCameraFly);
    MoveHero(VECTOR3D(12000, 0, 12000));
    const VECTOR3D frozen = CameraAt();
    EXPECT_EQ(RunFrame(), -6);
    EXPECT_EQ(CameraAt(), frozen);
    camera->RestorePrevCamMode();
    GameMessage release(GameCamera::kMsgReleaseActor, nullptr);
    g_pMessage->Message(nullptr, cameraObject, &release, 12, 0);
    EXPECT_TRUE(camera->IsResetPending());
    ASSERT_EQ(RunFrame(), 0);
    // Placed directly behind the hero.
    EXPECT_NEAR(CameraAt().x, 12000.0f, 0.01f);
    EXPECT_NEAR(CameraAt().z, 14000.0f, 0.01f);
    EXPECT_FALSE(camera->IsResetPending());

    g_ObjectManager.SetPlayerObject(nullptr);
    EXPECT_EQ(RunFrame(), -6);

    // Shake counts only while the game runs.
    camera->EnableCameraShake(10.0f, 0.0f);
    EXPECT_TRUE(camera->IsCameraShakeEnabled());
    g_GameState.Pause(true, false);
    EXPECT_FALSE(camera->IsCameraShakeEnabled());
    g_GameState.Pause(false, false);
    camera->DisableCameraShake();
    EXPECT_FALSE(camera->IsCameraShakeEnabled());
}

TEST_F(CameraTest, TargetZoneHelpers) {
    MakeCamera();
    struct Case {
        ETargetZone in;
        ETargetZone top, bottom, left, right;
    };
    const Case cases[] = {
        {eZoneNone, eZoneTop, eZoneBottom, eZoneLeft, eZoneRight},
        {eZoneLeft, eZoneTopLeft, eZoneBottomLeft, eZoneLeft, eZoneRight},
        {eZoneRight, eZoneTopRight, eZoneBottomRight, eZoneLeft, eZoneRight},
        {eZoneTop, eZoneTop, eZoneBottom, eZoneTopLeft, eZoneTopRight},
        {eZoneBottom, eZoneTop, eZoneBottom, eZoneBottomLeft, eZoneBottomRight},
        {eZoneTopLeft, eZoneTopLeft, eZoneBottomLeft, eZoneTopLeft, eZoneTopRight},
    };
    for (const Case& c : cases) {
        ETargetZone z = c.in;
        EXPECT_EQ(camera->SetTargetZoneTop(&z), 1);
        EXPECT_EQ(z, c.top) << c.in;
        z = c.in;
        camera->SetTargetZoneBottom(&z);
        EXPECT_EQ(z, c.bottom) << c.in;
        z = c.in;
        camera->SetTargetZoneLeft(&z);
        EXPECT_EQ(z, c.left) << c.in;
        z = c.in;
        camera->SetTargetZoneRight(&z);
        EXPECT_EQ(z, c.right) << c.in;
    }
    EXPECT_EQ(camera->SetTargetZoneTop(nullptr), 0);
}

TEST_F(CameraTest, SavedCameraComesBackAndPlacesItselfDirectly) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    camera->SetCameraMode(eCameraFollowAimed);
    camera->SetCameraMode(eCameraNull);
    camera->EnableFixedPitch(true);
    camera->EnableCameraShake(3.0f, 4.0f);
    camera->SetInterpolationSpeed(2.5f);
    std::vector<unsigned char> bytes(1024);
    DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    ASSERT_EQ(camera->Save(&out), 0);
    const unsigned int size = out.BytesWritten();
    // Flag (a 32-bit word), mode, three ints, eleven floats, flags, a stack of four, three links and the
    // frame.
    EXPECT_EQ(size, 4u + 4 * 4 + 11 * 4 + 4 + 4 + 4 * 4 + 3 * 4 + 60);

    Object* other = Make(kCameraRow, VECTOR3D(1000, 1000, 1000), 50.0f);
    GameCamera restored(other);
    DataResource in(eDataResourceRead, 0, bytes.data(), size, false);
    ASSERT_EQ(restored.Load(&in), 0);
    EXPECT_EQ(restored.GetCameraMode(), eCameraNull);
    ASSERT_EQ(restored.ModeStackCount(), 4);
    EXPECT_EQ(restored.ModeStackEntry(3), eCameraFollowAimed);
    EXPECT_EQ(restored.GetFlags(), camera->GetFlags());
    EXPECT_EQ(restored.GetMaxCameraShakeY(), 4.0f);
    EXPECT_EQ(restored.GetTrackDist(), 2000.0f);
    EXPECT_TRUE(restored.IsResetPending());
    EXPECT_EQ(restored.GetCombatCamDist(), -1.0f);
    std::vector<unsigned char> again(1024);
    DataResource out2(eDataResourceWrite, 0, again.data(), static_cast<unsigned int>(again.size()), false);
    ASSERT_EQ(restored.Save(&out2), 0);
    ASSERT_EQ(out2.BytesWritten(), size);
    EXPECT_EQ(std::memcmp(bytes.data(), again.data(), size), 0);
    g_ObjectManager.SetCameraObject(cameraObject);
}

TEST_F(CameraTest, FollowPlacesBehindEasesAndAsksTheTrackHeight) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    hero->trackedHeight = 250.0f;
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_EQ(hero->queries, 1);
    EXPECT_EQ(hero->querySize, 20u);
    EXPECT_FLOAT_EQ(hero->askedHeight, 0.0f) << "preset to the base point's height";
    // The reset places at once: track point at the tracked height, behind along the hero's z axis.
    EXPECT_NEAR(CameraAt().x, 16000.0f, 0.01f);
    EXPECT_NEAR(CameraAt().y, 750.0f, 0.01f);
    EXPECT_NEAR(CameraAt().z, 18000.0f, 0.01f);
    const VECTOR3D lookAt(16000, 300, 16000);
    VECTOR3D toLook = lookAt - CameraAt();
    toLook.Normalize();
    EXPECT_GT(View().Dot(toLook), 0.99999f);
    EXPECT_EQ(camera->TrailCount(), 1);

    // The hero walks away: the camera eases toward 2000 behind at the chase rate.
    hero->trackedHeight = 0.0f;
    MoveHero(VECTOR3D(16000, 0, 15000));
    VECTOR3D at = CameraAt();
    ASSERT_EQ(RunFrame(), 0);
    const float t = 5.0f * kDt;
    // Wanted: 2000 behind, 500 up, then lifted to the 512-unit cushion above the floor.
    EXPECT_NEAR(CameraAt().z, at.z + (17000.0f - at.z) * t, 0.5f);
    EXPECT_NEAR(CameraAt().y, at.y + (512.0f - at.y) * t, 0.5f);
    EXPECT_EQ(camera->TrailCount(), 2);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(CameraAt().z, 17000.0f, 1.0f);
    EXPECT_NEAR(CameraAt().y, 512.0f, 1.0f);
    toLook = VECTOR3D(16000, 300, 15000) - CameraAt();
    toLook.Normalize();
    EXPECT_GT(View().Dot(toLook), 0.9999f);
    // Walking toward the camera: it holds down to half the track distance, then backs away.
    MoveHero(VECTOR3D(16000, 0, 15800));
    for (int i = 0; i < 60; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(CameraAt().z, 17000.0f, 1.0f);
    MoveHero(VECTOR3D(16000, 0, 16500));
    for (int i = 0; i < 120; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(CameraAt().z, 17500.0f, 1.0f);
    // The camera never rolls.
    EXPECT_NEAR(cameraObject->GetFrame().GetAxis(0).y, 0.0f, 1e-4f);
}

TEST_F(CameraTest, TheStickOrbitsInFullAndZoomsWithinItsBand) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(RunFrame(), 0);  // settle on the cushion height
    const VECTOR3D centre = heroObject->GetPosition();
    // Orbit: 0.5 rad/s at full deflection, applied in full each frame.
    for (float yaw : {1.0f, -0.5f}) {
        input.axes[{GameCamera::kCmdOrbitNegative, GameCamera::kCmdOrbitPositive}] = yaw;
        for (int i = 0; i < 10; ++i) {
            const float b0 = Bearing(CameraAt(), centre);
            ASSERT_EQ(RunFrame(), 0);
            float turned = Bearing(CameraAt(), centre) - b0;
            EXPECT_NEAR(turned, 0.5f * yaw * kDt, 1e-4f) << yaw << " " << i;
            EXPECT_NEAR(HorizontalDistance(CameraAt(), centre), 2000.0f, 0.5f);
            VECTOR3D toLook = VECTOR3D(16000, 300, 16000) - CameraAt();
            toLook.Normalize();
            EXPECT_GT(View().Dot(toLook), 0.99999f) << "the orbit turns the view at once";
        }
    }
    input.axes.clear();
    // Zooming out past the track distance does nothing; zooming in stops at 0.65 of it.
    input.axes[{GameCamera::kCmdZoomNegative, GameCamera::kCmdZoomPositive}] = -1.0f;
    const VECTOR3D before = CameraAt();
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(HorizontalDistance(CameraAt(), centre), HorizontalDistance(before, centre), 0.5f);
    input.axes[{GameCamera::kCmdZoomNegative, GameCamera::kCmdZoomPositive}] = 1.0f;
    float previous = HorizontalDistance(CameraAt(), centre);
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(previous - HorizontalDistance(CameraAt(), centre), 8000.0f * kDt, 30.0f);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(RunFrame(), 0);
    const float zoomed = HorizontalDistance(CameraAt(), centre);
    EXPECT_GE(zoomed, 0.65f * 2000.0f - 1.0f);
    EXPECT_LT(zoomed, 0.65f * 2000.0f + 8000.0f * kDt);
    // Released, the camera keeps its zoomed distance; close to the hero it fades the hero.
    input.axes.clear();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(HorizontalDistance(CameraAt(), centre), zoomed, 1.0f);
    hero->alpha = 1.0f;  // the hero puts it back after drawing
    ASSERT_EQ(RunFrame(), 0);
    const float d = (CameraAt() - VECTOR3D(16000, 300, 16000)).Mag();
    EXPECT_NEAR(hero->alpha, d / (0.75f * 2048.0f), 1e-3f);
    // Without free move the stick does nothing.
    camera->EnableCameraFreeMove(false);
    input.axes[{GameCamera::kCmdOrbitNegative, GameCamera::kCmdOrbitPositive}] = 1.0f;
    const float b0 = Bearing(CameraAt(), centre);
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(Bearing(CameraAt(), centre), b0, 1e-5f);
}

TEST_F(CameraTest, SwingsBehindTheHeroAndStopsWhenAligned) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    // The hero turns 120 degrees; the camera swings round one way only.
    g_Land.PreMove(heroObject);
    heroObject->GetFrameDirty().Rotate(2.0943951f, VECTOR3D::vUnitAxisY);
    heroObject->Moved();
    g_Land.PostMove(heroObject);
    camera->EnableAutoFreeMoveBehindTarget(true);
    const VECTOR3D centre = heroObject->GetPosition();
    float last = Bearing(CameraAt(), centre);
    float direction = 0.0f;
    int frames = 0;
    while (camera->IsAutoFreeMoveBehindTargetEnabled() && frames < 600) {
        ASSERT_EQ(RunFrame(), 0);
        const float b = Bearing(CameraAt(), centre);
        float step = b - last;
        if (step > 3.14159f) step -= 6.2831853f;
        if (step < -3.14159f) step += 6.2831853f;
        if (direction == 0.0f && step != 0.0f) direction = step > 0.0f ? 1.0f : -1.0f;
        EXPECT_GE(step * direction, -1e-5f) << "the swing never reverses, frame " << frames;
        last = b;
        ++frames;
    }
    ASSERT_FALSE(camera->IsAutoFreeMoveBehindTargetEnabled());
    VECTOR3D zc = cameraObject->GetFrame().GetAxis(2);
    zc.y = 0.0f;
    zc.Normalize();
    VECTOR3D zt = heroObject->GetFrame().GetAxis(2);
    zt.y = 0.0f;
    zt.Normalize();
    EXPECT_GE(zc.Dot(zt), 0.99f);
    VECTOR3D behind = CameraAt() - centre;
    behind.y = 0.0f;
    behind.Normalize();
    EXPECT_GT(behind.Dot(zt), 0.98f);
}

// A ridge across the floor along x at element row z, its top at `height`.
void Ridge(int z, float height) {
    Layer* l = g_Land.GetLayer(0);
    for (int x = 0; x <= 16; ++x) l->SetVertHeight(x, z, height);
    l->UpdateBoundingBox();
}

// The ridge tests keep the camera two elements behind, so that a ridge on the element row between
// leaves both the hero and the camera on flat ground.
constexpr float kFar = 4096.0f;

TEST_F(CameraTest, TheTrailAndTheChaseWhenTheViewIsBlocked) {
    SetHeroParam(PlayerDef::TrackDist, kFar);
    MakeHero(VECTOR3D(16000, 0, 28000));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    // Twenty steps of 1100 units away from the camera: a trail point each, newest first.
    for (int i = 1; i <= 20; ++i) {
        MoveHero(VECTOR3D(16000, 0, 28000.0f - 1100.0f * static_cast<float>(i)));
        ASSERT_EQ(RunFrame(), 0);
        EXPECT_EQ(camera->TrailCount(), i + 1);
    }
    EXPECT_NEAR(camera->TrailPoint(0).z, 6000.0f, 0.5f);
    EXPECT_NEAR(camera->TrailPoint(0).y, 500.0f, 0.01f);
    for (int i = 0; i < 90; ++i) ASSERT_EQ(RunFrame(), 0);
    MoveHero(VECTOR3D(16000, 0, 3 * 2048.0f));
    for (int i = 0; i < 30; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(CameraAt().z, 6000.0f + kFar, 2.0f);
    // A ridge between the hero and the camera: the chase starts, the camera holds this frame.
    Ridge(4, 2500.0f);
    const VECTOR3D before = CameraAt();
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_TRUE(camera->IsFindPlayerEnabled());
    ASSERT_GE(camera->GetTrailIndex(), 0);
    EXPECT_FALSE(camera->IsCombatCameraEnabled());
    EXPECT_EQ(CameraAt(), before);
    // The chosen point is nearer the wanted spot than the camera, and the best such.
    const int chosen = camera->GetTrailIndex();
    const VECTOR3D wantedSpot(16000, 500, 3 * 2048.0f);
    const auto score = [&](int i) {
        const VECTOR3D& p = camera->TrailPoint(i);
        return (wantedSpot - p).Mag2() < (p - before).Mag2() ? (p - before).Mag2() * (wantedSpot - p).Mag2()
                                                             : -1.0f;
    };
    for (int i = 0; i < camera->TrailCount(); ++i) EXPECT_LE(score(i), score(chosen)) << i;
    // Next frame it heads for that point at the start speed, 0.3 of the maximum.
    const VECTOR3D point = camera->TrailPoint(chosen);
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(camera->GetFindPlayerVelocity().Mag(), 0.3f * 10.0f * 2048.0f, 1.0f);
    VECTOR3D heading = CameraAt() - before;
    heading.Normalize();
    VECTOR3D toPoint = point - before;
    toPoint.Normalize();
    EXPECT_GT(heading.Dot(toPoint), 0.999f);
    // It keeps heading there, never faster than the maximum, and turns at most 30 percent a frame.
    for (int i = 0; i < 20 && camera->GetTrailIndex() >= 0; ++i) {
        ASSERT_EQ(RunFrame(), 0);
        EXPECT_LE(camera->GetFindPlayerVelocity().Mag(), 10.0f * 2048.0f + 0.5f);
    }
}

TEST_F(CameraTest, AShortTrailNeverStartsAChase) {
    SetHeroParam(PlayerDef::TrackDist, kFar);
    MakeHero(VECTOR3D(16000, 0, 7 * 2048.0f));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(CameraAt().z, 9 * 2048.0f, 1.0f);
    Ridge(8, 2500.0f);
    const VECTOR3D before = CameraAt();
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_FALSE(camera->IsFindPlayerEnabled());
    // It eases toward the corrected spot in front of the ridge at the faster rate.
    EXPECT_LT(CameraAt().z, before.z - 0.3f * (before.z - 8 * 2048.0f));
}

TEST_F(CameraTest, LandscapeAvoidanceCushionsAndClearsTheSightLine) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    camera->SetTrackObject(heroObject);
    const VECTOR3D lookAt(16000, 300, 16000);
    struct Case {
        float y;          // camera height over the flat floor
        float expectedY;  // after the cushion
    };
    // The default cushion is 512: 100 above is lifted by 412, 540 is drawn down by 28, 600 stays.
    const Case cases[] = {{100.0f, 512.0f}, {540.0f, 512.0f}, {600.0f, 600.0f}, {511.0f, 512.0f}};
    for (const Case& c : cases) {
        VECTOR3D pos(16000, c.y, 18000);
        EXPECT_EQ(camera->AvoidLandscape(pos, lookAt), 0);
        EXPECT_NEAR(pos.y, c.expectedY, 0.05f) << c.y;
        EXPECT_EQ(pos.x, 16000.0f);
    }
    // A ceiling 100 above the camera pushes it down by 412.
    const int roof = AddFlat(eLayerCeiling, 7, 7, 4, 4, 2000.0f);
    ASSERT_GT(roof, 0);
    VECTOR3D under(16000, 1900, 18000);
    camera->AvoidLandscape(under, VECTOR3D(16000, 1900, 16000));
    EXPECT_NEAR(under.y, 1488.0f, 0.05f);
    // Over the ceiling, whose surface faces down, the cushion holds off its top too: 300 above it
    // is lifted by 212, 600 stays.
    for (const Case& c : {Case{2300.0f, 2512.0f}, Case{2600.0f, 2600.0f}}) {
        VECTOR3D over(16000, c.y, 18000);
        camera->AvoidLandscape(over, VECTOR3D(16000, c.y, 16000));
        EXPECT_NEAR(over.y, c.expectedY, 0.05f) << c.y;
    }
    // A ridge across the sight line: the camera comes to the hit point, then the cushion.
    Ridge(8, 2500.0f);
    const VECTOR3D fromFlat(16000, 300, 7 * 2048.0f);
    VECTOR3D blocked(16000, 500, 9 * 2048.0f);
    EXPECT_EQ(camera->AvoidLandscape(blocked, fromFlat), 1);
    EXPECT_LT(blocked.z, 8.0f * 2048.0f);
    EXPECT_GT(blocked.z, fromFlat.z);
    // The hit lies on the ridge's near slope; the cushion then lifts it clear of the slope.
    EXPECT_GT(blocked.z, 7.0f * 2048.0f);
    // A hero on no layer gets no correction at all, not even the cushion.
    heroObject->SetLayerIndex(-1);
    VECTOR3D none(16000, 100, 18000);
    EXPECT_EQ(camera->AvoidLandscape(none, lookAt), 0);
    EXPECT_EQ(camera->AvoidObjects(none, lookAt, true, 0x40), 0);
    EXPECT_EQ(none, VECTOR3D(16000, 100, 18000));
}

TEST_F(CameraTest, ObjectAvoidancePutsTheCameraShortOfTheObstacle) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    camera->SetTrackObject(heroObject);
    Object* crate = Place(Block(300.0f), VECTOR3D(16000, 600, 17000), first + kCrateRow);
    const VECTOR3D lookAt(16000, 600, 16000);
    VECTOR3D pos(16000, 600, 18500);
    Object* seen = nullptr;
    VECTOR3D hit;
    ASSERT_TRUE(LineOfSight::IntersectRayLandscapeObj(0, lookAt, pos - lookAt, seen, &hit, nullptr, 0,
                                                      nullptr, 0.0f, VECTOR3D(), 0.0f));
    EXPECT_EQ(seen, crate);
    EXPECT_NEAR(hit.z, 16700.0f, 1.0f);
    const int result = camera->AvoidObjects(pos, lookAt, true, 0x40);
    EXPECT_EQ(result, 1);
    // 128 short of the crate's near face (z = 16700) toward the look-at point.
    EXPECT_NEAR(pos.z, 16700.0f - 128.0f, 2.0f);
    EXPECT_NEAR(pos.y, 600.0f, 0.5f);
    EXPECT_FALSE(heroObject->IsNotCollideable()) << "the hero's mark is removed again";
    // An obstacle beyond the wanted position leaves it alone.
    VECTOR3D near(16000, 600, 16500);
    EXPECT_EQ(camera->AvoidObjects(near, lookAt, true, 0x40), 0);
    EXPECT_EQ(near, VECTOR3D(16000, 600, 16500));
}

}  // namespace gamecameratest_cpp
}  // namespace
}  // namespace cameratest
