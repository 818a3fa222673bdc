// The registry rows of the front end's templates against the designers' labels and defaults, and
// the common screen parameters at the same indices in every definition that has them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Game/GUI/GUI.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"
#include "Shared/TalvoDlls.h"

namespace {
namespace guiregistrytest_cpp {

using D = GUI::CommonDef;

float AsFloat(unsigned int bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Each row: the display name and key the parameter has at its running index.
struct Row {
    const char* name;
    const char* key;
};

void ExpectRows(unsigned int classId, int first, const std::vector<Row>& rows) {
    const ObjectDefinition* def = FindObjectDefinition(classId);
    ASSERT_NE(def, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ObjParam* p = GetObjParam(def, first + static_cast<int>(i));
        ASSERT_NE(p, nullptr) << std::hex << classId << std::dec << " " << first + i;
        EXPECT_STREQ(p->pszDisplayName, rows[i].name) << first + i;
        EXPECT_STREQ(p->pszKey, rows[i].key) << first + i;
    }
}

const std::vector<Row> kCommon = {{"X Alignment, Relative to Parent", "XAlign"},
                                  {"X Position (% of screen width)", "XPos"},
                                  {"Y Alignment, Relative to Parent", "YAlign"},
                                  {"Y Position (% of screen height)", "YPos"},
                                  {"X Size (% of screen width)", "XSize"},
                                  {"Y Size (% of screen height)", "YSize"},
                                  {"Change Focus Axis", "ChangeFocusAxis"},
                                  {"Wrap Focus Changes?", "WrapFocus"},
                                  {"'Active' Background Color", "BackgroundColor"},
                                  {"'Inactive' Background Color", "DimBackgroundColor"},
                                  {"'Focused' Background Color", "FocusedBackgroundColor"},
                                  {"Background Transparency (%)", "Transparency"},
                                  {"Border Texture", "BorderTexture"},
                                  {"Border Size (% of screen)", "BorderSize"}};

TEST(GUIRegistry, TheCommonScreenParametersHoldTheirLabelsDefaultsAndIndicesEverywhere) {
    int definitions = 0;
    for (unsigned int id = 0x10001; const ObjectDefinition* def = FindObjectDefinition(id); ++id) {
        const ObjParam* first = GetObjParam(def, 0);
        if (def->dwObjectType != 18 || !first || std::strcmp(first->pszKey, "XAlign") != 0) continue;
        ++definitions;
        SCOPED_TRACE(def->pszName);
        ExpectRows(id, 0, kCommon);
        EXPECT_FLOAT_EQ(AsFloat(GetObjParam(def, D::XSize)->uiDefault), 100.0f);
        EXPECT_FLOAT_EQ(AsFloat(GetObjParam(def, D::YSize)->uiDefault), 100.0f);
        EXPECT_FLOAT_EQ(AsFloat(GetObjParam(def, D::Transparency)->uiDefault), 100.0f);
        EXPECT_EQ(GetObjParam(def, D::ChangeFocusAxis)->uiDefault, 1u) << "Up/Down";
        EXPECT_EQ(GetObjParam(def, D::WrapFocus)->uiDefault, 1u) << "Yes";
        EXPECT_FLOAT_EQ(AsFloat(GetObjParam(def, D::BorderSize)->uiDefault), 0.0f);
    }
    EXPECT_GT(definitions, 20);
}

TEST(GUIRegistry, TheTextControlsBorderAndFontRowsAreTheDesignersOnes) {
    const std::vector<Row> text = {{"Text", "String"},
                                   {"Font", "Font"},
                                   {"Text Justification", "Justify"},
                                   {"Top Margin (Screen %)", "TopMargin"},
                                   {"Bottom Margin (Screen %)", "BottomMargin"},
                                   {"Left Margin (Screen %)", "LeftMargin"},
                                   {"Right Margin (Screen %)", "RightMargin"},
                                   {"Text has shadow?", "Shadow"},
                                   {"'Active' Text Color", "TextColor"},
                                   {"'Inactive' Text Color", "DimTextColor"},
                                   {"'Focused' Text Color", "FocusedTextColor"}};
    for (unsigned int id : {StaticTextControlDef::kClassId, TextButtonDef::kClassId, TextBoxDef::kClassId})
        ExpectRows(id, 14, text);
    ExpectRows(TextBoxDef::kClassId, 25, {{"Grow Vertically To Accommodate Text?", "Resize"}});
    ExpectRows(GUIBorderDef::kClassId, 0,
               {{"Texture", "Texture"},
                {"Corner Size (width and height in texels)", "CornerSize"},
                {"Left X Coordinate in Texture (texels)", "TopLeftX"},
                {"Top Y Coordinate in Texture (texels)", "TopLeftY"},
                {"Inside Width -- Distance Between Corners (texels)", "InsideWidth"},
                {"Inside Height -- Distance Between Corners (texels)", "InsideHeight"},
                {"Difference Between Corner Size and Border Size (texels)", "InnerOffset"},
                {"Repeat or Stretch?", "BorderRepeat"}});
    EXPECT_STREQ(
        GetObjParam(FindObjectDefinition(GUIBorderDef::kClassId), GUIBorderDef::BorderRepeat)->pszChoices,
        "Stretch,Repeat");
    ExpectRows(FontDef::kClassId, 0, {{"Textures", "Textures"}});
    ExpectRows(ScreenBackgroundDef::kClassId, 0,
               {{"Background UL", "UL"},
                {"Background UC", "UC"},
                {"Background UR", "UR"},
                {"Background LL", "LL"},
                {"Background LC", "LC"},
                {"Background LR", "LR"}});
}

TEST(GUIRegistry, TheUserInterfaceTemplateHoldsItsFiftyFourRowsInOrder) {
    const std::vector<Row> rows = {{"Large Font", "LargeFont"},
                                   {"Smaller Font", "SmallerFont"},
                                   {"White Texture", "WhiteTexture"},
                                   {"Default Level", "DefaultLevel"},
                                   {"List of Map Regions", "RegionList"},
                                   {"Standard 'OK' Alert Box", "OKBox"},
                                   {"Standard 'Yes/No' Alert Box", "YesNoBox"},
                                   {"Standard Popup Message Box", "PopupBox"},
                                   {"Standard In-Game Message Box", "GameMessageBox"},
                                   {"Main Menu GUI", "MainGUI"},
                                   {"Level Select Screen", "LevelSelectGUI"},
                                   {"Quit Confirmation Dialog", "QuitConfirmGUI"},
                                   {"Pause Game GUI", "PauseGameGUI"},
                                   {"Select Screen GUI", "SelectGUI"},
                                   {"Quest GUI", "QuestGUI"},
                                   {"Quest HUD", "QuestHUD"},
                                   {"Stealth Meter HUD", "StealthMeterHUD"},
                                   {"Level Loading Meter", "LevelLoadingMeter"},
                                   {"Blinking Pending Pause Icon", "Blinky"},
                                   {"Map GUI", "MapGUI"},
                                   {"Load/Save GUI", "LoadSaveGUI"},
                                   {"In-Game Message List GUI", "GameMessageGUI"},
                                   {"Options Screen", "OptionsGUI"},
                                   {"Subtitle Textbox", "SubtitleTextbox"},
                                   {"Change Save Device GUI", "ChangeSaveDeviceGUI"},
                                   {"Format Save Device GUI", "FormatSaveDeviceGUI"},
                                   {"Screen Adjustment GUI", "ScreenAdjustGUI"},
                                   {"Audio Settings GUI", "AudioSettingsGUI"},
                                   {"Default Static Text Properties", "DefaultTextCtl"},
                                   {"Default Text Button Properties", "DefaultTextButton"},
                                   {"Default Textbox Properties", "DefaultTextBox"},
                                   {"Default HRule Properties", "DefaultHRule"},
                                   {"Quit Confirmation Text", "QuitConfirmText"},
                                   {"Memcard Title Name", "MemcardTitleName"},
                                   {"Memcard Settings Title Name", "MemcardSettingsTitleName"},
                                   {"Quest Complete:", "QuestCompleteStr"},
                                   {"'Save Successful' Text", "SaveSuccessStr"},
                                   {"'Load Successful' Text", "LoadSuccessStr"},
                                   {"'Invalid Save Device' Text", "InvalidDeviceStr"},
                                   {"'Load Failed' Text", "LoadFailedStr"},
                                   {"'Save Failed' Text", "SaveFailedStr"},
                                   {"GUI Change Focus Sound", "GUIChangeFocusSound"},
                                   {"GUI Confirm Sound", "GUISelectSound"},
                                   {"GUI Cancel Sound", "GUICancelSound"},
                                   {"GUI Reset Sound", "GUIResetSound"},
                                   {"GUI Error Sound", "GUIErrorSound"},
                                   {"GUI Music", "GUIMusic"},
                                   {"In Game Gui Music", "InGameGUIMusic"},
                                   {"Movie List", "OpeningMovieList"},
                                   {"Soundtrack List", "OpeningSoundList"},
                                   {"PS2 Save Device 1", "PS2_SaveDevice1"},
                                   {"PS2 Save Device 2", "PS2_SaveDevice2"},
                                   {"PC Save Device 1", "PC_SaveDevice1"},
                                   {"Unknown Device Text", "UnknownDevice"}};
    ASSERT_EQ(rows.size(), 54u);
    EXPECT_EQ(FindObjectDefinition(UserInterfacePropertiesDef::kClassId)->iNumParams, 54);
    ExpectRows(UserInterfacePropertiesDef::kClassId, 0, rows);
}

TEST(GUIRegistry, TheLayoutAndInputControlsRowsAreTheDesignersOnes) {
    ExpectRows(0x1017D, 14, {{"Horizontal Padding between elements (screen %)", "VPadding"}});
    ExpectRows(0x1017C, 14, {{"Vertical Padding between elements (screen %)", "VPadding"}});
    ExpectRows(0x1013E, 14, {{"Rule Color", "Color"}, {"Rule Thickness (px)", "Thickness"}});
    ExpectRows(0x1013F, 14,
               {{"Source Texture", "Texture"},
                {"Source X Position (tx)", "SrcPosX"},
                {"Source Y Position (tx)", "SrcPosY"},
                {"Source X Size (tx)", "SrcSizeX"},
                {"Source Y Size (tx)", "SrcSizeY"}});
    ExpectRows(0x10171, 14, {{"Text", "String"}});
    ExpectRows(0x10171, 25,
               {{"Checkbox texture", "CheckboxTex"},
                {"Unchecked Box X Pos", "UncheckedXPos"},
                {"Unchecked Box Y Pos", "UncheckedYPos"},
                {"Checked Box X Pos", "CheckedXPos"},
                {"Checked Box Y Pos", "CheckedYPos"},
                {"Checkbox X Size", "CheckboxXSize"},
                {"Checkbox Y Size", "CheckboxYSize"},
                {"Checkbox Label Position", "CheckboxPos"}});
    ExpectRows(0x10170, 14, {{"Text", "String"}});
    ExpectRows(0x10170, 25,
               {{"Slider Properties", "Slider"},
                {"Slider Label Position", "SliderPos"},
                {"Number of Divisions", "SliderDivs"}});
    ExpectRows(0x1010A, 14,
               {{"Scroll Speed factor", "ScrollSpeed"},
                {"Elements are fixed height?", "FixedHeightElements"},
                {"Element Height (% of screen height)", "ElementHeight"},
                {"Vertical alignment of elements when list is not full?", "VAlign"}});
    const ObjectDefinition* list = FindObjectDefinition(0x1010A);
    EXPECT_FLOAT_EQ(AsFloat(GetObjParam(list, 14)->uiDefault), 5.0f);
    EXPECT_EQ(GetObjParam(list, 15)->uiDefault, 1u);
    EXPECT_FLOAT_EQ(AsFloat(GetObjParam(list, 16)->uiDefault), 5.0f);
    EXPECT_EQ(GetObjParam(list, 17)->uiDefault, 1u) << "Center";
    EXPECT_EQ(GetObjParam(FindObjectDefinition(0x10171), 32)->uiDefault, 3u) << "Right";
}

// The front end's screens: the menus, the load and save screen, the device chooser, the format
// screen, the level selection, the screen adjustment and the audio settings.
TEST(GUIRegistry, TheFrontEndScreensRowsAreTheDesignersOnes) {
    ExpectRows(
        0x10127, 18,
        {{"String List", "StringList"}, {"Screen Background", "ScreenBG"}, {"Text Button", "TextButton"}});
    ExpectRows(0x10128, 21, {{"Level to Load for New Game", "NewGameLevel"}});
    ExpectRows(0x1014A, 14,
               {{"Screen Background", "ScreenBG"},
                {"Title Text Properties", "TitleText"},
                {"Listbox Properties", "Listbox"},
                {"Listbox 'Level' Text Properties", "ListboxLevelText"},
                {"Listbox 'Date' Text Properties", "ListboxDateText"},
                {"Instruction Text Properties", "InstructionText"},
                {"Status Line Text Properties", "StatusText"},
                {"Progress Bar", "ProgressBar"},
                {"Alert Box Properties", "AlertBox"},
                {"Listbox Horizontal Divider", "ListboxHRule"},
                {"Save-Game Size (kB)", "SaveSize"},
                {"Listbox Entry Focus Color", "ListBoxFocusColor"},
                {"Listbox Entry Focus Transparency (0-100)", "ListBoxFocusTransparency"},
                {"Load/Save Icons Texture", "Texture"},
                {"'New Save' Icon X Position (tx)", "NewSaveIconXPos"},
                {"'New Save' Icon Y Position (tx)", "NewSaveIconYPos"},
                {"'New Save' Icon X Size (tx)", "NewSaveIconXSize"},
                {"'New Save' Icon Y Size (tx)", "NewSaveIconYSize"},
                {"'Save Game' Text", "SaveStr"},
                {"'Saving Game' Text", "SavingStr"},
                {"'Save Error' Text", "SaveErrStr"},
                {"'Load Game' Text", "LoadStr"},
                {"'Loading Game' Text", "LoadingStr"},
                {"'Load Error' Text", "LoadErrStr"},
                {"Instruction Text", "InstructionStr"},
                {"Change Device Instruction Text", "ChangeDeviceStr"},
                {"'New Save Game' Text", "NewSaveSlotStr"},
                {"Not Enough Free Space For New Save", "NoFreeSpaceStr"},
                {"'No Saved Games' Text", "NoSavedGamesStr"},
                {"'Load Game?' Text", "LoadConfirmStr"},
                {"'Overwrite Saved Game?' Text", "OverwriteConfirmStr"},
                {"'Delete Saved Game?' Text", "DeleteConfirmStr"},
                {"'Format Device?'", "FormatConfirmStr"},
                {"'Free Space' Text", "FreeSpaceStr"},
                {"'Read Error' Text", "ReadErrStr"}});
    const ObjectDefinition* loadSave = FindObjectDefinition(0x1014A);
    EXPECT_EQ(GetObjParam(loadSave, 24)->uiDefault, 10u);
    EXPECT_EQ(GetObjParam(loadSave, 26)->uiDefault, 20u);
    for (int i : {28, 29}) EXPECT_FLOAT_EQ(AsFloat(GetObjParam(loadSave, i)->uiDefault), 0.0f) << i;
    for (int i : {30, 31}) EXPECT_FLOAT_EQ(AsFloat(GetObjParam(loadSave, i)->uiDefault), 64.0f) << i;
    ExpectRows(0x10164, 14,
               {{"Title Text Properties", "TitleText"},
                {"Listbox Properties", "Listbox"},
                {"Listbox Text Buttons", "TextButton"}});
    ExpectRows(0x10165, 14,
               {{"Message Text Properties", "TitleText"},
                {"Progress Bar Properties", "ProgressBar"},
                {"'OK' Button", "TextButton"},
                {"'Formatting...' Text", "FormattingStr"},
                {"'Successfully Formatted!' Text", "FormatSuccessStr"},
                {"'Format Failed.' Text", "FormatFailureStr"}});
    ExpectRows(0x1010B, 14,
               {{"Screen Background", "ScreenBG"},
                {"Level Listbox", "Listbox"},
                {"Level Listbox Text Buttons", "TextButton"}});
    ExpectRows(0x1016C, 14,
               {{"Screen Background", "ScreenBG"},
                {"Instruction Text", "InstructionBox"},
                {"Adjustment Granularity (px)", "Granularity"}});
    EXPECT_EQ(GetObjParam(FindObjectDefinition(0x1016C), 16)->uiDefault, 1u);
    ExpectRows(0x1016F, 14,
               {{"Screen Background", "ScreenBG"},
                {"Title Text Properties", "TitleCtl"},
                {"Effects Volume Properties", "EffectsVolCtl"},
                {"Music Volume Properties", "MusicVolCtl"},
                {"Stereo Checkbox Properties", "StereoCtl"},
                {"Subtitles Checkbox Properties", "SubtitlesCtl"},
                {"Instruction Text", "InstructionBox"},
                {"Test Sound", "TestSound"}});
}

}  // namespace guiregistrytest_cpp
}  // namespace
