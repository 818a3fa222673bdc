// The hero's inventory: additions held to a template's maximum, removals and the order they leave,
// positions, the saved record and a carried copy into a level that lacks some templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Player/Inventory.h"
#include "Shared/DataResource.h"
#include "Game/Items/ItemTestSupport.h"
#include "support/GameObjectTestSupport.h"

namespace gametest {
namespace {
namespace inventorytest_cpp {

using itemtest::Said;

class InventoryTest : public GameObjectTest {
protected:
    // A row with an identifier of its own, as every row of a loaded database has.
    int Identified(unsigned int classId) {
        const int row = Row(classId);
        g_Templatedb(row)->SetTemplateId((static_cast<DataUnitID>(m_Databases.back()) << 16) | 1u);
        return row;
    }
    int ItemRow(int maxCount = 0) {
        const int row = Identified(ItemDef::kClassId);
        SetParam(row, ItemDef::MaxCount, maxCount);
        return row;
    }
    static std::vector<unsigned char> Saved(const Inventory& inv) {
        std::vector<unsigned char> buffer(1024);
        DataResource out(eDataResourceWrite, 0, buffer.data(), 1024, false);
        inv.Save(&out);
        buffer.resize(out.BytesWritten());
        return buffer;
    }
};

TEST_F(InventoryTest, AdditionsAreHeldToTheTemplatesMaximum) {
    const int three = ItemRow(3), free = ItemRow(0);
    Inventory inv;
    EXPECT_EQ(inv.Add(three, 5), 3);
    EXPECT_EQ(inv.Add(three, 2), 3) << "nothing added";
    EXPECT_EQ(inv.Add(free, 7), 7);
    EXPECT_EQ(inv.Add(free, 1), 8);
    EXPECT_EQ(inv.GetItemQuantity(three), 3);
    EXPECT_EQ(inv.GetTemplateCount(), 2);
    // Quantities below 1 and templates that are not items change nothing.
    ErrorSink::Clear();
    EXPECT_EQ(inv.Add(free, 0), 0);
    EXPECT_EQ(inv.Add(free, -2), 0);
    EXPECT_EQ(inv.Add(Row(StaticObjectDef::kClassId), 1), 0);
    EXPECT_TRUE(Said("Trying to add a non-item to the player's inventory !!!"));
    EXPECT_EQ(inv.Add(-1, 1), 0);
    EXPECT_EQ(inv.GetItemQuantity(free), 8);
    EXPECT_EQ(inv.GetTemplateCount(), 2);
}

TEST_F(InventoryTest, RemovalsLeaveTheRestAndMoveTheLastEntryIntoTheGap) {
    const int a = ItemRow(), b = ItemRow(), c = ItemRow(), d = ItemRow();
    Inventory inv;
    inv.Add(a, 2);
    inv.Add(b, 3);
    inv.Add(c, 1);
    struct Case {
        int tmpl, quantity, result;
    } cases[] = {{b, 1, 2}, {d, 1, -1}, {b, 0, -1}, {b, -2, -1}, {a, 2, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(inv.Remove(k.tmpl, k.quantity), k.result) << k.tmpl << " x" << k.quantity;
    // A went: C took its place before B.
    int t = 0, q = 0;
    ASSERT_EQ(inv.GetTemplateCount(), 2);
    EXPECT_EQ(inv.GetItemInfo(0, t, q), c);
    EXPECT_EQ(t, c);
    EXPECT_EQ(inv.GetItemInfo(1, t, q), b);
    EXPECT_EQ(q, 2);
    EXPECT_EQ(inv.Remove(b, -1), 0) << "-1 takes them all";
    EXPECT_EQ(inv.RemoveAllOfTemplate(b), -1);
    EXPECT_EQ(inv.RemoveAllOfTemplate(c), 0);
    EXPECT_EQ(inv.GetTemplateCount(), 0);
    for (int at : {-1, 0}) {
        EXPECT_EQ(inv.GetItemInfo(at, t, q), -1);
        EXPECT_EQ(t, -1);
        EXPECT_EQ(q, -1);
    }
}

TEST_F(InventoryTest, TheRecordComesBackInOrderAndARecordTooShortIsRefused) {
    const int a = ItemRow(), b = ItemRow();
    Inventory inv;
    inv.Add(b, 4);
    inv.Add(a, 1);
    std::vector<unsigned char> record = Saved(inv);
    ASSERT_EQ(record.size(), 4u + 2 * 8u);
    Inventory back;
    back.Add(a, 9);  // emptied first
    DataResource in(eDataResourceRead, 0, record.data(), static_cast<unsigned int>(record.size()), false);
    EXPECT_EQ(back.Load(&in), 0);
    EXPECT_EQ(Saved(back), record);
    // A count beyond what the record holds.
    record[0] = 200;
    DataResource bad(eDataResourceRead, 0, record.data(), static_cast<unsigned int>(record.size()), false);
    EXPECT_EQ(back.Load(&bad), -1);
    EXPECT_EQ(back.GetTemplateCount(), 0);
}

// A carried inventory keeps what this level has no template for, and holds the rest to their
// maximum again; a later search passes over the unknown entry.
TEST_F(InventoryTest, ACopyKeepsUnknownEntriesAndHoldsKnownOnesToTheirMaximum) {
    const int limited = ItemRow(10), sword = Identified(MeleeWeaponDef::kClassId);
    Inventory carried;
    carried.Add(limited, 8);
    carried.Add(ItemRow(), 2);
    carried.Add(sword, 1);
    const DataUnitID lost = carried.GetEntry(1).id;
    SetParam(limited, ItemDef::MaxCount, 5);
    // The middle entry's database is gone from this level.
    g_Templatedb.RemoveDatabase(m_Databases.back());
    m_Databases.pop_back();
    Inventory mine;
    mine.SetFrom(carried);
    ASSERT_EQ(mine.GetTemplateCount(), 3);
    EXPECT_EQ(mine.GetItemQuantity(limited), 5);
    EXPECT_EQ(mine.GetEntry(1).id, lost);
    EXPECT_EQ(mine.GetEntry(1).quantity, 2);
    ErrorSink::Clear();
    EXPECT_EQ(mine.GetNextOf(0, MeleeWeaponDef::kClassId), 2) << "found past the unknown entry";
    EXPECT_TRUE(Said("Invalid template ID"));
}

}  // namespace inventorytest_cpp
}  // namespace
}  // namespace gametest
