// Fixtures of the map-region, quest and map-screen tests: the HUD tests' display, a GUI manager,
// map-region rows listed in the UI template, the level's "Map Region" and the game's carried data
// emptied around each test.
#pragma once

#include <memory>
#include <vector>

#include "../HUD/HUDTestSupport.h"
#include "Engine/World/Parameters.h"
#include "Game/GUI/GUIManager.h"
#include "Game/Player/TransitionPersistentGameData.h"

namespace maptest {

using R = MapRegionDef;
using UI = UserInterfacePropertiesDef;

class MapRegionTest : public hudtest::HUDTest {
protected:
    void SetUp() override {
        HUDTest::SetUp();
        g_TransitionPersistentData.Clear();
        g_pGUIManager = new GUIManager();
    }
    void TearDown() override {
        delete g_pGUIManager;
        g_pGUIManager = nullptr;
        g_TransitionPersistentData.Clear();
        g_GameState.SetLevelParams(nullptr);
        HUDTest::TearDown();
    }
    // The list parameter `index` of `row` holds `entries`.
    void SetList(int row, int index, const std::vector<int>& entries) {
        TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count + static_cast<int>(entries.size())));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[index] = static_cast<int>((entries.size() << 16) | static_cast<size_t>(count));
        for (size_t i = 0; i < entries.size(); ++i) data[static_cast<size_t>(count) + i] = entries[i];
    }
    // `n` regions in the UI template's list: region i is named 0x770100 + i, described 0x770200 + i,
    // at map texel (100 (i + 1), 50 (i + 1)).
    void Regions(int n) {
        regions.clear();
        for (int i = 0; i < n; ++i) {
            const int row = Row(R::kClassId);
            SetParam(row, R::Name, 0x770100 + i);
            SetParam(row, R::Desc, 0x770200 + i);
            SetFloat(row, R::MapPosX, 100.0f * static_cast<float>(i + 1));
            SetFloat(row, R::MapPosY, 50.0f * static_cast<float>(i + 1));
            regions.push_back(row);
        }
        SetList(ui, UI::RegionList, regions);
    }
    // The level's "Map Region", counted from 1.
    void LevelRegion(int number) {
        m_pLevelBlock = std::make_unique<TemplateParameters>();
        m_pLevelBlock->AddParams(LevelPropertiesDef::kNumParams);
        for (int i = 0; i < LevelPropertiesDef::kNumParams; ++i) *m_pLevelBlock->GetPointer(i, -1) = 0;
        *m_pLevelBlock->GetPointer(LevelPropertiesDef::MapRegion, -1) = number;
        m_LevelParams.SetBlock(m_pLevelBlock.get());
        g_GameState.SetLevelParams(&m_LevelParams);
    }
    // The newest row, given an identifier of its database as a level's templates have.
    int WithId(int row) {
        g_Templatedb(row)->SetTemplateId(
            static_cast<DataUnitID>((static_cast<unsigned int>(m_Databases.back()) << 16) | 1u));
        return row;
    }
    // The quest screen over the HUD sheet: its list, rule, region name and description, and the
    // no-quest text 0x770900.
    int QuestScreen() {
        using Q = QuestGUIDef;
        const int row = Screen(Q::kClassId, 10.0f, 10.0f, 80.0f, 80.0f);
        SetParam(row, Q::Listbox, Screen(ListboxControlDef::kClassId, 10.0f, 20.0f, 50.0f, 60.0f));
        SetParam(row, Q::HRule, Screen(HorizontalRuleDef::kClassId, 0.0f, 0.0f, 50.0f, 1.0f));
        SetParam(row, Q::RegionTextCtl, Screen(StaticTextControlDef::kClassId, 0.0f, 0.0f, 50.0f, 5.0f));
        SetParam(row, Q::DescTextBox, Screen(TextBoxDef::kClassId, 0.0f, 0.0f, 50.0f, 5.0f));
        SetParam(row, Q::NoQuestText, 0x770900);
        SetParam(row, Q::Texture, static_cast<int>(sheet->GetID()));
        return row;
    }
    static MapRegionArray& Map() { return g_TransitionPersistentData.GetMapRegions(); }
    static DataUnitID Id(int row) { return g_Templatedb.GetIDFromTemplate(row); }

    std::vector<int> regions;

private:
    std::unique_ptr<TemplateParameters> m_pLevelBlock;
    ParamClass m_LevelParams;
};

}  // namespace maptest
