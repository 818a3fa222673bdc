// The quest and map screens: every region reached listed with its quests, opening on the current
// region; the map with a path piece and a star per region reached and an indicator gliding to the
// selected region, moved only within the regions reached.
#include <gtest/gtest.h>

#include <cmath>

#include "../GUI/MapRegionTestSupport.h"
#include "Game/GUI/GUIControls.h"
#include "Game/Player/MapGUI.h"
#include "Game/Player/QuestGUI.h"

namespace {
namespace questandmapscreenstest_cpp {

using guitest::Draw;
using maptest::MapRegionTest;

class QuestScreenTest : public MapRegionTest {};

// Regions 1 to 3 with their quests in the order they started, the current region's name line
// the list's top line; a region without quests has the no-quest line.
TEST_F(QuestScreenTest, ALevelInRegionThreeListsRegionsOneToThreeOpeningOnRegionThree) {
    Regions(4);
    LevelRegion(3);
    Map().AddQuest(0, {0x770011, 1});
    Map().AddQuest(0, {0x770012, 0});
    Map().AddQuest(2, {0x770013, 0});
    QuestGUI screen(QuestScreen());
    GUIControl_Listbox* list = screen.GetListbox();
    ASSERT_NE(list, nullptr);
    // name, rule, two quests; name, rule, no-quest line; name, rule, one quest.
    ASSERT_EQ(list->GetNumChildren(), 10);
    EXPECT_EQ(screen.GetTopLine(), 7);
    EXPECT_EQ(static_cast<GUIControl_Text*>(list->GetChild(7))->GetTextId(), DataUnitID(0x770102));
    EXPECT_EQ(list->GetChild(1)->GetStatus(), eGUIInactive) << "the rule takes no focus";
    // A ticked box for the completed quest, an empty one for the open ones.
    auto icon = [&](int line) {
        return static_cast<GUIControl_Texture*>(list->GetChild(line)->GetChild(0))->GetSourceSize();
    };
    EXPECT_FLOAT_EQ(icon(2).x, 19.0f);
    EXPECT_EQ(list->GetChild(2)->GetNumChildren(), 2);
    EXPECT_EQ(list->GetChild(6)->GetNumChildren(), 0) << "the no-quest text box has no icon";
    EXPECT_FLOAT_EQ(list->GetChild(6)->GetSize().x, list->GetSize().x);
    // 1009 closes it.
    auto* owner = new GUI(-1);
    auto* held = new QuestGUI(QuestScreen());
    owner->Add(held);
    EXPECT_FALSE(held->ProcessInput(1003));
    EXPECT_TRUE(held->ProcessInput(1009));
    EXPECT_EQ(owner->GetNumChildren(), 0);
    delete owner;
}

TEST_F(QuestScreenTest, ALevelBeyondTheListOrBeforeItListsOnlyTheRegionsThatExist) {
    Regions(2);
    for (auto [number, lines] : {std::pair{5, 6}, {0, 0}, {-1, 0}}) {
        LevelRegion(number);
        QuestGUI screen(QuestScreen());
        EXPECT_EQ(screen.GetListbox()->GetNumChildren(), lines) << number;
    }
    QuestGUI none(-1);
    EXPECT_EQ(none.GetListbox(), nullptr);
}

class MapScreenTest : public MapRegionTest {
protected:
    // A full-screen map (640 x 448) whose quarters are the 128 x 128 sheet: 2.5 x 1.75 pixels a texel.
    int MapScreen() {
        using M = MapGUIDef;
        const int row = Screen(M::kClassId, 0.0f, 0.0f, 100.0f, 100.0f);
        for (int p : {M::MapUL, M::MapUR, M::MapLL, M::MapLR, M::PathTex})
            SetParam(row, p, static_cast<int>(sheet->GetID()));
        SetParam(row, M::RegionNameCtl, -1);
        SetParam(row, M::RegionDescCtl, -1);
        return row;
    }
};

TEST_F(MapScreenTest, TheIndicatorRestsOnTheCurrentRegionAndGlidesHalfTheWayAFrameAtATenthOfASecond) {
    Regions(3);
    LevelRegion(3);
    MapGUI map(MapScreen());
    map.SetupAll();
    ASSERT_TRUE(map.IsSetupComplete());
    EXPECT_FLOAT_EQ(map.GetMapScale().x, 2.5f);
    EXPECT_FLOAT_EQ(map.GetMapScale().y, 1.75f);
    EXPECT_EQ(map.GetCurrentRegion(), 2);
    // Region 3's point (300, 150) less half the indicator (121 x 118).
    EXPECT_FLOAT_EQ(map.GetIndicatorPos().x, 300.0f * 2.5f - 60.5f);
    EXPECT_FLOAT_EQ(map.GetIndicatorPos().y, 150.0f * 1.75f - 59.0f);

    EXPECT_FALSE(map.ProcessInput(1006)) << "down on the last region reached";
    EXPECT_FALSE(map.IsIndicatorMoving());
    map.ProcessInput(1005);
    EXPECT_EQ(map.GetCurrentRegion(), 1);
    ASSERT_TRUE(map.IsIndicatorMoving());
    g_GameState.SetTimeStep(0.1f);
    const VECTOR2D target = map.IndicatorTarget(1);
    float remaining = map.GetIndicatorPos().x - target.x;
    int frames = 0;
    for (; map.IsIndicatorMoving() && frames < 100; ++frames) {
        // Showing another region's controls asks for a set-up, which the tree's draw gives.
        if (!map.IsSetupComplete()) map.SetupAll();
        map.Update();
        const float now = map.GetIndicatorPos().x - target.x;
        if (map.IsIndicatorMoving()) {
            EXPECT_NEAR(now, remaining * 0.5f, 1e-3f) << frames;
        }
        remaining = now;
    }
    EXPECT_LT(frames, 100);
    // It stops short of the target once a step is below a tenth of a pixel in both axes.
    EXPECT_GT(std::fabs(map.GetIndicatorPos().x - target.x), 0.0f);
    EXPECT_LT(std::fabs(map.GetIndicatorPos().x - target.x), 0.2f + 1e-4f);
    // The region is clamped to those reached.
    map.ChangeRegion(-5);
    EXPECT_EQ(map.GetCurrentRegion(), 0);
    map.ChangeRegion(9);
    EXPECT_EQ(map.GetCurrentRegion(), 2);
}

TEST_F(MapScreenTest, TheMapDrawsItsQuartersThenAPathAndStarPerRegionReachedThenTheIndicator) {
    Regions(3);
    LevelRegion(2);
    MapGUI map(MapScreen());
    map.SetupAll();
    ASSERT_TRUE(map.IsSetupComplete());
    backend.draws.clear();
    map.DrawBeforeChildren();
    // Four quarters, a path piece and a star for each of two regions (a piece of size 0 draws
    // nothing), and the indicator.
    ASSERT_GE(backend.draws.size(), 4u);
    EXPECT_FLOAT_EQ(backend.draws[1].x0, 320.0f) << "the upper-right quarter";
    EXPECT_FLOAT_EQ(backend.draws[3].y0, 224.0f) << "the lower-right quarter";
    const Draw& last = backend.draws.back();
    EXPECT_FLOAT_EQ(last.x0, map.GetIndicatorPos().x);
    EXPECT_FLOAT_EQ(last.x1 - last.x0, 121.0f) << "the indicator at texel size";

    // Textures missing: the screen reports it and stays black.
    MapGUI broken(Screen(MapGUIDef::kClassId, 0.0f, 0.0f, 100.0f, 100.0f));
    ErrorSink::Clear();
    broken.SetupAll();
    EXPECT_FALSE(broken.IsSetupComplete());
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"Invalid Texture or Texture pending for Map GUI"});
}

}  // namespace questandmapscreenstest_cpp
}  // namespace
