// The overlay's order over the world: the pending-pause icon blinks once a second while a pause
// waits for its data and stays hidden otherwise; with no flare and no tint nothing else is drawn.
#include <gtest/gtest.h>

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Game/Flow/Overlay.h"
#include "Game/HUD/HUDTexture.h"
#include "Game/HUD/HUDTestSupport.h"

namespace {
namespace overlaytest_cpp {

unsigned int g_uiClock = 0;
unsigned int Clock() { return g_uiClock; }

class OverlayTest : public hudtest::HUDTest {
protected:
    void SetUp() override {
        HUDTest::SetUp();
        SetMillisecondClock(&Clock);
        icon = std::make_unique<HUDTexture>(Hud(HUDTextureDef::kClassId, 5.0f, 5.0f, false, 0.0f, 0.0f));
        icon->Hide();
        g_pHUDBlinky = icon.get();
    }
    void TearDown() override {
        g_pHUDBlinky = nullptr;
        g_GameState.SetPendingPauseMode(false, false);
        while (g_GameState.GetPendingPauseCount() > 0) g_GameState.DecrementPendingPauseCount();
        SetMillisecondClock(nullptr);
        HUDTest::TearDown();
    }
    // Whether the icon shows after the overlay drew at clock `ms`.
    bool ShownAt(unsigned int ms) {
        g_uiClock = ms;
        g_overlay.DrawAll();
        return icon->GetStatus() != eGUIHidden;
    }
    std::unique_ptr<HUDTexture> icon;
};

TEST_F(OverlayTest, ThePendingPauseIconBlinksOnceASecondWhileAPauseIsPending) {
    g_GameState.SetPendingPauseMode(true, false);
    struct Case {
        unsigned int ms;
        bool shown;
    };
    const Case cases[] = {{1000, false}, {1250, false}, {1500, false}, {1501, true},
                          {1999, true},  {2000, false}, {2500, false}, {2501, true}};
    for (const Case& c : cases) EXPECT_EQ(ShownAt(c.ms), c.shown) << c.ms;
    while (g_GameState.GetPendingPauseCount() > 0) g_GameState.DecrementPendingPauseCount();
    for (unsigned int ms : {1501u, 1999u, 2700u}) EXPECT_FALSE(ShownAt(ms)) << ms;
    EXPECT_TRUE(backend.draws.empty()) << "no flare, no worn item, no tint: nothing drawn";
}

}  // namespace overlaytest_cpp
}  // namespace
