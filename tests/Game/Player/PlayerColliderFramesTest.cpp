// "Show Player Collider" in whole frames: the hero's collider leaf spheres drawn by the engine's
// frame function through the console's renderer, read back from the frame files the headless host
// writes, where the hero stands and following it, and nothing of them with the switch off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Main/EngineControl.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerTestSupport.h"

namespace {

constexpr DatabaseID kRowsDb = 0x36;

class PlayerColliderFramesTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        ColliderTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SetUpRows(kRowsDb));
        g_GameState.UpdateTime();
        // The test runs the hero's passes itself; the frames leave the object manager alone (and
        // whatever earlier tests left queued in it).
        savedObjectUpdate = g_DebugSettings.GetState(DEBUGFLAG_ENABLE_OBJECT_UPDATE);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_OBJECT_UPDATE, 0);
        ASSERT_NO_FATAL_FAILURE(frames.Open("collider-frames", false));
    }
    void TearDown() override {
        if (hero && Player::s_idShowColliderCheat >= 0 &&
            g_pDebug->GetDynamicCheatCode(Player::s_idShowColliderCheat))
            g_pDebug->HandleDynamicCheatCode(Player::s_idShowColliderCheat);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_OBJECT_UPDATE, savedObjectUpdate);
        frames.Close();
        PlayerFixture::TearDown();
    }

    // The hero with its collider object spawned from its template and given the test shape.
    void MakeHero(const VECTOR3D& at) {
        hero = PlayerFixture::MakeHero(at);
        ASSERT_FALSE(HasFailure()) << "the hero and its collider object";
    }

    // The hero's run and detect passes, moved by `motion` between them as root motion would, then
    // one whole frame of the engine, shown and written; its picture as the file holds it.
    std::vector<uint32_t> Frame(const VECTOR3D& motion = VECTOR3D()) {
        PlayerFixture::Frame(hero, motion);
        return frames.Next();
    }

    // Pixels of the spheres' green: green lit, red and blue dark.
    static int Green(const std::vector<uint32_t>& p) {
        int n = 0;
        for (uint32_t c : p) n += IsGreen(c);
        return n;
    }
    // Mean column of those pixels.
    static float MeanX(const std::vector<uint32_t>& p) {
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < p.size(); ++i)
            if (IsGreen(p[i])) {
                sum += static_cast<double>(i % 640);
                ++n;
            }
        return n ? static_cast<float>(sum / n) : -1.0f;
    }
    static bool IsGreen(uint32_t c) {
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return g > 0x30 && r < 0x10 && b < 0x10;
    }

    Player* hero = nullptr;
    int savedObjectUpdate = 1;
    enginetest::EngineFrames frames;
};

TEST_F(PlayerColliderFramesTest, ShowPlayerColliderDrawsTheLeafSpheresWhereTheHeroIs) {
    ASSERT_NO_FATAL_FAILURE(MakeHero(VECTOR3D(8000, 0, 8000)));
    // The camera 800 units south of the hero at its middle sphere's height, looking north (-z).
    SimpleFrame view;
    view.position = VECTOR3D(8000, 90, 8800);
    EngineUpdateCamera(view);
    ASSERT_TRUE(frames.Draw());
    ASSERT_GE(Player::s_idShowColliderCheat, 0) << "the first player registers the switch";

    const std::vector<uint32_t> off = Frame();
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(Green(off), 0) << "nothing drawn with the switch off";

    // The hero's run reads the switch; the frames drawn from the next one on show the spheres.
    g_pDebug->HandleDynamicCheatCode(Player::s_idShowColliderCheat);
    Frame();
    const std::vector<uint32_t> still = Frame();
    ASSERT_FALSE(still.empty());
    EXPECT_GT(Green(still), 1000) << "three spheres";
    const float centre = MeanX(still);
    EXPECT_NEAR(centre, 320.0f, 8.0f) << "straight ahead, where the hero stands";

    // Walking right, they go with the hero.
    float last = centre;
    for (int f = 0; f < 4; ++f) {
        const std::vector<uint32_t> walk = Frame(VECTOR3D(60.0f, 0.0f, 0.0f));
        ASSERT_FALSE(walk.empty());
        EXPECT_GT(Green(walk), 1000) << f;
        EXPECT_GT(MeanX(walk), last + 5.0f) << f;
        last = MeanX(walk);
    }

    // Switched off again, the spheres go with the next frame.
    g_pDebug->HandleDynamicCheatCode(Player::s_idShowColliderCheat);
    EXPECT_EQ(Green(Frame()), 0);
}

}  // namespace
