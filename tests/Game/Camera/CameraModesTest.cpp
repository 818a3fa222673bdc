// The camera modes that do not trail the hero along its path: follow-fixed, aimed, first person and
// the fixed position; the camera shake, the cut-scene cameras and the fly camera; their registry
// rows and saved records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Camera/CameraShake.h"
#include "Game/Camera/CutCam.h"
#include "Game/Camera/FlyCam.h"
#include "Game/Camera/GameCameraTestSupport.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"
#include "support/SaveRoundTrip.h"

namespace cameratest {
namespace {
namespace cameramodestest_cpp {

using testsupport::SavedField;

constexpr float kDegree = 0.017453292f;

bool Finite(const Frame& f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(f.m[i][j])) return false;
    return std::isfinite(f.position.x) && std::isfinite(f.position.y) && std::isfinite(f.position.z);
}

class CameraModesTest : public CameraTest {
protected:
    void TearDown() override {
        for (Object* o : owned) o->SetQFLObject(NullQFLObject::Get());
        objects.clear();
        g_pjsFPAim.SetRawVector(VECTOR2D(0.0f, 0.0f));
        g_pjsMove.Lock(0.0f, VECTOR3D());
        g_pDisplay = nullptr;
        CameraTest::TearDown();
    }
    template <class T>
    T* MakeObject(int row, const VECTOR3D& at, const ObjInitParams* params = nullptr) {
        Object* o = Make(row, at, 50.0f);
        auto object = std::make_unique<T>(o);
        T* raw = object.get();
        o->SetQFLObject(raw);
        owned.push_back(o);
        objects.push_back(std::move(object));
        EXPECT_EQ(raw->Initialize(params), 0);
        return raw;
    }
    static void Send(Object* to, unsigned int value) {
        GameMessage m(value, nullptr);
        g_pMessage->Message(nullptr, to, &m, 12, 0);
    }
    // A frame: the running objects in order, then the camera last.
    int RunAll(unsigned int ms = 33) {
        Step(ms);
        NextFrame();
        for (Object* o : owned)
            if (o->RunState() == Object::kRunAlways) o->GetQFLObject()->Run();
        return camera->Run();
    }
    void UseDisplay() {
        display.SetDisplayInterface(new DisplayInterfacePS2);  // the display owns its driver
        display.SetRenderWindow(0, 0, 640, 448);
        display.SetFieldOfViewDegrees(60.0f);
        g_pDisplay = &display;
    }
    // Turns the camera object to look along a direction.
    void Look(const VECTOR3D& dir) {
        g_Land.PreMove(cameraObject);
        cameraObject->GetFrameDirty().FaceDirection(dir, false, 2, 1, true, false, false);
        cameraObject->Moved();
        g_Land.PostMove(cameraObject);
    }
    float XAxisY() const { return cameraObject->GetFrame().NAxis(0).y; }

    std::vector<Object*> owned;
    std::vector<std::unique_ptr<QFLObject>> objects;
    Display display;
};

// ---- Follow fixed ----

TEST_F(CameraModesTest, FollowFixedSitsBehindTheHeroLevelAndSwingsWithItsTurn) {
    SetCameraParamInt(GameCamera::Def::InitialCameraMode, eCameraFollowFixed);
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    // Parameters 14 and 15 at 0: the camera stick does nothing in this mode.
    input.axes[{1034, 1033}] = 1.0f;
    input.axes[{1031, 1032}] = 1.0f;
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(CameraAt().x, 16000.0f, 0.01f);
    EXPECT_NEAR(CameraAt().y, 500.0f, 0.01f);
    EXPECT_NEAR(CameraAt().z, 18000.0f, 0.01f);
    EXPECT_FALSE(camera->IsResetPending());
    for (int i = 0; i < 60; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_EQ(camera->GetSpringYaw(), 0.0f);
    EXPECT_EQ(camera->GetSpringPitch(), 0.0f);
    // It looks down at the look-at point, 300 above the hero's centre, and never rolls.
    const VECTOR3D toLook = (VECTOR3D(16000, 300, 16000) - CameraAt()).Normalized();
    EXPECT_GT(View().Dot(toLook), 0.9999f);
    EXPECT_NEAR(XAxisY(), 0.0f, 1e-6f);

    // The hero turns a quarter: the camera's facing eases round behind it.
    g_Land.PreMove(heroObject);
    heroObject->GetFrameDirty().Rotate(1.5707963f, VECTOR3D::vUnitAxisY);
    heroObject->Moved();
    g_Land.PostMove(heroObject);
    ASSERT_EQ(RunFrame(), 0);
    const float afterOne = std::atan2(CameraAt().x - 16000.0f, CameraAt().z - 16000.0f);
    EXPECT_GT(afterOne, 0.05f);
    EXPECT_LT(afterOne, 1.0f) << "eased, not jumped";
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(RunFrame(), 0);
        ASSERT_NEAR(XAxisY(), 0.0f, 1e-5f);
    }
    EXPECT_NEAR(CameraAt().x, 18000.0f, 5.0f);
    EXPECT_NEAR(CameraAt().z, 16000.0f, 5.0f);
}

TEST_F(CameraModesTest, FollowFixedLookSpringPushesTheViewAndSpringsBack) {
    SetCameraParamInt(GameCamera::Def::InitialCameraMode, eCameraFollowFixed);
    SetCameraParam(GameCamera::Def::LookSpringYawAng, 30.0f);
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    input.axes[{1034, 1033}] = 1.0f;
    for (int i = 0; i < 200; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(camera->GetSpringYaw(), 30.0f * kDegree, 0.01f);
    const float pushed = std::atan2(CameraAt().x - 16000.0f, CameraAt().z - 16000.0f);
    EXPECT_NEAR(std::fabs(pushed), 30.0f * kDegree, 0.05f);
    input.axes.clear();
    for (int i = 0; i < 300; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(camera->GetSpringYaw(), 0.0f, 0.001f);
    EXPECT_NEAR(CameraAt().x, 16000.0f, 20.0f);
}

// A crate between the hero and the camera: the camera eases toward the spot short of it, and
// on the fourth blocked frame (parameter 10) jumps onto it and counts again; with -1 it never does.
TEST_F(CameraModesTest, FollowFixedSnapsClearAfterItsCollisionFrames) {
    for (const int snapAfter : {4, -1}) {
        SCOPED_TRACE(snapAfter);
        SetCameraParamInt(GameCamera::Def::InitialCameraMode, eCameraFollowFixed);
        SetCameraParamInt(GameCamera::Def::CollisionFrames, snapAfter);
        MakeHero(VECTOR3D(16000, 0, 16000));
        MakeCamera();
        for (int i = 0; i < 5; ++i) ASSERT_EQ(RunFrame(), 0);
        Object* crate = Place(Block(300.0f), VECTOR3D(16000, 600, 17000), first + kCrateRow);
        std::vector<float> z;
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(RunFrame(), 0);
            z.push_back(CameraAt().z);
            if (snapAfter < 0 || i < 3) {
                EXPECT_EQ(camera->GetCollisionFrames(), i + 1);
            }
        }
        EXPECT_LT(z[0], 17900.0f) << "it starts toward the spot short of the crate";
        if (snapAfter == 4) {
            EXPECT_EQ(camera->GetCollisionFrames(), 2) << "counted again from the snap";
            EXPECT_GT(z[2] - z[3], 1.0f) << "the fourth frame jumps the rest of the way";
            EXPECT_NEAR(z[4], z[3], 0.01f) << "and it is already there";
        } else {
            EXPECT_GT(z[4] - z[5], 0.0f) << "still easing";
        }
        EXPECT_LT(z.back(), 16700.0f);
        cameraObject->SetQFLObject(NullQFLObject::Get());
        camera.reset();
        Move(crate, VECTOR3D(-40000, 600, -40000));
    }
}

TEST_F(CameraModesTest, PullCameraBackFarLooksDownFromHigh) {
    SetCameraParamInt(GameCamera::Def::InitialCameraMode, eCameraFollowFixed);
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    ASSERT_EQ(RunFrame(), 0);
    ASSERT_GE(GameCamera::m_idFarCam, 0) << "registered on first use";
    const float low = CameraAt().y;
    g_pDebug->HandleDynamicCheatCode(GameCamera::m_idFarCam);
    camera->ResetCameraPosition();
    ASSERT_EQ(RunFrame(), 0);
    g_pDebug->HandleDynamicCheatCode(GameCamera::m_idFarCam);
    EXPECT_NEAR(CameraAt().y - low, 32768.0f, 0.01f);
    EXPECT_LT(View().y, -0.99f) << "the look-at point stays on the hero";
}

// ---- Aimed ----

TEST_F(CameraModesTest, TargetBorderZonesByWhereTheTargetLies) {
    UseDisplay();
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera(VECTOR3D(16000, 500, 20000));
    Look(VECTOR3D(0, 0, -1));
    Object* target = Make(kCrateRow, VECTOR3D(16000, 500, 10000), 10.0f);
    camera->SetTargetObject(target);
    float scale = -1.0f;
    const struct {
        VECTOR3D at;
        ETargetZone withScale, withoutScale;
    } cases[] = {
        {{16000, 500, 10000}, eZoneNone, eZoneNone},
        {{10000, 500, 10000}, eZoneLeft, eZoneLeft},
        {{22000, 500, 10000}, eZoneRight, eZoneRight},
        // Above within the side borders: a corner by the opposite side test with a scale pointer.
        {{16500, 9000, 10000}, eZoneTopLeft, eZoneTop},
        {{15500, 9000, 10000}, eZoneTopRight, eZoneTop},
        {{16500, -8000, 10000}, eZoneBottomLeft, eZoneBottom},
    };
    for (const auto& c : cases) {
        Move(target, c.at);
        EXPECT_EQ(camera->GetTargetBorderZone(nullptr, &scale, nullptr), c.withScale)
            << c.at.x << " " << c.at.y;
        EXPECT_EQ(camera->GetTargetBorderZone(nullptr, nullptr, nullptr), c.withoutScale);
        if (c.withScale != eZoneNone) {
            EXPECT_GT(scale, 0.0f);
            EXPECT_LT(scale, 1.0f);
        } else {
            EXPECT_EQ(scale, 0.0f);
        }
    }
    // Both borders at 0 switch the zones off.
    SetCameraParam(GameCamera::Def::StartTurnBorder, 0.0f);
    SetCameraParam(GameCamera::Def::StartPitchBorder, 0.0f);
    Move(target, VECTOR3D(10000, 500, 10000));
    EXPECT_EQ(camera->GetTargetBorderZone(nullptr, &scale, nullptr), eZoneNone);
    camera->SetTargetObject(nullptr);
    EXPECT_EQ(camera->GetTargetBorderZone(nullptr, &scale, nullptr), eZoneNone);
}

TEST_F(CameraModesTest, TheAimedCameraTurnsTowardATargetPastTheBorderAtALimitedRate) {
    UseDisplay();
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera(VECTOR3D(16000, 500, 18000));
    Look(VECTOR3D(0, 0, -1));
    Object* target = Make(kCrateRow, VECTOR3D(16000, 300, 8000), 10.0f);
    camera->SetTargetObject(target);
    camera->SetCameraMode(eCameraFollowAimed);
    // Inside the borders: the heading holds, the camera follows and pitches.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR(View().x, 0.0f, 1e-4f);
    EXPECT_NEAR(XAxisY(), 0.0f, 1e-4f);
    // Far to the left: it turns left, never faster than parameter 24 degrees a second.
    Move(target, VECTOR3D(6000, 300, 12000));
    float heading = std::atan2(-View().x, -View().z);
    int turning = 0;
    for (int i = 0; i < 90; ++i) {
        ASSERT_EQ(RunFrame(), 0);
        const float now = std::atan2(-View().x, -View().z);
        ASSERT_LE(std::fabs(now - heading), 400.0f * kDegree * 0.033f + 1e-4f);
        if (now - heading > 1e-5f) ++turning;
        ASSERT_GE(now - heading, -1e-4f) << "it never turns away";
        heading = now;
        ASSERT_TRUE(Finite(cameraObject->GetFrame()));
    }
    EXPECT_GT(turning, 5);
    // The turn shrinks with the square of how far past the border the target lies, so the camera
    // brings it onto the border and eases to a stop there.
    float scale = 1.0f;
    camera->GetTargetBorderZone(nullptr, &scale, nullptr);
    EXPECT_LT(scale, 0.01f);
    EXPECT_LT(std::fabs(camera->GetAimedTurnRate()), 0.05f);
    EXPECT_NE(camera->GetPendingPitch(), FLT_MAX);
}

// ---- First person ----

TEST_F(CameraModesTest, FirstPersonSitsAtTheEyeAndTurnsByTheFourthPowerOfTheStick) {
    MakeHero(VECTOR3D(16000, 0, 16000), 1.0f);
    SetHeroParam(PlayerDef::FromPlayerOffsetY, 500.0f);
    MakeCamera();
    camera->SetCameraMode(eCameraFirstPerson);
    // A step of 1/15 s makes the rubber band's factor 1: the camera lands on the eye point.
    ASSERT_EQ(RunFrame(67), 0);
    EXPECT_NEAR(CameraAt().x, 16000.0f, 0.5f);
    EXPECT_NEAR(CameraAt().y, 500.0f, 0.5f);
    EXPECT_NEAR(CameraAt().z, 16000.0f, 0.5f);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(RunFrame(), 0);
    hero->alpha = 0.0f;  // the first-person hero is hidden: the view no longer follows its facing
    const auto yawAfter = [&](float x) {
        Look(VECTOR3D(0, 0, -1));
        g_pjsFPAim.SetRawVector(VECTOR2D(x, 0.0f));
        EXPECT_EQ(RunFrame(), 0);
        g_pjsFPAim.SetRawVector(VECTOR2D(0.0f, 0.0f));
        return std::atan2(-View().x, -View().z);
    };
    const float full = yawAfter(1.0f), half = yawAfter(0.5f);
    EXPECT_NEAR(full, -150.0f * kDegree * 0.033f, 1e-4f) << "right stick turns right";
    // Half deflection turns at a sixteenth of the full rate, so by a thirty-second of the angle.
    EXPECT_NEAR(half * 32.0f, full, 1e-4f);
    // Paused: no turn, but the eye point is still followed.
    g_GameState.Pause(true, false);
    g_pjsFPAim.SetRawVector(VECTOR2D(1.0f, 0.0f));
    Look(VECTOR3D(0, 0, -1));
    MoveHero(VECTOR3D(17000, 0, 16000));
    ASSERT_EQ(RunFrame(67), 0);
    EXPECT_NEAR(View().x, 0.0f, 1e-5f);
    EXPECT_NEAR(CameraAt().x, 17000.0f, 0.5f);
    g_GameState.Pause(false, false);
}

TEST_F(CameraModesTest, FirstPersonPitchStopsAtTheLimitWithoutRoll) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    hero->alpha = 0.0f;
    camera->SetCameraMode(eCameraFirstPerson);
    ASSERT_EQ(RunFrame(), 0);
    for (const float stick : {-1.0f, 1.0f}) {
        Look(VECTOR3D(1, 0, -1));
        g_pjsFPAim.SetRawVector(VECTOR2D(0.3f, stick));
        for (int i = 0; i < 60; ++i) ASSERT_EQ(RunFrame(), 0);
        const float up = std::asin(View().y) / kDegree;
        EXPECT_NEAR(std::fabs(up), 75.0f, 0.01f);
        EXPECT_EQ(up > 0.0f, stick < 0.0f) << "pulling back looks up";
        EXPECT_NEAR(XAxisY(), 0.0f, 1e-5f);
    }
}

// ---- Fixed position ----

TEST_F(CameraModesTest, TheFixedCameraLooksAtItsTrackObject) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera(VECTOR3D(4000, 3000, 4000));
    Object* track = Make(kCrateRow, VECTOR3D(8000, 3000, 4000), 10.0f);
    camera->SetCameraMode(eCameraFixed);
    camera->SetTrackObject(track);
    // No easing: jumps to the look-at rotation at once and keeps its position.
    ASSERT_EQ(RunFrame(), 0);
    EXPECT_EQ(CameraAt(), VECTOR3D(4000, 3000, 4000));
    EXPECT_NEAR(View().x, 1.0f, 1e-5f);

    // Straight above: the yaw held before stays, the view turns up, and nothing is NaN.
    Move(track, VECTOR3D(4000, 9000, 4000));
    ASSERT_EQ(RunFrame(), 0);
    ASSERT_TRUE(Finite(cameraObject->GetFrame()));
    EXPECT_NEAR(View().y, 1.0f, 1e-5f);
    EXPECT_NEAR(cameraObject->GetFrame().NAxis(0).z, 1.0f, 1e-4f) << "still turned toward +x";
    // On the camera's own position there is nothing to turn toward.
    Move(track, VECTOR3D(4000, 3000, 4000));
    ASSERT_EQ(RunFrame(), 0);
    ASSERT_TRUE(Finite(cameraObject->GetFrame()));
    EXPECT_NEAR(View().y, 1.0f, 1e-5f);

    // With easing and a track object, only the first step moves the camera.
    Move(track, VECTOR3D(0, 3000, 4000));
    SimpleFrame far;
    far.position = VECTOR3D(6000, 3000, 4000);
    camera->SetCameraTargetFrame(far);
    camera->EnableFixedCameraInterpolation(true);
    ASSERT_EQ(RunFrame(), 0);
    const VECTOR3D afterFirst = CameraAt();
    EXPECT_NEAR(afterFirst.x, 4000.0f + 2000.0f * 15.0f * 0.033f, 0.5f);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_EQ(CameraAt(), afterFirst);
    EXPECT_NEAR(View().x, -1.0f, 1e-3f) << "and afterwards only turns";

    // With easing and no track object, position and rotation ease toward the destination.
    camera->SetTrackObject(nullptr);
    SimpleFrame dest;
    dest.position = VECTOR3D(9000, 2000, 4000);
    camera->SetCameraTargetFrame(dest);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(RunFrame(), 0);
    EXPECT_NEAR((CameraAt() - dest.position).Mag(), 0.0f, 1.0f);
    EXPECT_NEAR(View().z, -1.0f, 1e-3f);
}

// ---- Camera shake ----

TEST_F(CameraModesTest, AShakeFadesOverItsTimeAndStopsItself) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera(VECTOR3D(4000, 3000, 4000));
    camera->SetCameraMode(eCameraNull);
    // Placed in the level, it waits for its message.
    CameraShake* shake = MakeObject<CameraShake>(kShakeRow, VECTOR3D(4000, 3000, 6000));
    ASSERT_EQ(RunAll(), 0);
    EXPECT_EQ(camera->GetMaxCameraShakeX(), 0.0f);
    Send(shake->GetEngineObject(), 1);
    std::vector<float> xs;
    for (int i = 0; i < 40 && shake->GetEngineObject()->RunState() == Object::kRunAlways; ++i) {
        ASSERT_EQ(RunAll(), 0);
        xs.push_back(camera->GetMaxCameraShakeX());
        if (camera->GetMaxCameraShakeX() > 0.0f) {
            EXPECT_NEAR(camera->GetMaxCameraShakeY() / camera->GetMaxCameraShakeX(), 0.5f, 1e-5f);
        }
    }
    // Duration 1 and fade 1: from full strength falling linearly to nearly 0, then 0 and stopped.
    ASSERT_GE(xs.size(), 30u);
    EXPECT_NEAR(xs[0], 0.7f * 2048.0f, 1e-2f);
    for (size_t i = 1; i + 1 < xs.size() && xs[i] > 0.0f; ++i)
        EXPECT_NEAR(xs[i - 1] - xs[i], 0.7f * 2048.0f * 0.033f, 0.5f) << i;
    EXPECT_EQ(camera->GetMaxCameraShakeX(), 0.0f);
    EXPECT_EQ(camera->GetMaxCameraShakeY(), 0.0f);
    EXPECT_NE(shake->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_LE(shake->GetTimeLeft(), 0.0f);
}

TEST_F(CameraModesTest, AShakeReachesAsFarAsItsRangeAndASpawnedOneStartsAtOnce) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera(VECTOR3D(0, 3000, 0));
    camera->SetCameraMode(eCameraNull);
    Object* spawner = Make(kCrateRow, VECTOR3D(0, 0, 0), 10.0f);
    ObjInitParams spawned;
    spawned.SetSpawner(spawner);
    // Both distances equal (as the defaults are): full strength up to them, none beyond.
    SetRowParam(kShakeRow, CameraShakeDef::MinDistance, AsInt(2.0f));
    SetRowParam(kShakeRow, CameraShakeDef::MaxDistance, AsInt(2.0f));
    SetRowParam(kShakeRow, CameraShakeDef::FadeTime, AsInt(0.0f));  // no fading by time here
    CameraShake* near = MakeObject<CameraShake>(kShakeRow, VECTOR3D(4000, 3000, 0), &spawned);
    EXPECT_EQ(near->GetEngineObject()->RunState(), Object::kRunAlways) << "spawned by a live object";
    ASSERT_EQ(RunAll(), 0);
    EXPECT_NEAR(camera->GetMaxCameraShakeX(), 0.7f * 2048.0f, 1.0f);
    near->GetEngineObject()->SetRunState(0);
    camera->DisableCameraShake();
    CameraShake* far = MakeObject<CameraShake>(kShakeRow, VECTOR3D(5000, 3000, 0), &spawned);
    ASSERT_EQ(RunAll(), 0);
    EXPECT_EQ(camera->GetMaxCameraShakeX(), 0.0f);
    // Between the two distances it falls off linearly.
    SetRowParam(kShakeRow, CameraShakeDef::MaxDistance, AsInt(4.0f));
    ASSERT_EQ(RunAll(), 0);
    EXPECT_NEAR(camera->GetMaxCameraShakeX(), 0.7f * 2048.0f * (1.0f - 904.0f / 4096.0f), 1.0f);
    // Paused, the amplitudes stay but the camera does not shake.
    g_GameState.Pause(true, false);
    EXPECT_FALSE(camera->IsCameraShakeEnabled());
    g_GameState.Pause(false, false);
    EXPECT_TRUE(camera->IsCameraShakeEnabled());
    // A shake that goes while running takes its amplitudes with it.
    far->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
    owned.pop_back();
    objects.pop_back();
    EXPECT_EQ(camera->GetMaxCameraShakeX(), 0.0f);
    EXPECT_EQ(camera->GetMaxCameraShakeY(), 0.0f);
    // Without a camera it fails.
    g_ObjectManager.SetCameraObject(nullptr);
    EXPECT_EQ(near->Run(), -13);
    g_ObjectManager.SetCameraObject(cameraObject);
}

TEST_F(CameraModesTest, AShakeComesBackFromItsSavedRecord) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    testsupport::ExpectSaveRoundTrip(*MakeObject<CameraShake>(kShakeRow, VECTOR3D()),
                                     {SavedField::Float("the time left", 0.6f)});
}

// ---- Cut-scene cameras ----

class CutCamTest : public CameraModesTest {
protected:
    void SetUp() override {
        CameraModesTest::SetUp();
        MakeHero(VECTOR3D(16000, 0, 16000));
        MakeCamera();
        ASSERT_EQ(RunFrame(), 0);
        ASSERT_EQ(RunFrame(), 0);
        // A mode that leaves the camera alone, so that the frame given back stays as it is.
        camera->SetCameraMode(eCameraNull);
        chest = Make(kCrateRow, VECTOR3D(20000, 0, 20000), 10.0f);
    }
    CutCam* MakeCut(int row, const VECTOR3D& at, float yaw = 0.0f) {
        CutCam* cut = MakeObject<CutCam>(row, at);
        g_Land.PreMove(cut->GetEngineObject());
        cut->GetEngineObject()->GetFrameDirty().Rotate(yaw, VECTOR3D::vUnitAxisY);
        cut->GetEngineObject()->Moved();
        g_Land.PostMove(cut->GetEngineObject());
        return cut;
    }
    Object* chest = nullptr;
};

TEST_F(CutCamTest, ATimeCutEndsAfterItsDurationAndIgnoresItsEndMessage) {
    SetRowParam(kCutRow, CutCameraDef::CutType, CutCam::kEndOnTime);
    CutCam* cut = MakeCut(kCutRow, VECTOR3D(20000, 2000, 26000));
    cut->GetEngineObject()->GetLinks().AddLink(chest);
    const ::Frame before = cameraObject->GetFrame();
    const int depth = camera->ModeStackCount();
    Send(cut->GetEngineObject(), 1);
    EXPECT_EQ(camera->GetCameraMode(), eCameraFixed);
    EXPECT_EQ(camera->GetTrackObject(), chest) << "the first live link stands in for a track instance";
    EXPECT_EQ(CameraAt(), VECTOR3D(20000, 2000, 26000));
    Send(cut->GetEngineObject(), 2);
    EXPECT_EQ(camera->GetCameraMode(), eCameraFixed) << "a Time cut's end message is ignored";
    // It ends in the first frame that has counted more than 3 seconds.
    int frames = 0;
    float counted = 0.0f;
    while (camera->GetCameraMode() == eCameraFixed && frames < 100) {
        counted = cut->GetElapsed();
        ASSERT_EQ(RunAll(100), 0);
        ++frames;
        if (camera->GetCameraMode() == eCameraFixed) {
            EXPECT_GT(View().Dot((chest->GetPosition() - CameraAt()).Normalized()), 0.9999f);
        }
    }
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    EXPECT_LE(counted, 3.0f);
    EXPECT_GT(counted + g_GameState.GetTimeStep(), 3.0f);
    EXPECT_EQ(camera->ModeStackCount(), depth);
    EXPECT_EQ(cameraObject->GetFrame().position, before.position);
    EXPECT_EQ(cut->GetElapsed(), 0.0f);
}

TEST_F(CutCamTest, AChainGivesBackTheViewAndModeFromBeforeItsFirstCutAndHoldsOnlyTheActiveLocks) {
    SetRowParam(kCutRow, CutCameraDef::LockPlayer, 1);
    CutCam* a = MakeCut(kCutRow, VECTOR3D(20000, 2000, 26000));
    CutCam* b = MakeCut(kCutRow2, VECTOR3D(26000, 2000, 20000), 1.0f);
    const ::Frame before = cameraObject->GetFrame();
    const ECameraMode mode = camera->GetCameraMode();
    const int depth = camera->ModeStackCount();
    Send(a->GetEngineObject(), 1);
    EXPECT_EQ(input.LocksOf(a->GetInputUser()), 1);
    ASSERT_EQ(RunAll(), 0);
    Send(b->GetEngineObject(), 1);
    // B takes over: A stops and its locks go; B does not ask to lock.
    EXPECT_EQ(input.LocksOf(a->GetInputUser()), 0);
    EXPECT_EQ(input.LocksOf(b->GetInputUser()), 0);
    EXPECT_NE(a->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_EQ(b->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_EQ(camera->ModeStackCount(), depth + 1);
    EXPECT_TRUE(g_pjsMove.IsLocked());
    // Without a track object it keeps the cut camera's orientation.
    ASSERT_EQ(RunAll(), 0);
    EXPECT_EQ(camera->GetTrackObject(), nullptr);
    EXPECT_NEAR(cameraObject->GetFrame().NAxis(2).Dot(b->GetEngineObject()->GetFrame().NAxis(2)), 1.0f,
                1e-6f);
    // An Event end message to either cut camera ends the active one.
    Send(a->GetEngineObject(), 2);
    EXPECT_EQ(camera->GetCameraMode(), mode);
    EXPECT_EQ(camera->ModeStackCount(), depth);
    EXPECT_TRUE(cameraObject->GetFrame() == before);
    EXPECT_EQ(camera->GetCutCam(), nullptr);
    EXPECT_NE(b->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_TRUE(input.locks.empty());
}

TEST_F(CutCamTest, ACutComesBackFromItsSavedRecord) {
    ::Frame initial;
    initial.position = VECTOR3D(1, 2, 3);
    initial.Rotate(0.5f, 1);
    std::vector<SavedField> fields = {SavedField::Float("the elapsed time", 1.25f)};
    const unsigned int* words = reinterpret_cast<const unsigned int*>(&initial);
    for (int i = 0; i < 15; ++i) {
        SavedField f = {"the initial frame", words[i]};
        // The identity's ones and zeros are what a new cut saves there too.
        if (f.value == 0u || f.value == 0x3f800000u) f = f.AsNew();
        fields.push_back(f);
    }
    testsupport::ExpectSaveRoundTrip(*MakeCut(kCutRow, VECTOR3D()), fields);
}

// ---- Fly ----

TEST_F(CameraModesTest, FlyingMovesByTheOldAxesAndTheModeHoldsTheHerosCommands) {
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera(VECTOR3D(0, 3000, 0));
    ASSERT_EQ(RunFrame(), 0);
    Look(VECTOR3D(0, 0, -1));
    FlyCam& fly = camera->GetFlyCam();
    camera->SetCameraMode(eCameraFly);
    EXPECT_EQ(input.LocksOf(&fly), 23);
    // Full forward: 6000 x 12 units a second; with a turn in the same frame, along the old view.
    input.axes[{1016, 1015}] = 1.0f;
    input.axes[{1018, 1017}] = 1.0f;
    const VECTOR3D start = CameraAt();
    ASSERT_EQ(RunFrame(100), 0);
    EXPECT_NEAR(CameraAt().x, start.x, 0.01f);
    EXPECT_NEAR(CameraAt().z, start.z - 7200.0f, 0.5f);
    EXPECT_NEAR(std::atan2(-View().x, -View().z), 2.0f * 4.0f * 0.1f, 1e-4f);
    // Sideways by 1025/1026, or by 1033/1034 when those give nothing.
    input.axes.clear();
    Look(VECTOR3D(0, 0, -1));
    input.axes[{1033, 1034}] = 1.0f;
    const VECTOR3D side = CameraAt();
    ASSERT_EQ(RunFrame(100), 0);
    EXPECT_NEAR(CameraAt().x, side.x + 7200.0f, 0.5f);
    input.axes[{1025, 1026}] = -0.5f;
    ASSERT_EQ(RunFrame(100), 0);
    EXPECT_NEAR(CameraAt().x, side.x + 3600.0f, 0.5f);
    input.axes.clear();
    // Leaving the mode gives the commands back.
    camera->RestorePrevCamMode();
    EXPECT_EQ(input.LocksOf(&fly), 0);
    EXPECT_EQ(camera->HandlePlayerDropCheat(), 0) << "not flying";
    g_ObjectManager.SetCameraObject(nullptr);
    EXPECT_EQ(fly.UpdateCamera(), -9);
    g_ObjectManager.SetCameraObject(cameraObject);
}

// ---- Volume ----

// Ten minutes of play at 30 frames a second, changing every 20 seconds between the modes, chains
// of cut cameras and shakes: no frame holds a NaN, and every chain and shake gives back what it took.
TEST_F(CameraModesTest, TenMinutesThroughEveryModeLeaveNothingBehind) {
    UseDisplay();
    SetHeroParam(PlayerDef::FromPlayerOffsetY, 500.0f);
    MakeHero(VECTOR3D(16000, 0, 16000));
    MakeCamera();
    Object* target = Make(kCrateRow, VECTOR3D(12000, 300, 9000), 10.0f);
    camera->SetTargetObject(target);
    SetRowParam(kCutRow, CutCameraDef::LockPlayer, 1);
    std::vector<CutCam*> cuts;
    for (int i = 0; i < 50; ++i)
        cuts.push_back(MakeObject<CutCam>(i % 2 ? kCutRow2 : kCutRow,
                                          VECTOR3D(14000.0f + 100.0f * i, 1500, 20000.0f - 50.0f * i)));
    Object* spawner = Make(kCrateRow, VECTOR3D(0, 0, 0), 10.0f);
    ObjInitParams spawned;
    spawned.SetSpawner(spawner);
    Object* above = Make(kCrateRow, VECTOR3D(0, 0, 0), 10.0f);
    const int depth = camera->ModeStackCount();
    ::Frame before;
    constexpr int kPhase = 600;  // 20 seconds
    int shakes = 0, chains = 0;
    for (int frame = 0; frame < 18000; ++frame) {
        const int phase = (frame / kPhase) % 7, at = frame % kPhase;
        // The hero walks a slow circle; the target drifts the other way.
        const float a = frame * 0.004f;
        MoveHero(VECTOR3D(16000 + 3000 * std::cos(a), 0, 16000 + 3000 * std::sin(a)));
        Move(target, VECTOR3D(16000 - 6000 * std::cos(a * 1.3f), 300, 16000 - 6000 * std::sin(a * 1.3f)));
        if (at == 0) {
            input.axes.clear();
            g_pjsFPAim.SetRawVector(VECTOR2D(0.0f, 0.0f));
            const ECameraMode modes[] = {eCameraFollowTracking, eCameraFollowFixed, eCameraFollowAimed,
                                         eCameraFirstPerson,    eCameraFixed,       eCameraFly,
                                         eCameraFollowTracking};
            camera->SetCameraMode(modes[phase]);
        }
        if (phase == 3) g_pjsFPAim.SetRawVector(VECTOR2D(0.2f, at < 300 ? 1.0f : -1.0f));
        if (phase == 4) {
            // The track object straight above, then beside, then none.
            if (at < 200) Move(above, CameraAt() + VECTOR3D(0, 4000, 0));
            camera->SetTrackObject(at < 200 ? above : at < 400 ? target : nullptr);
        }
        if (phase == 5) input.axes[{1016, 1015}] = at < 300 ? 0.3f : -0.3f;
        if (phase == 6 && at >= 100 && at < 100 + 50 * 4 && (at - 100) % 4 == 0) {
            const int i = (at - 100) / 4;
            if (i == 0) before = cameraObject->GetFrame();
            Send(cuts[i]->GetEngineObject(), 1);
            if (i == 49) {
                Send(cuts[0]->GetEngineObject(), 2);
                ASSERT_TRUE(cameraObject->GetFrame() == before) << "chain " << chains;
                ASSERT_EQ(camera->ModeStackCount(), depth + 1) << "back to the phase's own mode";
                ASSERT_TRUE(input.locks.empty());
                ++chains;
            }
        }
        if (frame % 600 == 300 && shakes < 30) {
            const float d = 12000.0f * shakes / 29.0f;
            MakeObject<CameraShake>(kShakeRow, CameraAt() + VECTOR3D(d, 0, 0), &spawned);
            ++shakes;
        }
        ASSERT_EQ(RunAll(), 0);
        ASSERT_TRUE(Finite(cameraObject->GetFrame())) << "frame " << frame << " mode " << phase;
        if (at == kPhase - 1) {
            camera->RestorePrevCamMode();
            ASSERT_EQ(camera->ModeStackCount(), depth);
        }
    }
    EXPECT_EQ(shakes, 30);
    EXPECT_GE(chains, 4);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(RunAll(), 0);
    EXPECT_EQ(camera->GetMaxCameraShakeX(), 0.0f);
    EXPECT_EQ(camera->GetMaxCameraShakeY(), 0.0f);
    EXPECT_TRUE(input.locks.empty());
}

// ---- Registry rows ----

TEST(CameraDefinitionsTest, RowsCarryTheirNamesAndDefaults) {
    struct Case {
        unsigned int classId;
        int index;
        const char* display;
        unsigned int value;
    };
    const auto f = [](float v) { return static_cast<unsigned int>(AsInt(v)); };
    const Case cases[] = {
        {CameraDef::kClassId, CameraDef::CenterTrackPoint, "Always Face Track (Look-At) Point?", 0},
        {CameraDef::kClassId, CameraDef::AngularRubberBand, "Angular Rubberbanding (facing)", f(10.0f)},
        {CameraDef::kClassId, CameraDef::FixPitchTime, "Time To Interpolate After a Pitch (sec.)", f(1.0f)},
        {CameraDef::kClassId, CameraDef::CollisionMinDelta,
         "Minimum Interpolation Percentage During Collision", f(20.0f)},
        {CameraDef::kClassId, CameraDef::CollisionFrames,
         "Max. Collision Frames Before Snapping Clear (-1 = unused)", 4},
        {CameraDef::kClassId, CameraDef::FreelookVertSpeed, "Camera Freelook Vertical Speed (rad./sec.)",
         f(0.5f)},
        {CameraDef::kClassId, CameraDef::LookSpringYawAng, "Look Spring Yaw Angle Max. (deg.)", 0},
        {CameraDef::kClassId, CameraDef::LookSpringPitchAng, "Look Spring Pitch Angle Max. (deg.)", 0},
        {CameraDef::kClassId, CameraDef::CameraFPRotateSpeed, "Camera Rotation Speed (degrees/s)", f(150.0f)},
        {CameraDef::kClassId, CameraDef::CameraFPMaxPitch, "Max Pitch Angle (degrees)", f(75.0f)},
        {CameraDef::kClassId, CameraDef::BaseFlySpeed, "Fly Mode Base Movement Speed (wu/sec.)", f(6000.0f)},
        {CameraDef::kClassId, CameraDef::BaseFlyTurnSpeed, "Base Turn Speed (rad./sec.)", f(2.0f)},
        {CameraDef::kClassId, CameraDef::AnalogFlyScale, "Analog Movement Scale Multiplier", f(12.0f)},
        {CameraDef::kClassId, CameraDef::AnalogFlyTurnScale, "Analog Turn Scale Multiplier", f(4.0f)},
        {CameraDef::kClassId, CameraDef::MaxRotationSpeed, "Max. Rotation Speed To Align Target (deg./sec.)",
         f(400.0f)},
        {CameraDef::kClassId, CameraDef::AimedAccelFactor,
         "Acceleration Factor For Turn Rate (higher = faster)", f(4.0f)},
        {CameraDef::kClassId, CameraDef::StartTurnBorder, "Start Turning (side) Border (% of screen width)",
         f(15.0f)},
        {CameraDef::kClassId, CameraDef::StartPitchBorder,
         "Start Pitching (tilt) Border (% of screen height)", f(10.0f)},
        {CutCameraDef::kClassId, CutCameraDef::MsgStartCut, "Message To Start Cut", 1},
        {CutCameraDef::kClassId, CutCameraDef::MsgEndCut, "Message To End Cut", 2},
        {CutCameraDef::kClassId, CutCameraDef::CutType, "Cut Ends Based On", 0},
        {CutCameraDef::kClassId, CutCameraDef::Duration, "Duration of Cut (sec)", f(3.0f)},
        {CutCameraDef::kClassId, CutCameraDef::LockPlayer, "Lock Player Input", 0},
        {CutCameraDef::kClassId, CutCameraDef::TrackInstance, "Track Instance", 0},
        {CutCameraDef::kClassId, CutCameraDef::PlayerMoveLockAngle,
         "Lock Player Direction When Switching Cameras (degs)", f(90.0f)},
        {CameraShakeDef::kClassId, CameraShakeDef::MaxXPerturbation, "Maximum X Perturbation (lu)", f(0.7f)},
        {CameraShakeDef::kClassId, CameraShakeDef::MaxYPerturbation, "Maximum Y Perturbation (lu)", f(0.35f)},
        {CameraShakeDef::kClassId, CameraShakeDef::Duration, "Duration", f(1.0f)},
        {CameraShakeDef::kClassId, CameraShakeDef::FadeTime, "Fade Time", f(1.0f)},
        {CameraShakeDef::kClassId, CameraShakeDef::MinDistance,
         "Maximum Distance From Camera For Max Perturbation (lu)", f(10000.0f)},
        {CameraShakeDef::kClassId, CameraShakeDef::MaxDistance, "Zero Perturbation Distance (lu)",
         f(10000.0f)},
        {CameraShakeDef::kClassId, CameraShakeDef::MsgOn, "Message To Turn On", 1},
        {PlayerDef::kClassId, PlayerDef::FromPlayerOffsetX, "First Person X-axis Offset From Player (wu)", 0},
        {PlayerDef::kClassId, PlayerDef::FromPlayerOffsetY, "First Person Y-axis Offset From Player (wu)",
         f(500.0f)},
        {PlayerDef::kClassId, PlayerDef::FromPlayerOffsetZ, "First Person Z-axis Offset From Player (wu)", 0},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(c.classId), c.index);
        ASSERT_NE(p, nullptr) << c.display;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, c.value) << c.display;
    }
}

}  // namespace cameramodestest_cpp
}  // namespace
}  // namespace cameratest
