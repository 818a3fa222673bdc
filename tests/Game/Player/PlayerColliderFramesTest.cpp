// "Show Player Collider" in whole frames: the hero's collider leaf spheres drawn by the engine's
// frame function through the console's renderer, read back from the frame files the headless host
// writes, where the hero stands and following it, red while a wall holds it back, and nothing of
// them with the switch off. "Display Messages" in the same frames: the collision messages of the
// hero and a wall it pushes against, one line each a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Main/EngineControl.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Game/Scenery/StaticScenery.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerTestSupport.h"

namespace {
namespace playercolliderframestest_cpp {

constexpr DatabaseID kRowsDb = 0x36;

class PlayerColliderFramesTest : public playertest::PlayerFixture {
protected:
    enum { kWallRow = kFirstOwnRow };

    void SetUp() override {
        ColliderTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SetUpRows(kRowsDb, {StaticObject::kClassId}));
        g_GameState.UpdateTime();
        // The test runs the hero's passes itself; the frames leave the object manager alone (and
        // whatever earlier tests left queued in it).
        savedObjectUpdate = g_DebugSettings.GetState(DEBUGFLAG_ENABLE_OBJECT_UPDATE);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_OBJECT_UPDATE, 0);
        ASSERT_NO_FATAL_FAILURE(frames.Open("collider-frames", false));
    }
    void TearDown() override {
        if (text) {
            g_Debug.SetObjectDebugOutput(savedText);
            text.reset();
        }
        if (hero && Player::s_idShowColliderCheat >= 0 &&
            g_pDebug->GetDynamicCheatCode(Player::s_idShowColliderCheat))
            g_pDebug->HandleDynamicCheatCode(Player::s_idShowColliderCheat);
        g_DebugSettings.SetState(DEBUGFLAG_ENABLE_OBJECT_UPDATE, savedObjectUpdate);
        // The last frames drawn still hold the models they drew.
        g_RenderedResources.ReleaseAllResources();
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
        if (beforeDraw) beforeDraw();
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

    static int Red(const std::vector<uint32_t>& p) {
        int n = 0;
        for (uint32_t c : p) n += (c & 0xFF) > 0x30 && ((c >> 8) & 0xFF) < 0x10 && ((c >> 16) & 0xFF) < 0x10;
        return n;
    }
    // The debug font's white.
    static int White(const std::vector<uint32_t>& p) {
        int n = 0;
        for (uint32_t c : p) n += (c & 0xFF) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && ((c >> 16) & 0xFF) > 0xE0;
        return n;
    }

    Player* hero = nullptr;
    int savedObjectUpdate = 1;
    enginetest::EngineFrames frames;
    std::function<void()> beforeDraw;         // between the hero's passes and the frame's drawing
    std::unique_ptr<ObjectDebugOutput> text;  // the positional texts, while a test puts its own in place
    ObjectDebugOutput* savedText = nullptr;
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

    // The hero's run reads the switch: the frame it draws shows the spheres.
    g_pDebug->HandleDynamicCheatCode(Player::s_idShowColliderCheat);
    EXPECT_GT(Green(Frame()), 1000) << "the first frame with the switch on";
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

// The hero walks east into a wall (a scenery object it collides with) 150 units away. Every
// frame it touches, the collider and the wall are told once each; with "Display Messages" on,
// each of those messages is one line of text in that frame, sender, receiver and what touched,
// and nothing stays for the next frame; with it off, no line. Held back by the wall, the
// collider's spheres are red.
TEST_F(PlayerColliderFramesTest, DisplayMessagesShowsEachTouchingPairOnceAFrame) {
    ASSERT_NO_FATAL_FAILURE(MakeHero(VECTOR3D(8000, 0, 8000)));
    Object* wall = Place(WallModel(), VECTOR3D(8150, 0, 8000), first + kWallRow);
    SimpleFrame view;
    view.position = VECTOR3D(8000, 90, 8800);
    EngineUpdateCamera(view);
    ASSERT_TRUE(frames.Draw());
    text = std::make_unique<ObjectDebugOutput>();
    savedText = g_Debug.GetObjectDebugOutput();
    g_Debug.SetObjectDebugOutput(text.get());
    g_DebugSettings.SetState(DEBUGFLAG_ENGINE_DEBUG_MESSAGES, 1);  // positional text is drawn

    std::vector<std::string> queued;
    beforeDraw = [&] {
        queued.clear();
        const ObjectDebugOutput* text = g_pDebug->GetObjectDebugOutput();
        for (int i = 0; text && i < text->NumPositionalTexts(); ++i)
            queued.push_back(text->GetPositionalText(i).text);
    };
    const VECTOR3D east(60.0f, 0.0f, 0.0f);
    const std::string toWall = "Collider > Static Object: touch", toHero = "Static Object > Collider: touch";

    // Switch off: the messages arrive, nothing of them is shown.
    int off = -1;
    for (int f = 0; f < 4; ++f) {
        const size_t before = Rec(wall).got.size();
        const std::vector<uint32_t> p = Frame(east);
        ASSERT_FALSE(p.empty());
        if (f >= 2) {
            EXPECT_EQ(Rec(wall).got.size(), before + 1) << "touching from the third frame on, " << f;
            EXPECT_TRUE(queued.empty()) << queued.front();
            off = White(p);
        }
    }
    EXPECT_LT(off, 50);

    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 1);
    g_pDebug->HandleDynamicCheatCode(Player::s_idShowColliderCheat);
    for (int f = 0; f < 4; ++f) {
        const size_t before = Rec(wall).got.size();
        const std::vector<uint32_t> p = Frame(east);
        ASSERT_FALSE(p.empty());
        ASSERT_EQ(Rec(wall).got.size(), before + 1) << f;
        EXPECT_EQ(std::count(queued.begin(), queued.end(), toWall), 1) << f;
        EXPECT_EQ(std::count(queued.begin(), queued.end(), toHero), 1) << f;
        // Beside them the collider's list of the models it touched, one a line (the test's
        // models have no name).
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "\n"), 1) << f;
        EXPECT_GT(White(p), off + 300) << "two lines of text, " << f;
        EXPECT_GT(Red(p), 1000) << "held back, " << f;
    }
    g_DebugSettings.SetState(DEBUGFLAG_DISPLAY_MESSAGES, 0);
}

}  // namespace playercolliderframestest_cpp
}  // namespace
