// The inventory screen at volume: all seven categories carried, five kinds of thing in each, driven
// by 2,000 scripted rotations, uses and exits, a second tap often given while the first rotation
// still runs: the selection follows the rows' and cells' wrapping arithmetic, the screen always
// comes back to rest, and no row's cell pool holds more than its largest row plus its growth step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "Engine/Core/GameState.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Render/Display.h"
#include "Game/Core/GameEvents.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Player/GUIInventory.h"
#include "Game/Player/GUIInventoryCell.h"
#include "Game/Player/GUIInventoryRow.h"
#include "Game/Player/Player.h"

namespace itemtest {
namespace {
namespace inventoryvolumetest_cpp {

class Pad : public InputDeviceManager {
public:
    float GetAnalogInput(const InputDeviceUser*, int, EInputCaptureMethod) override { return 0.0f; }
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
};

constexpr int kKinds = 5, kCategories = GUIInventory::kNumCategories;
// Own rows: five of each category's classes in category order, then the swords' and bows'
// weapon properties, the screen, its cell and the cell's icon.
enum { kProps = kKinds * kCategories, kScreen, kCell, kIcon };

class InventoryVolumeTest : public ItemFixture {
protected:
    void SetUp() override {
        using H = HealthBonusItemDef;
        using M = MeleeWeaponDef;
        using V = TheVelkrinDef;
        using Q = QuestItemDef;
        using R = RangedWeaponDef;
        using I = ItemDef;
        using S = SpellDef;
        SetUpItems(0x5D, {H::kClassId,
                          H::kClassId,
                          H::kClassId,
                          ManaBonusItemDef::kClassId,
                          ManaBonusItemDef::kClassId,
                          M::kClassId,
                          M::kClassId,
                          M::kClassId,
                          M::kClassId,
                          M::kClassId,
                          V::kClassId,
                          V::kClassId,
                          V::kClassId,
                          V::kClassId,
                          V::kClassId,
                          Q::kClassId,
                          Q::kClassId,
                          Q::kClassId,
                          Q::kClassId,
                          Q::kClassId,
                          R::kClassId,
                          R::kClassId,
                          R::kClassId,
                          R::kClassId,
                          R::kClassId,
                          I::kClassId,
                          I::kClassId,
                          I::kClassId,
                          I::kClassId,
                          I::kClassId,
                          S::kClassId,
                          S::kClassId,
                          S::kClassId,
                          S::kClassId,
                          S::kClassId,
                          PlayerWeaponPropertiesDef::kClassId,
                          GUIInventoryDef::kClassId,
                          GUIInventoryCellDef::kClassId,
                          Def3dIconDef::kClassId});
        g_pDisplay = &m_Display;
        m_pPrevious = g_pDeviceManager;
        g_pDeviceManager = &pad;
        SetParam(Own(kProps), PlayerWeaponPropertiesDef::WeaponChan, 12);
        for (int k = 0; k < kKinds; ++k) {
            SetParam(Own(kKinds + k), MeleeWeaponDef::RightProperties, Own(kProps));
            SetParam(Own(4 * kKinds + k), RangedWeaponDef::RightProperties, Own(kProps));
        }
        SetParam(Own(kCell), GUIInventoryCellDef::Active3DIcon, Own(kIcon));
        SetParam(Own(kCell), GUIInventoryCellDef::Inactive3DIcon, Own(kIcon));
        for (int i = 0; i < kProps; ++i)
            g_Templatedb(Own(i))->SetModelId(static_cast<DataUnitID>(0x5D0100 + i));
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
        g_GameState.SetTimeStep(1.0f / 30.0f);
        g_GameEvents.DeleteAll();
        root = new GUI({0.0f, 0.0f}, {640.0f, 448.0f}, -1);
        screen = new GUIInventory(Own(kScreen), Own(kCell));
        root->Add(screen);
    }
    void TearDown() override {
        delete root;
        g_GameEvents.DeleteAll();
        g_pDeviceManager = m_pPrevious;
        g_pDisplay = nullptr;
        ItemFixture::TearDown();
    }
    // Runs the screen until it rests (idle, or closed), at most `frames` frames; the frames run.
    int Settle(int frames = 60) {
        int n = 0;
        while (n < frames && screen->GetState() != GUIInventory::eIdle &&
               screen->GetState() != GUIInventory::eInactive) {
            Frame();
            ++n;
        }
        return n;
    }
    void Frame() {
        const auto t0 = std::chrono::steady_clock::now();
        screen->Update();
        updateTime += std::chrono::steady_clock::now() - t0;
        ++frames;
        for (int c = 0; c < kCategories; ++c)
            if (GUIInventoryRow* row = screen->GetRow(c)) {
                largestRow = std::max(largestRow, row->NumCells());
                largestPool = std::max(largestPool, row->GetPoolCapacity());
            }
    }
    void Open() {
        pad.held.insert(GUIInventory::kCmdInventory);
        screen->Activate();
        Settle();
        ASSERT_EQ(screen->GetState(), GUIInventory::eIdle);
    }
    // The category a template of the own rows belongs to.
    int CategoryOf(int item) const {
        for (int i = 0; i < kProps; ++i)
            if (Own(i) == item) return i / kKinds;
        return -1;
    }

    Pad pad;
    Player* hero = nullptr;
    GUI* root = nullptr;
    GUIInventory* screen = nullptr;
    std::chrono::steady_clock::duration updateTime{};
    long frames = 0;
    int largestRow = 0, largestPool = 0;

private:
    Display m_Display;
    InputDeviceManager* m_pPrevious = nullptr;
};

TEST_F(InventoryVolumeTest, TwoThousandCommandsFollowTheArithmeticAndThePoolStaysSmall) {
    for (int i = 0; i < kProps; ++i) ASSERT_GE(hero->AddToInventory(Own(i), 1), 0) << i;
    Open();
    for (int c = 0; c < kCategories; ++c) {
        ASSERT_NE(screen->GetRow(c), nullptr) << c;
        ASSERT_EQ(screen->GetRow(c)->NumCells(), kKinds) << c;
    }
    int category = screen->GetSelectedCategoryIndex();
    ASSERT_EQ(category, 0);
    int cell[kCategories] = {};
    unsigned int seed = 12345u;
    auto next = [&seed](unsigned int n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int rotations = 0, queued = 0, uses = 0, exits = 0;
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        const unsigned int pick = next(20);
        if (pick < 16) {
            // A rotation; every other one with a second tap while the first still runs.
            const int taps[4] = {GUIInventory::kCmdRotateUpTap, GUIInventory::kCmdRotateDownTap,
                                 GUIInventory::kCmdRotateRightTap, GUIInventory::kCmdRotateLeftTap};
            const int first = static_cast<int>(pick % 4);
            const bool twice = (step & 1) != 0;
            const int second = static_cast<int>(next(4));
            pad.taps[taps[first]] = 1;
            Frame();
            Frame();
            if (twice) {
                ASSERT_NE(screen->GetState(), GUIInventory::eIdle) << "the first rotation runs";
                pad.taps[taps[second]] = 1;
                ++queued;
            }
            for (int k = 0; k < (twice ? 2 : 1); ++k) {
                const int which = k == 0 ? first : second;
                if (which == 0) category = (category + kCategories - 1) % kCategories;
                if (which == 1) category = (category + 1) % kCategories;
                if (which == 2) cell[category] = (cell[category] + 1) % kKinds;
                if (which == 3) cell[category] = (cell[category] + kKinds - 1) % kKinds;
                ++rotations;
            }
            Settle(90);
            // A kept tap starts its rotation only once the first has ended.
            Settle(90);
        } else if (pick < 18) {
            // The use command on a sword draws or puts it away; on anything else it is not given.
            if (category != 1) continue;
            pad.taps[GUIInventory::kCmdUse] = 1;
            for (int k = 0; k < 4; ++k) Frame();
            Settle();
            ++uses;
        } else {
            // Let go and hold again: the screen sinks, closes and rises on the category it had.
            pad.held.clear();
            Frame();
            Settle(90);
            ASSERT_EQ(screen->GetState(), GUIInventory::eInactive);
            Open();
            // A rebuild starts each row at its first cell.
            for (int c = 0; c < kCategories; ++c) cell[c] = screen->GetRow(c)->GetSelectedCellIndex();
            ++exits;
        }
        ASSERT_EQ(screen->GetState(), GUIInventory::eIdle);
        ASSERT_EQ(screen->GetSelectedCategoryIndex(), category);
        GUIInventoryRow* row = screen->GetRow(category);
        ASSERT_EQ(row->GetSelectedCellIndex(), cell[category]);
        ASSERT_EQ(screen->GetSelectedItem(), row->GetCell(cell[category])->GetItemTemplate());
        ASSERT_EQ(CategoryOf(screen->GetSelectedItem()), category);
        ASSERT_EQ(row->NumCells(), kKinds) << "nothing was used up";
    }
    EXPECT_GT(rotations, 1500);
    EXPECT_GT(queued, 700);
    EXPECT_GT(uses, 0);
    EXPECT_GT(exits, 100);
    EXPECT_EQ(largestRow, kKinds);
    EXPECT_LE(largestPool, largestRow + 2) << "the pool grows two cells at a time";
    const double us =
        std::chrono::duration<double, std::micro>(updateTime).count() / static_cast<double>(frames);
    std::printf("inventory: %ld frames, update %.1f us a frame\n", frames, us);
}

}  // namespace inventoryvolumetest_cpp
}  // namespace
}  // namespace itemtest
