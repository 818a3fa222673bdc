// Level-transition saves: a level left is kept in memory and comes back as it was left when the
// player returns; a level entered from scratch or never left is loaded from its file; the saves
// travel with a saved game and a load gives back exactly the saves it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "Engine/Core/GameState.h"
#include "Engine/Save/SaveTestSupport.h"
#include "support/Volume.h"

namespace {
namespace transitionsavetest_cpp {

using namespace savetest;

class TransitionSaves : public SaveFixture {
protected:
    void WriteLevels() {
        WriteTemplates();
        WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}, {"position", {1, 2, 3}}}}), "T.lvl");
        WriteLevel(json::array({{{"id", 5}, {"template", {2, 2}}, {"position", {7, 0, 7}}}}), "U.lvl");
        WriteLevel(json::array({{{"id", 6}, {"template", {2, 2}}}}), "V.lvl");
    }
    // What a transition does around the file manager: the flag, the save of the level left and the
    // level let go in transition mode.
    static int Leave(const char* to, bool& fresh) {
        g_GameState.SetTransitioning(true);
        const int made = g_LoadSaveFileManager.MakeTransitionSave();
        g_EngineInterface.FreeLevelData(1);
        char path[256];
        std::snprintf(path, sizeof path, "%s", to);
        const int entered = made == 0 ? g_LoadSaveFileManager.TransitionToLevel(path, fresh) : made;
        g_GameState.SetTransitioning(false);
        return entered;
    }
    void TearDown() override {
        g_GameState.SetTransitioning(false);
        SaveFixture::TearDown();
    }
};

TEST_F(TransitionSaves, ALevelLeftComesBackAsItWasLeftUnlessEnteredFromScratch) {
    WriteLevels();
    ASSERT_EQ(Load(), 0);
    ById(1)->SetPosition(VECTOR3D(40.0f, 0.0f, 50.0f));
    Game(ById(1))->value = 41;

    bool fresh = false;
    ASSERT_EQ(Leave("Levels/U.lvl", fresh), 0);
    EXPECT_TRUE(fresh) << "never left: from its file";
    ASSERT_NE(ById(5), nullptr);
    EXPECT_EQ(ById(1), nullptr);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 1);
    EXPECT_STREQ(g_LoadSaveFileManager.GetTransitionSavePath(0), "Levels/T.lvl");

    // Back, the path written otherwise: the same save.
    fresh = false;
    ASSERT_EQ(Leave("LEVELS\\t.LVL", fresh), 0);
    EXPECT_FALSE(fresh) << "restored from its transition save";
    ASSERT_NE(ById(1), nullptr);
    EXPECT_FLOAT_EQ(ById(1)->GetPosition().x, 40.0f);
    EXPECT_EQ(Game(ById(1))->value, 41);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 2);

    // Leaving again overwrites its save; with the fresh flag set the level comes from its file and
    // the old save stays.
    ById(1)->SetPosition(VECTOR3D(90.0f, 0.0f, 90.0f));
    fresh = false;
    ASSERT_EQ(Leave("Levels/U.lvl", fresh), 0);
    fresh = true;
    ASSERT_EQ(Leave("Levels/T.lvl", fresh), 0);
    ASSERT_NE(ById(1), nullptr);
    EXPECT_FLOAT_EQ(ById(1)->GetPosition().x, 1.0f) << "from the level file";
    EXPECT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 2);
    fresh = false;
    ASSERT_EQ(Leave("Levels/U.lvl", fresh), 0);
    fresh = false;
    ASSERT_EQ(Leave("Levels/T.lvl", fresh), 0);
    EXPECT_FLOAT_EQ(ById(1)->GetPosition().x, 1.0f) << "the save made on the last exit";
}

TEST_F(TransitionSaves, AMissingLevelIsReportedAndFails) {
    WriteLevels();
    ASSERT_EQ(Load(), 0);
    ErrorSink::Clear();
    bool fresh = false;
    EXPECT_EQ(Leave("Levels/Missing.lvl", fresh), LoadSaveFileManager::kFailed);
    EXPECT_TRUE(fresh);
    EXPECT_TRUE(Logged("Failed to open level file Levels/Missing.lvl!"));
    EXPECT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 1) << "the level left was kept";
}

// A saved game made after three levels carries three saves; its load replaces whatever the list
// holds, and each save still restores its level.
TEST_F(TransitionSaves, ASavedGameCarriesItsTransitionSavesAndItsLoadReplacesTheList) {
    WriteLevels();
    ASSERT_EQ(Load(), 0);
    ById(1)->SetPosition(VECTOR3D(33.0f, 0.0f, 0.0f));
    bool fresh = false;
    ASSERT_EQ(Leave("Levels/U.lvl", fresh), 0);
    ASSERT_EQ(Leave("Levels/V.lvl", fresh), 0);
    ASSERT_EQ(g_LoadSaveFileManager.MakeTransitionSave(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 3);

    DataResource block(eDataResourceWrite);
    ASSERT_EQ(block.CreateResource(1, 0), 0);
    ASSERT_EQ(g_LoadSaveFileManager.SaveTransitionSaves(&block), 0);
    ASSERT_EQ(block.CloseResource(), 0);
    g_LoadSaveFileManager.FreeTransitionSaves();
    fresh = false;
    ASSERT_EQ(Leave("Levels/U.lvl", fresh), 0);  // another list: one save, of V
    ASSERT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 1);

    block.SetMode(eDataResourceRead);
    ASSERT_EQ(block.LoadResource(1), 0);
    ASSERT_EQ(g_LoadSaveFileManager.LoadTransitionSaves(&block), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 3);
    EXPECT_STREQ(g_LoadSaveFileManager.GetTransitionSavePath(0), "Levels/T.lvl");
    EXPECT_STREQ(g_LoadSaveFileManager.GetTransitionSavePath(1), "Levels/U.lvl");
    EXPECT_STREQ(g_LoadSaveFileManager.GetTransitionSavePath(2), "Levels/V.lvl");
    fresh = false;
    ASSERT_EQ(Leave("Levels/T.lvl", fresh), 0);
    EXPECT_FALSE(fresh);
    ASSERT_NE(ById(1), nullptr);
    EXPECT_FLOAT_EQ(ById(1)->GetPosition().x, 33.0f);

    // A block cut short or with a count it cannot hold changes nothing.
    struct Case {
        std::vector<int> words;
        const char* what;
    } const cases[] = {
        {{}, "no count"}, {{-1}, "negative"}, {{1 << 20}, "more than it holds"}, {{2, 0}, "cut"}};
    for (const Case& c : cases) {
        DataResource bad(eDataResourceWrite);
        ASSERT_EQ(bad.CreateResource(1, 0), 0);
        for (int w : c.words) bad.Write(w);
        ASSERT_EQ(bad.CloseResource(), 0);
        bad.SetMode(eDataResourceRead);
        ASSERT_EQ(bad.LoadResource(1), 0);
        EXPECT_EQ(g_LoadSaveFileManager.LoadTransitionSaves(&bad), -1) << c.what;
        EXPECT_EQ(g_LoadSaveFileManager.GetNumTransitionSaves(), 3) << c.what;
    }
}

// A hundred transitions round three levels, the way from V back to T one way, every tenth
// destination missing: each level comes back as it was left until the one-way exit drops every
// save, a missing destination enters the level left again from its save, and the saves' memory
// stops growing once each level has been left once.
TEST_F(TransitionSaves, AHundredTransitionsKeepEachLevelAsItWasLeft) {
    WriteLevels();
    ASSERT_EQ(Load(), 0);
    const std::map<std::string, int> objectOf = {
        {"Levels/T.lvl", 1}, {"Levels/U.lvl", 5}, {"Levels/V.lvl", 6}};
    const std::map<std::string, std::string> next = {
        {"Levels/T.lvl", "Levels/U.lvl"}, {"Levels/U.lvl", "Levels/V.lvl"}, {"Levels/V.lvl", "Levels/T.lvl"}};
    std::map<std::string, float> leftAs;  // the mark each level was left with while its save is kept
    std::string here = "Levels/T.lvl";
    float mark = 100.0f;
    unsigned int mostBlocks = 0;
    int restored = 0, failed = 0;
    const int turns = testsupport::VolumeTurns(100);
    for (int turn = 1; turn <= turns; ++turn) {
        ById(objectOf.at(here))->SetPosition(VECTOR3D(mark, 0.0f, 0.0f));
        leftAs[here] = mark;
        mark += 1.0f;
        const bool missing = turn % 10 == 0;
        const std::string to = missing ? "Levels/Missing.lvl" : next.at(here);
        bool fresh = false;
        int entered = Leave(to.c_str(), fresh);
        if (missing) {
            ASSERT_EQ(entered, LoadSaveFileManager::kFailed) << turn;
            ++failed;
            Logged("Failed to open level file");
            // Back into the level left, from the save just made.
            fresh = false;
            char path[256];
            std::snprintf(path, sizeof path, "%s", here.c_str());
            g_GameState.SetTransitioning(true);
            entered = g_LoadSaveFileManager.TransitionToLevel(path, fresh);
            g_GameState.SetTransitioning(false);
            ASSERT_EQ(entered, 0) << turn;
            ASSERT_FALSE(fresh) << turn;
        } else {
            ASSERT_EQ(entered, 0) << turn;
            here = to;
        }
        Object* object = ById(objectOf.at(here));
        ASSERT_NE(object, nullptr) << turn;
        if (leftAs.count(here)) {
            EXPECT_FALSE(fresh) << turn;
            ++restored;
            EXPECT_FLOAT_EQ(object->GetPosition().x, leftAs.at(here)) << turn << " " << here;
        } else {
            EXPECT_TRUE(fresh) << turn;
        }
        // The way from V to T is one way: no level is kept any more.
        if (!missing && here == "Levels/T.lvl") {
            g_LoadSaveFileManager.FreeTransitionSaves();
            leftAs.clear();
        }
        // Each save's memory: the blocks of its stream, reused when the level is left again.
        for (int i = 0; i < g_LoadSaveFileManager.GetNumTransitionSaves(); ++i) {
            const unsigned int blocks =
                g_LoadSaveFileManager.FindTransitionSave(g_LoadSaveFileManager.GetTransitionSavePath(i))
                    ->pStream->GetBlockCount();
            if (turn <= 10)
                mostBlocks = std::max(mostBlocks, blocks);
            else
                EXPECT_LE(blocks, mostBlocks) << turn;
        }
        EXPECT_LE(g_LoadSaveFileManager.GetNumTransitionSaves(), 3) << turn;
    }
    EXPECT_EQ(failed, turns / 10);
    EXPECT_GT(restored, turns / 5);
}

}  // namespace transitionsavetest_cpp
}  // namespace
