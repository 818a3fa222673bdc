// Quests at volume: sixty quests over three levels and ten map regions, started in one level and
// completed in the same one, the next or the one after, the game saved and loaded after every
// transition while the next level's template database has moved every quest's row; the quest and
// map screens opened in every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../GUI/MapRegionTestSupport.h"
#include "Engine/World/GameMessage.h"
#include "Game/GUI/GUIControls.h"
#include "Game/Level/Quest.h"
#include "Game/Player/MapGUI.h"
#include "Game/Player/QuestGUI.h"
#include "Shared/DataResource.h"

namespace {
namespace questvolumetest_cpp {

using maptest::MapRegionTest;
using Q = QuestGUIDef;

class QuestVolumeTest : public MapRegionTest {
protected:
    void TearDown() override {
        FreeLevel();
        MapRegionTest::TearDown();
    }
    // The quest screen: the empty box 19 texels wide, the ticked one 20.
    int QuestScreen() {
        const int row = MapRegionTest::QuestScreen();
        SetFloat(row, Q::UncheckedXSize, 19.0f);
        SetFloat(row, Q::CheckedXSize, 20.0f);
        return row;
    }
    int MapScreen() {
        using M = MapGUIDef;
        const int row = Screen(M::kClassId, 0.0f, 0.0f, 100.0f, 100.0f);
        for (int p : {M::MapUL, M::MapUR, M::MapLL, M::MapLR, M::PathTex})
            SetParam(row, p, static_cast<int>(sheet->GetID()));
        SetParam(row, M::RegionNameCtl, Screen(StaticTextControlDef::kClassId, 0.0f, 80.0f, 50.0f, 5.0f));
        SetParam(row, M::RegionDescCtl, Screen(TextBoxDef::kClassId, 0.0f, 85.0f, 50.0f, 10.0f));
        return row;
    }
    // A quest object of the level on the template with this identifier, wherever its row now is.
    Quest* Place(DataUnitID id) {
        const int row = g_Templatedb.GetIndexFromId(id);
        auto object = std::make_unique<Object>();
        SimpleFrame f;
        object->MakeObject(row, g_Templatedb(row), &f, true);
        auto quest = std::make_unique<Quest>(object.get());
        object->SetQFLObject(quest.get());
        Quest* q = quest.get();
        m_Level.push_back({std::move(object), std::move(quest)});
        return q;
    }
    // The level's objects go with it.
    void FreeLevel() {
        for (auto& [object, quest] : m_Level) {
            g_ObjectManager.RemoveFromDestroyQueue(object.get());
            object->SetQFLObject(NullQFLObject::Get());
            object->Free();
        }
        m_Level.clear();
    }
    // A saved game loaded again: the carried data through its record.
    void SaveAndLoad() {
        std::vector<unsigned char> bytes(64 * 1024);
        DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        ASSERT_EQ(g_TransitionPersistentData.Save(&out), 0);
        g_TransitionPersistentData.Clear();
        DataResource in(eDataResourceRead, 0, bytes.data(), out.BytesWritten(), false);
        ASSERT_EQ(g_TransitionPersistentData.Load(&in), 0);
    }
    // The next level's database: one row fewer ahead of the quests moves every quest's row.
    void DropRowAhead(size_t which) {
        g_Templatedb.RemoveDatabase(m_Databases[which]);
        m_Databases.erase(m_Databases.begin() + static_cast<long>(which));
    }
    static void Send(QFLObject* to, int number) {
        g_pMessage->SendMessage(nullptr, to->GetEngineObject(), number, nullptr);
    }

    std::vector<std::pair<std::unique_ptr<Object>, std::unique_ptr<Quest>>> m_Level;
};

struct Record {
    DataUnitID id = 0, text = 0;
    int region = -1;  // where it was started, -1 not yet
    int order = 0;    // when it was started
    bool completed = false;
};

TEST_F(QuestVolumeTest, SixtyQuestsKeepTheirTextsAndTicksAcrossThreeLevelsTenRegionsAndSaves) {
    constexpr int kVisits = 8, kQuests = 60;
    Regions(10);
    SetParam(ui, maptest::UI::QuestHUD, -1);
    const int questScreen = QuestScreen(), mapScreen = MapScreen();
    // Rows ahead of the quests, one dropped at every transition.
    const size_t ahead = m_Databases.size();
    for (int i = 0; i < kVisits; ++i) Row(MapRegionDef::kClassId);
    std::vector<Record> quests(kQuests);
    for (int q = 0; q < kQuests; ++q) {
        const int row = WithId(Row(QuestDef::kClassId));
        quests[size_t(q)].text = DataUnitID(0x771000 + q);
        SetParam(row, QuestDef::Desc, static_cast<int>(quests[size_t(q)].text));
        quests[size_t(q)].id = Id(row);
    }
    // The three levels' map regions, counted from 1; the visits go round them.
    const int levelRegion[3] = {3, 7, 10};
    // Quest q starts in visit q % 6, in that visit's level, and is completed (q % 3) visits later.
    auto startVisit = [](int q) { return q % 6; };
    auto completeVisit = [&](int q) { return startVisit(q) + q % 3; };

    int started = 0;
    for (int visit = 0; visit < kVisits; ++visit) {
        SCOPED_TRACE(visit);
        const int number = levelRegion[visit % 3];
        LevelRegion(number);
        for (int q = 0; q < kQuests; ++q) {
            Record& r = quests[size_t(q)];
            if (startVisit(q) == visit) {
                Send(Place(r.id), 350);
                r.region = number - 1;
                r.order = started++;
            }
            if (completeVisit(q) == visit) {
                // In another level than the one that started it, a quest object of the same
                // template completes it.
                Send(Place(r.id), 351);
                r.completed = true;
            }
        }
        // Every region holds exactly the quests started in it, in the order they were started.
        for (int i = 0; i < 10; ++i) {
            std::vector<const Record*> want;
            for (const Record& r : quests)
                if (r.region == i) want.push_back(&r);
            std::sort(want.begin(), want.end(),
                      [](const Record* a, const Record* b) { return a->order < b->order; });
            const MapRegion* region = Map().GetMapRegion(i);
            ASSERT_NE(region, nullptr);
            ASSERT_EQ(region->GetNumQuests(), static_cast<int>(want.size())) << "region " << i;
            for (size_t k = 0; k < want.size(); ++k) {
                EXPECT_EQ(region->GetQuest(int(k)).questId, want[k]->id);
                EXPECT_EQ(region->GetQuest(int(k)).completed, want[k]->completed ? 1 : 0);
            }
        }
        EXPECT_EQ(Map().GetMapRegion(10), nullptr);

        // The quest screen lists the regions reached, each quest with its own text and tick.
        QuestGUI list(questScreen);
        GUIControl_Listbox* box = list.GetListbox();
        ASSERT_NE(box, nullptr);
        int line = 0;
        for (int i = 0; i < number; ++i) {
            if (i == number - 1) {
                EXPECT_EQ(list.GetTopLine(), line) << "it opens on the level's region";
            }
            ASSERT_LT(line + 1, box->GetNumChildren());
            EXPECT_EQ(static_cast<GUIControl_Text*>(box->GetChild(line))->GetTextId(),
                      DataUnitID(0x770100 + i));
            line += 2;
            const MapRegion* region = Map().GetMapRegion(i);
            for (int k = 0; k < region->GetNumQuests(); ++k, ++line) {
                const QuestInfo& info = region->GetQuest(k);
                const Record* r = nullptr;
                for (const Record& c : quests)
                    if (c.id == info.questId) r = &c;
                ASSERT_NE(r, nullptr);
                GUI* hbox = box->GetChild(line);
                ASSERT_EQ(hbox->GetNumChildren(), 2);
                EXPECT_FLOAT_EQ(static_cast<GUIControl_Texture*>(hbox->GetChild(0))->GetSourceSize().x,
                                r->completed ? 20.0f : 19.0f);
                EXPECT_EQ(static_cast<GUIControl_Textbox*>(hbox->GetChild(1))->GetTextId(), r->text);
            }
            if (region->GetNumQuests() == 0) ++line;
        }
        EXPECT_EQ(line, box->GetNumChildren());

        // The map shows the regions reached, the level's chosen, and moves only among them.
        MapGUI map(mapScreen);
        EXPECT_EQ(map.GetRegionsReached(), number);
        EXPECT_EQ(map.GetCurrentRegion(), number - 1);
        EXPECT_EQ(map.GetNumChildren(), 2 * number);
        for (int to : {-3, 0, number + 4, number - 1}) {
            map.ChangeRegion(to);
            EXPECT_GE(map.GetCurrentRegion(), 0);
            EXPECT_LT(map.GetCurrentRegion(), number);
        }
        if (HasFailure()) return;

        // The transition: the level's objects go, the next level's database has moved the rows,
        // and the game is saved and loaded.
        FreeLevel();
        DropRowAhead(ahead);
        SaveAndLoad();
    }
    for (const Record& r : quests) {
        EXPECT_TRUE(r.completed);
        EXPECT_GE(r.region, 0);
    }
}

}  // namespace questvolumetest_cpp
}  // namespace
