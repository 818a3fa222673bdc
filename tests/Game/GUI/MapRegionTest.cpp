// The map regions: one per entry of the UI template's list, quests kept by their template's
// identifier, the save record of every region in list order, and loads that refuse what their
// bytes cannot hold.
#include <gtest/gtest.h>

#include <vector>

#include "Game/GUI/MapRegionArray.h"
#include "MapRegionTestSupport.h"
#include "Shared/DataResource.h"

namespace {
namespace mapregiontest_cpp {

using maptest::MapRegionTest;
using maptest::R;
using maptest::UI;

class MapRegionsTest : public MapRegionTest {
protected:
    std::vector<int> Saved(const MapRegionArray& map) {
        std::vector<unsigned char> bytes(4096);
        DataResource out(eDataResourceWrite, 0, bytes.data(), 4096, false);
        map.Save(&out);
        std::vector<int> words(out.BytesWritten() / 4);
        DataResource in(eDataResourceRead, 0, bytes.data(), out.BytesWritten(), false);
        for (int& w : words) in.Read(&w);
        return words;
    }
};

TEST_F(MapRegionsTest, OneRegionPerListEntryWithItsTemplatesValuesAndNoneOutside) {
    MapRegionArray map;
    map.Initialize();
    EXPECT_EQ(map.GetCount(), 0) << "no list";
    Regions(3);
    map.EnsureInitialized();
    ASSERT_EQ(map.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const MapRegion* r = map.GetMapRegion(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetRegion(), i);
        EXPECT_EQ(r->GetRegionNameID(), DataUnitID(0x770100 + i));
        EXPECT_EQ(r->GetRegionDescID(), DataUnitID(0x770200 + i));
        VECTOR2D offset{-1.0f, -1.0f}, pos;
        r->GetMapPositionInfo(&offset, &pos);
        EXPECT_FLOAT_EQ(pos.x, 100.0f * static_cast<float>(i + 1));
        EXPECT_FLOAT_EQ(offset.x, 0.0f);
    }
    EXPECT_EQ(map.GetMapRegion(-1), nullptr);
    EXPECT_EQ(map.GetMapRegion(3), nullptr);
    EXPECT_FALSE(map.AddQuest(3, {0x770001, 0})) << "outside the array nothing is written";
    EXPECT_FALSE(map.AddQuest(-1, {0x770001, 0}));
    // The reached regions are clamped to the list: a level beyond it reaches the last.
    EXPECT_EQ(map.RegionsReached(0), 0);
    EXPECT_EQ(map.RegionsReached(2), 2);
    EXPECT_EQ(map.RegionsReached(7), 3);
    EXPECT_EQ(map.RegionsReached(-4), 0);
    // A list entry that names no template gives a region without one.
    SetList(ui, UI::RegionList, {regions[0], -1});
    map.Initialize();
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetMapRegion(1)->GetTemplate(), nullptr);
    EXPECT_EQ(map.GetMapRegion(1)->GetRegionNameID(), DataUnitID(0));
}

TEST_F(MapRegionsTest, QuestsGrowFromTwelveByDoublingAndAreFoundByIdentifierInRegionOrder) {
    Regions(2);
    MapRegionArray map;
    map.Initialize();
    MapRegion* r = map.GetMapRegion(0);
    for (int i = 0; i < 11; ++i) r->AddQuest({DataUnitID(0x770000 + i), 0});
    EXPECT_EQ(r->GetQuestCapacity(), 12);
    r->AddQuest({0x77000B, 0});
    EXPECT_EQ(r->GetQuestCapacity(), 24) << "the count plus one would reach 12";
    ASSERT_TRUE(map.AddQuest(1, {0x770003, 1}));
    EXPECT_EQ(map.GetQuestInfo(0x770003), &r->GetQuest(3)) << "the first region first";
    EXPECT_EQ(map.GetMapRegion(1)->GetQuestInfo(0x770003)->completed, 1);
    EXPECT_EQ(map.GetQuestInfo(0x779999), nullptr);
}

TEST_F(MapRegionsTest, TheRecordIsEachRegionsCountThenIdentifierAndFlagPerQuestWithNoCountOfRegions) {
    Regions(3);
    MapRegionArray map;
    map.Initialize();
    map.AddQuest(0, {0x770011, 1});
    map.AddQuest(0, {0x770012, 0});
    EXPECT_EQ(Saved(map), (std::vector<int>{2, 0x770011, 1, 0x770012, 0, 0, 0}));

    // A load rebuilds the array from the list first, and reads every region in order.
    map.AddQuest(2, {0x770013, 1});
    const std::vector<int> words = Saved(map);
    std::vector<unsigned char> bytes(words.size() * 4);
    DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    for (int w : words) out.Write(w);
    MapRegionArray loaded;
    loaded.AddQuest(0, {0x770099, 0});
    DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    ASSERT_EQ(loaded.Load(&in), 0);
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(Saved(loaded), words);
    EXPECT_EQ(loaded.GetQuestInfo(0x770013)->completed, 1);
}

TEST_F(MapRegionsTest, ARegionRefusesACountItsBytesCannotHoldAndACutRecord) {
    Regions(1);
    struct Case {
        std::vector<int> words;
        int result;
        int quests;
    } cases[] = {
        {{1, 0x770011, 1}, 0, 1},
        {{2, 0x770011, 1}, -1, 0},           // two quests need 16 bytes, 8 are left
        {{0x40000000, 0x770011, 1}, -1, 0},  // a count no record could hold
        {{-1}, -1, 0},
        {{1, 0x770011}, -1, 0},  // the flag is missing
        {{}, -1, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes(c.words.size() * 4 + 4);
        DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        for (int w : c.words) out.Write(w);
        MapRegion region(0);
        region.AddQuest({0x770055, 0});
        DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(c.words.size() * 4),
                        false);
        EXPECT_EQ(region.Load(&in), c.result) << c.words.size();
        EXPECT_EQ(region.GetNumQuests(), c.quests) << c.words.size();
    }
}

// A record carried into another level keeps naming its quest: the identifier is resolved in the
// template database of the moment, and a quest whose template is gone has no text.
TEST_F(MapRegionsTest, AQuestRecordKeepsItsTemplatesIdentifierAcrossDatabases) {
    const int quest = WithId(Row(QuestDef::kClassId));
    SetParam(quest, QuestDef::Desc, 0x770500);
    const QuestInfo info{Id(quest), 0};
    EXPECT_EQ(info.GetQuestTemplate(), quest);
    EXPECT_EQ(info.GetQuestDescID(), DataUnitID(0x770500));
    // With its database gone the identifier names no row, and the record no text.
    g_Templatedb.RemoveDatabase(m_Databases.back());
    m_Databases.pop_back();
    EXPECT_EQ(info.GetQuestTemplate(), -1);
    EXPECT_EQ(info.GetQuestDescID(), DataUnitID(0));
    const int other = WithId(Row(MapRegionDef::kClassId));
    const QuestInfo notAQuest{Id(other), 0};
    EXPECT_EQ(notAQuest.GetQuestDescID(), DataUnitID(0)) << "a template of another class has no quest text";
}

}  // namespace mapregiontest_cpp
}  // namespace
