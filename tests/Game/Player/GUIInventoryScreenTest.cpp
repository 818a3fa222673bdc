// The inventory screen with its rows and cells: the layout by the template's percentages, the
// enter scroll that a release turns back, rotations with a tap kept for when the screen is idle,
// the use commands, and the cell pool that a rebuild reuses.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "Engine/Core/GameState.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Render/Display.h"
#include "Game/Core/GameEvents.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GUI/GUIControls.h"
#include "Game/HUD/HUD3dIcon.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Player/GUIInventory.h"
#include "Game/Player/GUIInventoryCell.h"
#include "Game/Player/GUIInventoryRow.h"
#include "Game/Player/Player.h"

namespace itemtest {
namespace {
namespace guiinventoryscreentest_cpp {

using gametest::F;

enum { kSword, kProps, kHealth, kMana, kBow, kSpell, kScreen, kCell, kIcon, kOtherSword };

// Commands as the test sets them: held, tapped (once each) and stick values.
class FakeInput : public InputDeviceManager {
public:
    float GetAnalogInput(const InputDeviceUser*, int command, EInputCaptureMethod) override {
        const auto it = analog.find(command);
        return it == analog.end() ? 0.0f : it->second;
    }
    bool GetDigitalInput(const InputDeviceUser*, int command, EInputCaptureMethod) override {
        return held.count(command) != 0;
    }
    int GetTapCount(const InputDeviceUser*, int command, bool) override {
        const int n = taps[command];
        taps[command] = 0;
        return n;
    }
    std::set<int> held;
    std::map<int, int> taps;
    std::map<int, float> analog;
};

class GUIInventoryScreenTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5E, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId,
                          HealthBonusItemDef::kClassId, ManaBonusItemDef::kClassId, RangedWeaponDef::kClassId,
                          SpellDef::kClassId, GUIInventoryDef::kClassId, GUIInventoryCellDef::kClassId,
                          Def3dIconDef::kClassId, MeleeWeaponDef::kClassId});
        g_pDisplay = &m_Display;
        m_pPrevious = g_pDeviceManager;
        g_pDeviceManager = &input;
        SetParam(Own(kSword), MeleeWeaponDef::RightProperties, Own(kProps));
        SetParam(Own(kOtherSword), MeleeWeaponDef::RightProperties, Own(kProps));
        SetParam(Own(kBow), RangedWeaponDef::RightProperties, Own(kProps));
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::WeaponChan, 12);
        SetParam(Own(kCell), GUIInventoryCellDef::Active3DIcon, Own(kIcon));
        SetParam(Own(kCell), GUIInventoryCellDef::Inactive3DIcon, Own(kIcon));
        SetParam(Own(kIcon), Def3dIconDef::ModelFOV, F(30.0f));
        SetParam(Own(kCell), GUIInventoryCellDef::SelectedCellScale, F(1.3f));
        for (int k : {kSword, kHealth, kMana, kBow, kSpell, kOtherSword})
            g_Templatedb(Own(k))->SetModelId(static_cast<DataUnitID>(0x5E0100 + k));
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
        g_GameState.SetTimeStep(0.05f);
        g_GameEvents.DeleteAll();
        root = new GUI({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
        screen = new GUIInventory(Own(kScreen), Own(kCell));
        root->Add(screen);
        input.held.insert(GUIInventory::kCmdInventory);
    }
    void TearDown() override {
        delete root;
        g_GameEvents.DeleteAll();
        g_pDeviceManager = m_pPrevious;
        g_pDisplay = nullptr;
        ItemFixture::TearDown();
    }
    void Carry(std::initializer_list<int> rows) {
        for (int r : rows) ASSERT_GE(hero->AddToInventory(Own(r), 1), 0) << r;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) screen->Update();
    }
    // Opens the screen and runs it until it is idle.
    void Open() {
        screen->Activate();
        for (int i = 0; i < 40 && screen->GetState() != GUIInventory::eIdle; ++i) screen->Update();
        ASSERT_EQ(screen->GetState(), GUIInventory::eIdle);
    }
    // The shown row's place as a percentage of the screen's height.
    float RowPercent(int i) const {
        return (screen->GetShownRow(i)->GetPosition().y - screen->GetPosition().y) / 448.0f * 100.0f;
    }

    FakeInput input;
    Player* hero = nullptr;
    GUI* root = nullptr;
    GUIInventory* screen = nullptr;

private:
    Display m_Display;
    InputDeviceManager* m_pPrevious = nullptr;
};

TEST_F(GUIInventoryScreenTest, TheDefaultsPutTheSelectedRowAt80AndTheNextAt63And46WithFadingAlphas) {
    Carry({kHealth, kMana, kSword, kBow});
    Open();
    ASSERT_EQ(screen->NumVisibleRows(), 3);
    EXPECT_EQ(screen->GetSelectedRow(), 0);
    const float expected[3][2] = {{80.0f, 1.0f}, {63.0f, 0.83f}, {46.0f, 0.66f}};
    for (int k = 0; k < 3; ++k) {
        // Row 0 is selected: row k is k places above it.
        const int j = k;
        EXPECT_NEAR(RowPercent(j), expected[k][0], 1e-3f) << k;
        EXPECT_NEAR(screen->GetShownRow(j)->GetAlpha(), expected[k][1], 1e-5f) << k;
    }
    // The bonus items' row: health then mana, the selected cell rightmost at 80 % of the row.
    GUIInventoryRow* row = screen->GetShownRow(0);
    ASSERT_EQ(row->NumCells(), 2);
    EXPECT_EQ(row->GetCell(0)->GetItemTemplate(), Own(kHealth));
    EXPECT_EQ(row->GetCell(1)->GetItemTemplate(), Own(kMana));
    row->GetCell(0)->Update();
    row->GetCell(1)->Update();
    EXPECT_NEAR(row->GetCell(0)->GetPosition().x, 640.0f * 0.80f, 1e-3f);
    EXPECT_NEAR(row->GetCell(1)->GetPosition().x, 640.0f * 0.63f, 1e-3f);
    EXPECT_EQ(row->GetSelectedCell()->GetStatus(), eGUIFocused);
    EXPECT_EQ(row->GetCell(1)->GetStatus(), eGUIActive);
    EXPECT_EQ(screen->GetSelectedItem(), Own(kHealth));
    EXPECT_NE(g_GameEvents.GetQueuedEventByType(4), nullptr) << "the screen paused the game";
}

TEST_F(GUIInventoryScreenTest, ReleasingAThirdIntoTheRiseBringsTheScreenBackOverTheSameThirdAndClosesIt) {
    Carry({kHealth, kSword, kBow});
    screen->Activate();
    screen->Update();  // the enter starts
    ASSERT_EQ(screen->GetState(), GUIInventory::eEnter);
    const float start = screen->GetPosition().y;
    // The top row (46 %) rises to the bottom edge: 54 % of the display in 54 % of 0.3 s.
    EXPECT_NEAR(start, 448.0f * 0.54f, 1e-3f);
    EXPECT_NEAR(screen->GetOffsetTotal(), -448.0f * 0.54f, 1e-3f);
    while (screen->GetOffsetDone() > screen->GetOffsetTotal() / 3.0f) screen->Update();
    const float turned = screen->GetPosition().y;
    EXPECT_LT(turned, start);
    input.held.clear();
    for (int i = 0; i < 40 && screen->GetState() != GUIInventory::eInactive; ++i) screen->Update();
    EXPECT_EQ(screen->GetState(), GUIInventory::eInactive);
    EXPECT_NEAR(screen->GetPosition().y, start, 1e-2f) << "back down over the distance risen";
    EXPECT_NE(g_GameEvents.GetQueuedEventByType(5), nullptr) << "unpaused";
}

TEST_F(GUIInventoryScreenTest, ATapDuringARotationIsKeptAndAHeldStickWaitsForTheIdleScreen) {
    Carry({kHealth, kSword, kBow});
    Open();
    // With row 0 selected, up selects row 2 (the one above, wrapping).
    input.taps[GUIInventory::kCmdRotateUpTap] = 1;
    screen->Update();  // read
    screen->Update();  // started
    ASSERT_EQ(screen->GetState(), GUIInventory::eRotateUp);
    input.taps[GUIInventory::kCmdRotateUpTap] = 1;
    input.analog[GUIInventory::kCmdRotateDownStick] = 0.9f;  // held, but the screen is busy
    screen->Update();
    EXPECT_EQ(screen->GetLastCommand(), GUIInventory::eRotateUp) << "the tap is kept, the stick is not";
    input.analog.clear();
    for (int i = 0; i < 20 && screen->GetSelectedRow() == 0; ++i) screen->Update();
    EXPECT_EQ(screen->GetSelectedRow(), 2);
    for (int i = 0; i < 3 && screen->GetState() != GUIInventory::eRotateUp; ++i) screen->Update();
    EXPECT_EQ(screen->GetState(), GUIInventory::eRotateUp) << "the kept tap starts the next rotation";
    for (int i = 0; i < 20 && screen->GetState() != GUIInventory::eIdle; ++i) screen->Update();
    EXPECT_EQ(screen->GetSelectedRow(), 1);
    // Down from row 2 selects row 0.
    input.taps[GUIInventory::kCmdRotateDownTap] = 1;
    screen->Update();
    screen->Update();
    input.taps[GUIInventory::kCmdRotateDownTap] = 1;
    for (int i = 0; i < 20 && screen->GetState() != GUIInventory::eIdle; ++i) screen->Update();
    for (int i = 0; i < 20 && screen->GetSelectedRow() != 0; ++i) screen->Update();
    EXPECT_EQ(screen->GetSelectedRow(), 0);
    // Left and right along a row of two: right moves the selection from 0 to 1.
    Carry({kMana});
    screen->Deactivate();
    Open();
    input.taps[GUIInventory::kCmdRotateRightTap] = 1;
    for (int i = 0; i < 20 && screen->GetShownRow(0)->GetSelectedCellIndex() == 0; ++i) screen->Update();
    EXPECT_EQ(screen->GetShownRow(0)->GetSelectedCellIndex(), 1);
}

TEST_F(GUIInventoryScreenTest, UseStaysOpenAndUseAndExitEquipsThenClosesAndTheCategoryIsKept) {
    Carry({kHealth, kSword, kBow});
    Open();
    input.taps[GUIInventory::kCmdRotateDownTap] = 1;
    for (int i = 0; i < 30 && screen->GetSelectedCategoryIndex() != 1; ++i) screen->Update();
    for (int i = 0; i < 30 && screen->GetState() != GUIInventory::eIdle; ++i) screen->Update();
    ASSERT_EQ(screen->GetSelectedItem(), Own(kSword));
    input.taps[GUIInventory::kCmdUse] = 1;
    Frames(4);
    EXPECT_NE(hero->GetEquippedWeapon(), nullptr) << "equipped";
    EXPECT_EQ(screen->GetState(), GUIInventory::eIdle) << "still open";
    input.taps[GUIInventory::kCmdUseAndExit] = 1;
    for (int i = 0; i < 40 && screen->GetState() != GUIInventory::eInactive; ++i) screen->Update();
    EXPECT_EQ(screen->GetState(), GUIInventory::eInactive);
    EXPECT_EQ(hero->GetEquippedWeapon(), nullptr) << "the second use put it away";
    // Reopened, the sword's category is selected again.
    Open();
    EXPECT_EQ(screen->GetSelectedCategoryIndex(), 1);
}

TEST_F(GUIInventoryScreenTest, AnEmptyInventoryPausesThenUnpausesAndClosesAtOnce) {
    EXPECT_EQ(screen->Activate(), 1);
    EXPECT_NE(g_GameEvents.GetQueuedEventByType(4), nullptr);
    screen->Update();
    EXPECT_EQ(screen->GetState(), GUIInventory::eInactive);
    EXPECT_NE(g_GameEvents.GetQueuedEventByType(5), nullptr);
}

// The pool grows two at a time, always to more than it holds; a rebuild reuses its cells.
TEST_F(GUIInventoryScreenTest, ARebuildOfFiveCellsFromAPoolOfFourMakesOneAndTheCapacityStaysSix) {
    GUIInventoryRow row;
    row.SetInventoryTemplate(Own(kScreen));
    row.SetInventoryCellTemplate(Own(kCell));
    const int expected[] = {2, 4, 4, 6};
    for (int i = 0; i < 4; ++i) {
        row.GetUnusedCell();
        EXPECT_EQ(row.GetPoolCapacity(), expected[i]) << i;
    }
    row.UnuseAllCells();
    for (int i = 0; i < 5; ++i) row.GetUnusedCell();
    EXPECT_EQ(row.GetPoolSize(), 5);
    EXPECT_EQ(row.GetPoolCapacity(), 6);
    // A rebuild from the inventory: three entries of one class, none of another, in order.
    Carry({kSword, kOtherSword});
    const unsigned int classes[] = {MeleeWeaponDef::kClassId, SpellDef::kClassId};
    row.RecomputeCells(*hero->GetInventory(), 2, classes);
    ASSERT_EQ(row.NumCells(), 2);
    EXPECT_EQ(row.GetCell(0)->GetItemTemplate(), Own(kSword));
    EXPECT_EQ(row.GetPoolSize(), 5) << "nothing new made";
    row.RotateSelectionLeft();
    EXPECT_EQ(row.GetSelectedCellIndex(), 1);
    // Activate twice or deactivate a normal cell: the icon's size changes only on a change.
    GUIInventoryCell* cell = row.GetCell(0);
    const float before = cell->GetIcon()->GetInverseScale();
    cell->SetActive(false);
    cell->SetActive(true);
    cell->SetActive(true);
    EXPECT_NEAR(cell->GetIcon()->GetInverseScale(), before / 1.3f, 1e-6f);
    cell->SetActive(false);
    EXPECT_NEAR(cell->GetIcon()->GetInverseScale(), before, 1e-6f);
    // A count of 0 shows no number unless the cell is greyed.
    cell->SetItem(Own(kSword), 0, false, false);
    const char* none = cell->GetCountText()->GetText();
    EXPECT_TRUE(!none || none[0] == 0) << none;
    cell->SetItem(Own(kSword), 0, false, true);
    ASSERT_NE(cell->GetCountText()->GetText(), nullptr);
    EXPECT_STREQ(cell->GetCountText()->GetText(), "0");
}

// The icon fits the model's sphere to its rectangle: an "Inventory Scale" of 2 draws it twice as
// large (at half the distance), a scale of 0.001 or less counts as 1, and the larger of the two
// fit distances keeps the model inside the rectangle both ways.
TEST_F(GUIInventoryScreenTest, TheIconDrawsAtTheDistanceThatFitsItsRectangle) {
    auto* cell = new GUIInventoryCell(Own(kCell));
    root->Add(cell);
    HUD3dIcon* icon = cell->GetIcon();
    ASSERT_NE(icon, nullptr);
    icon->SetSize({64.0f, 64.0f});
    icon->MoveTo({288.0f, 192.0f});  // centred on the display
    struct Case {
        float scale, inverse;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 0.5f}, {0.0f, 1.0f}, {0.0005f, 1.0f}, {4.0f, 0.25f}};
    for (const Case& c : cases) {
        SetParam(Own(kSword), MeleeWeaponDef::InventoryScale, F(c.scale));
        ASSERT_TRUE(icon->SetModelIDFromTemplate(Own(kSword))) << c.scale;
        EXPECT_FLOAT_EQ(icon->GetInverseScale(), c.inverse) << c.scale;
    }
    SetParam(Own(kSword), MeleeWeaponDef::InventoryScale, F(1.0f));
    icon->SetModelIDFromTemplate(Own(kSword));
    const float near1 = -icon->CameraSpaceTarget(100.0f).z;
    SetParam(Own(kIcon), Def3dIconDef::ModelFOV, 0);
    EXPECT_FLOAT_EQ(-icon->CameraSpaceTarget(100.0f).z, near1) << "a field of view of 0 takes the default 30";
    SetParam(Own(kIcon), Def3dIconDef::ModelFOV, F(30.0f));
    const float fx = 320.0f / std::tan(30.0f * 3.14159265f / 180.0f * 0.5f);
    EXPECT_NEAR(near1, 200.0f * fx / 64.0f, near1 * 1e-5f) << "the wider focal length decides";
    EXPECT_NEAR(icon->CameraSpaceTarget(100.0f).x, 0.0f, 1e-3f) << "straight ahead";
    icon->ScaleBy(2.0f);
    EXPECT_NEAR(-icon->CameraSpaceTarget(100.0f).z, near1 * 0.5f, near1 * 1e-5f);
    icon->ScaleBy(1.3f);
    icon->ScaleBy(1.0f / 1.3f);
    EXPECT_NEAR(-icon->CameraSpaceTarget(100.0f).z, near1 * 0.5f, near1 * 1e-5f) << "1.3 and back";
    // Axes: facing X and up Y put the model's X toward the camera and its Z to the camera's left.
    float m[3][3];
    HUD3dIcon::AxesColumns(0, 1, m);
    EXPECT_EQ(m[2][0], 1.0f);
    EXPECT_EQ(m[1][1], 1.0f);
    EXPECT_EQ(m[0][2], -1.0f);
    // A template that is no item: up Y, facing X, scale 1, and the item shown before is kept.
    SetParam(Own(kSword), MeleeWeaponDef::InventoryUpAxis, 2);
    SetParam(Own(kSword), MeleeWeaponDef::InventoryFacingAxis, 1);
    icon->SetModelIDFromTemplate(Own(kSword));
    EXPECT_EQ(icon->GetUpAxis(), 2);
    EXPECT_EQ(icon->GetFacingAxis(), 1);
    g_Templatedb(Own(kProps))->SetModelId(0x5E0200);
    ASSERT_TRUE(icon->SetModelIDFromTemplate(Own(kProps)));
    EXPECT_EQ(icon->GetUpAxis(), 1);
    EXPECT_EQ(icon->GetFacingAxis(), 0);
    EXPECT_FLOAT_EQ(icon->GetInverseScale(), 1.0f);
    EXPECT_EQ(icon->GetItemTemplate(), Own(kSword));
    EXPECT_FALSE(icon->SetModelIDFromTemplate(Own(kScreen))) << "a template without a model";
}

}  // namespace guiinventoryscreentest_cpp
}  // namespace
}  // namespace itemtest
