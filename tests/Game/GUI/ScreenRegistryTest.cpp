// The registry rows of the story, map, quest, inventory and 3-D icon templates against the
// designers' labels, keys and defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"

namespace {
namespace screenregistrytest_cpp {

// A label of nullptr is one the designers gave none; a default of 0 is what a row without one holds.
struct Row {
    const char* name;
    const char* key;
    double value;
    bool isFloat;
};

Row F(const char* name, const char* key, double v = 0.0) { return {name, key, v, true}; }
Row I(const char* name, const char* key, double v = 0.0) { return {name, key, v, false}; }

void ExpectRows(unsigned int classId, int first, const std::vector<Row>& rows) {
    const ObjectDefinition* def = FindObjectDefinition(classId);
    ASSERT_NE(def, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int index = first + static_cast<int>(i);
        const ObjParam* p = GetObjParam(def, index);
        ASSERT_NE(p, nullptr) << std::hex << classId << std::dec << " " << index;
        if (rows[i].name) {
            EXPECT_STREQ(p->pszDisplayName, rows[i].name) << index;
        }
        EXPECT_STREQ(p->pszKey, rows[i].key) << index;
        if (rows[i].isFloat) {
            float f;
            std::memcpy(&f, &p->uiDefault, sizeof f);
            EXPECT_FLOAT_EQ(f, static_cast<float>(rows[i].value)) << rows[i].key;
        } else {
            EXPECT_EQ(p->uiDefault, static_cast<unsigned int>(rows[i].value)) << rows[i].key;
        }
    }
}

TEST(ScreenRegistry, TheStoryScreensRowsFrom14) {
    ExpectRows(GUIStoryDef::kClassId, 14,
               {I("Story Text", "StoryText"), I("Story Sound to Play", "StorySound"),
                F("Time to Fade In (sec)", "StoryImageFadeIn", 0.5),
                F("Time to Fade Out (sec)", "StoryImageFadeOut", 0.5),
                F("Height of Story Image (%)", "StoryImageHeight", 60), I("Story Text Box", "StoryTextbox"),
                I("'X To Skip' Static Text Field", "StoryXToSkip"),
                F("Non-auto Scroll Time (sec)", "StoryManualScrollTime"),
                F("Non-auto Time to Wait Before Scrolling (sec)", "StoryManualScrollPause", 3),
                I("Upper Left Image", "StoryImageUL"), I("Upper Right Image", "StoryImageUR"),
                I("Bottom Left Image", "StoryImageBL"), I("Bottom Right Image", "StoryImageBR")});
}

TEST(ScreenRegistry, TheMapRegionAndTheMapScreen) {
    ExpectRows(
        MapRegionDef::kClassId, 0,
        {I("Region Name", "Name"), I("Region Description", "Desc"), F("Map X Position (tx)", "MapPosX"),
         F("Map Y Position (tx)", "MapPosY"), F("Texture X Position", "TexPosX"),
         F("Texture Y Position", "TexPosY"), F("Texture X Size", "TexSizeX"), F("Texture Y Size", "TexSizeY"),
         F("Texture X Offset", "TexOffsetX"), F("Texture Y Offset", "TexOffsetY")});
    ExpectRows(MapGUIDef::kClassId, 14,
               {I("Upper Left Texture", "MapUL"), I("Upper Right Texture", "MapUR"),
                I("Lower Left Texture", "MapLL"), I("Lower Right Texture", "MapLR"),
                I("Path/Star Texture", "PathTex"), F("Indicator X Position", "IndXPos", 135),
                F("Indicator Y Position", "IndYPos", 3), F("Indicator X Size", "IndXSize", 121),
                F("Indicator Y Size", "IndYSize", 118), F("Star X Position", "StarXPos"),
                F("Star Y Position", "StarYPos"), F("Star X Size", "StarXSize", 19),
                F("Star Y Size", "StarYSize", 19), I("Region Name Text Control", "RegionNameCtl"),
                I("Region Description Textbox Control", "RegionDescCtl")});
}

TEST(ScreenRegistry, TheQuestScreenAndNotice) {
    ExpectRows(QuestGUIDef::kClassId, 14,
               {I(nullptr, "Texture"),
                F(nullptr, "UpArrowXPos", 92),
                F(nullptr, "UpArrowYPos", 3),
                F(nullptr, "UpArrowXSize", 28),
                F(nullptr, "UpArrowYSize", 16),
                F(nullptr, "DownArrowXPos", 63),
                F(nullptr, "DownArrowYPos", 3),
                F(nullptr, "DownArrowXSize", 28),
                F(nullptr, "DownArrowYSize", 16),
                F(nullptr, "UncheckedXPos", 35),
                F(nullptr, "UncheckedYPos", 3),
                F(nullptr, "UncheckedXSize", 19),
                F(nullptr, "UncheckedYSize", 16),
                F(nullptr, "CheckedXPos", 6),
                F(nullptr, "CheckedYPos", 3),
                F(nullptr, "CheckedXSize", 19),
                F(nullptr, "CheckedYSize", 16),
                I(nullptr, "Listbox"),
                I(nullptr, "HRule"),
                I(nullptr, "RegionTextCtl"),
                I(nullptr, "DescTextBox"),
                I(nullptr, "NoQuestText")});
    ExpectRows(
        QuestHUDDef::kClassId, 20,
        {I(nullptr, "Texture"), F(nullptr, "IconXPos"), F(nullptr, "IconYPos"), F(nullptr, "IconXSize"),
         F(nullptr, "IconYSize"), F(nullptr, "CIconXPos"), F(nullptr, "CIconYPos"), F(nullptr, "CIconXSize"),
         F(nullptr, "CIconYSize"), I(nullptr, "TextBox")});
}

TEST(ScreenRegistry, TheInventoryItsCellsAndTheIcon) {
    ExpectRows(GUIInventoryDef::kClassId, 14,
               {F("Cell Width (Screen %)", "CellWidth", 15), F("Cell Height (Screen %)", "CellHeight", 15),
                F("Horiz. Space Between Cells (Screen %)", "CellXSpacing", 2),
                F("Vert. Space Between Cells (Screen %)", "CellYSpacing", 2),
                F("Space From Right Edge of Screen (Screen %)", "BorderXSpacing", 5),
                F("Space From Bottom Edge of Screen (Screen %)", "BorderYSpacing", 5),
                F("Time to Scroll Row Horizontally (sec)", "SelectionScrollTime", 0.15),
                F("Time to Scroll Row Vertically (sec)", "RowScrollTime", 0.15),
                F("Time to Scroll When Entering Inventory (sec)", "EnterExitScrollTime", 0.3),
                F("Time to Fade Row/Cell in After Changing Selection (sec)", "FadeInTime", 0.12),
                I("Enter Inventory", "EnterSound"), I("Exit Inventory", "ExitSound"),
                I("Change Selection Right/Left", "ChangeSelectionSound"),
                I("Change Selection Up/Down", "ChangeSelectionRowSound"),
                I("Item Description Box", "ItemDescriptionBox"), I("Item Name Text Style", "DescName"),
                I("Item Description Text Style", "DescText")});
    ExpectRows(
        GUIInventoryCellDef::kClassId, 14,
        {I("Active 3D Icon", "Active3DIcon"), I("Inactive 3D Icon", "Inactive3DIcon"),
         I("Cell Font", "InventoryCellFont", 0), F("Selected Icon Scale Amount", "SelectedCellScale", 1.3),
         F("X Offset for Dual Icon (Screen %)", "DualIconOffsetX", 5),
         F("Y Offset for Dual Icon (Screen %)", "DualIconOffsetY", 5)});
    ExpectRows(
        Def3dIconDef::kClassId, 20,
        {I("Ambient Color", "AmbientColor", 0x333333), I("Directional Light Color", "DirColor", 0xE5E5B2),
         F("Alpha (0 - 1)", "AlphaVal", 1), F("FOV (degrees)", "ModelFOV", 30)});
}

}  // namespace screenregistrytest_cpp
}  // namespace
