// The fly camera's "drop" with the game's own hero: the hero lands where the flying camera is and
// faces the camera's horizontal view; outside fly mode nothing moves.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Player/PlayerTestSupport.h"

namespace cameratest {
namespace {
namespace flydroptest_cpp {

constexpr DatabaseID kRowsDb = 0x37;

class FlyDropTest : public playertest::PlayerFixture {
protected:
    enum { kCameraRow = kFirstOwnRow };

    void SetUp() override {
        ColliderTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SetUpRows(kRowsDb, {GameCamera::kClassId}));
        g_GameState.UpdateTime();
    }
    void TearDown() override {
        if (cameraObject) cameraObject->SetQFLObject(NullQFLObject::Get());
        camera.reset();
        g_ObjectManager.SetCameraObject(nullptr);
        PlayerFixture::TearDown();
    }

    Object* cameraObject = nullptr;
    std::unique_ptr<GameCamera> camera;
};

TEST_F(FlyDropTest, DropPutsTheHeroWhereTheFlyingCameraIs) {
    Player* hero = MakeHero(VECTOR3D(2000, 0, 2000));
    g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    cameraObject = Place(nullptr, VECTOR3D(6000, 800, -3000), first + kCameraRow, 50.0f);
    camera = std::make_unique<GameCamera>(cameraObject);
    cameraObject->SetQFLObject(camera.get());
    ASSERT_EQ(camera->Initialize(nullptr), 0);
    // The camera looks down and to the side; the hero takes only its horizontal heading.
    g_Land.PreMove(cameraObject);
    cameraObject->GetFrameDirty().FaceDirection(VECTOR3D(1, -1, -1), false, 2, 1, true, false, false);
    cameraObject->Moved();
    g_Land.PostMove(cameraObject);

    EXPECT_EQ(camera->HandlePlayerDropCheat(), 0) << "not flying";
    EXPECT_EQ(hero->GetEngineObject()->GetPosition(), VECTOR3D(2000, 0, 2000));

    camera->SetCameraMode(eCameraFly);
    ASSERT_EQ(camera->HandlePlayerDropCheat(), 1);
    EXPECT_EQ(hero->GetEngineObject()->GetPosition(), VECTOR3D(6000, 800, -3000));
    const VECTOR3D facing = -hero->GetEngineObject()->GetFrame().NAxis(2);
    EXPECT_NEAR(facing.x, 0.70710678f, 1e-5f);
    EXPECT_NEAR(facing.y, 0.0f, 1e-6f);
    EXPECT_NEAR(facing.z, -0.70710678f, 1e-5f);
    camera->RestorePrevCamMode();
}

}  // namespace flydroptest_cpp
}  // namespace
}  // namespace cameratest
