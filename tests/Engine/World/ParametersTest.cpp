#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldTestSupport.h"

namespace {
namespace parameterstest_cpp {

using namespace worldtest;

// A template row of the database whose block holds `values`, unresolved.
class ParamsTest : public testing::Test {
protected:
    ObjectTemplate* Row(unsigned int classId, const std::vector<int>& values) {
        int index =
            g_Templatedb.AddObjectTemplates(1, static_cast<DatabaseID>(100 + g_Templatedb.NumDatabases()));
        ObjectTemplate* row = g_Templatedb(index);
        ParamClass& params = row->GetParams();
        params.AddTemplateParams(static_cast<int>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) params.GetBlock()->GetDataPointer()[i] = values[i];
        return row;
    }
    const ObjectDefinition* Def(unsigned int classId) { return Lookup(classId); }

    UseTestDefinitions defs;
};

TEST_F(ParamsTest, IndicesRunOverTheBlocks) {
    EXPECT_STREQ(GetObjParam(Def(kSplit), 4)->pszKey, "E");  // the second of the second block
    EXPECT_STREQ(GetObjParam(Def(kSplit), 2)->pszKey, "C");
    EXPECT_EQ(GetObjParam(Def(kSplit), 7), nullptr);
}

TEST_F(ParamsTest, ResolutionConvertsTemplatesColoursAndListElementsOnce) {
    // Door: speed, key (template id 0), tint, spawns [10..11], message, counts (start 0: empty).
    ObjectTemplate* row =
        Row(kDoor, {5, 0, 0xFF8040, ListWord(10, 2), 7, ListWord(0, 3), 0, 0, 0, 0, 0x30001, 0});
    TemplateParameters* block = row->GetParams().GetBlock();
    EXPECT_EQ(block->Resolve(row, Def(kDoor)), 0);
    EXPECT_TRUE(row->IsResolved());
    EXPECT_EQ(*block->GetPointer(0, -1), 5);
    EXPECT_EQ(*block->GetPointer(1, -1), -1);  // template id 0: none
    EXPECT_EQ(static_cast<unsigned>(*block->GetPointer(2, -1)), 0x8020407Fu);
    EXPECT_EQ(*block->GetPointer(3, 0), -1);  // id 0 and an id of no loaded database
    EXPECT_EQ(*block->GetPointer(3, 1), -1);
    EXPECT_EQ(block->ListSize(3), 2);
    EXPECT_EQ(block->ListStart(3), 10);
    EXPECT_EQ(*block->GetPointer(5, -1), 0);  // start 0 and size 3 is an empty list
    EXPECT_EQ(*block->GetPointer(4, -1), 7);
}

TEST_F(ParamsTest, CorruptListFailsOnceAndLeavesTheRowUnresolved) {
    ObjectTemplate* row = Row(kDoor, {5, 0, 0, ListWord(10, 2), 7, 0, 0, 0, 0, 0, 0});  // 11 values
    TemplateParameters* block = row->GetParams().GetBlock();
    ErrorSink::Clear();
    EXPECT_EQ(block->Resolve(row, Def(kDoor)), -9);
    EXPECT_EQ(ErrorSink::Take().at(0), "Template found with corrupt parameter list...aborting!");
    EXPECT_EQ(*block->GetPointer(3, -1), 0);
    EXPECT_FALSE(row->IsResolved());
    EXPECT_EQ(block->Resolve(row, Def(kDoor)), -16);

    // A block shorter than its definition is refused the same way.
    ObjectTemplate* shortRow = Row(kDoor, {1, 2});
    EXPECT_EQ(shortRow->GetParams().GetBlock()->Resolve(shortRow, Def(kDoor)), -9);
}

TEST_F(ParamsTest, InstanceOverridesReadThroughToTheTemplate) {
    ObjectTemplate* row = Row(kSplit, {10, 11, 12, 13, 14, 15, 16});
    InstanceParameters instance(1, 1);
    instance.GetIndexPointer()[0] = 5;
    instance.GetDataPointer()[0] = 99;
    instance.SetTemplateParameters(row->GetParams().GetBlock());
    EXPECT_EQ(instance.ConvertIndex(5), 0);
    EXPECT_EQ(instance.ConvertIndex(4), -1);
    EXPECT_EQ(*instance.GetPointer(5, -1), 99);
    for (int i : {0, 1, 2, 3, 4, 6}) EXPECT_EQ(*instance.GetPointer(i, -1), 10 + i);
    EXPECT_EQ(instance.GetPointer(7, -1), nullptr);  // outside the template's values

    // Handles: a template block is shared, an instance block copied and freed with its holder.
    ParamClass shared;
    shared.SetParameters(row->GetParams());
    EXPECT_EQ(shared.GetBlock(), row->GetParams().GetBlock());
    shared.FreeInstanceParams();  // only lets go
    EXPECT_EQ(*row->GetParams().GetPointer(0, -1), 10);
    ParamClass source(&instance), copy;
    copy.CopyFrom(source, false);
    ASSERT_NE(copy.GetBlock(), &instance);
    EXPECT_EQ(*copy.GetPointer(5, -1), 99);
    EXPECT_EQ(*copy.GetPointer(6, -1), 16);
    copy.FreeInstanceParams();
    EXPECT_EQ(copy.GetBlock(), nullptr);
}

TEST_F(ParamsTest, OverridesFromLevelFilesAndSavesAreValidated) {
    struct Case {
        unsigned short index;
        int word;
        int expected;
    } cases[] = {
        {0, 5, 0},                 // a plain parameter
        {6, 1, -9},                // Door has parameters 0 to 5
        {3, ListWord(1, 1), 0},    // a list inside the values
        {3, ListWord(1, 2), -9},   // a list past them
        {3, ListWord(1, -1), -9},  // a negative size
    };
    ObjectTemplate* row = Row(kDoor, {0, 0, 0, 0, 0, 0});
    row->SetFlagBits(ObjectTemplate::kResolved);
    for (const Case& c : cases) {
        InstanceParameters instance(2, 1);
        instance.GetIndexPointer()[0] = c.index;
        instance.GetDataPointer()[0] = c.word;
        EXPECT_EQ(instance.Validate(Def(kDoor)), c.expected) << c.index << " " << c.word;
        std::vector<int> out(2, 0);
        EXPECT_EQ(instance.ConvertInstanceParams(true, Def(kDoor), out.data()), c.expected);
        EXPECT_EQ(instance.Resolve(row, Def(kDoor)), c.expected) << c.index << " " << c.word;
    }
}

// The readers every game class uses: a value, a float's bits, a list and a template row, each with
// its fallback where the block lacks the parameter, and an instance's override winning.
TEST_F(ParamsTest, ReadersGiveValuesListsAndTemplatesOrTheirFallbacks) {
    ObjectTemplate* target = Row(kEmpty, {});
    int targetRow = 0;
    while (g_Templatedb(targetRow) != target) ++targetRow;
    const float half = 0.5f;
    int halfBits;
    std::memcpy(&halfBits, &half, sizeof halfBits);
    // Door: speed, key (a row), tint, spawns [6..7], message, counts (a list claiming 3 past the end).
    ObjectTemplate* row = Row(kDoor, {5, targetRow, halfBits, ListWord(6, 2), -1, ListWord(7, 3), 21, 22});
    const ParamClass& params = row->GetParams();
    EXPECT_EQ(params.Int(0, 9), 5);
    EXPECT_EQ(params.Int(8, 9), 9) << "outside the block";
    EXPECT_EQ(params.Float(2, 1.0f), 0.5f);
    EXPECT_EQ(params.Float(-1, 1.0f), 1.0f);
    int count = -1;
    const int* list = params.List(3, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0], 21);
    EXPECT_EQ(list[1], 22);
    EXPECT_EQ(params.List(5, &count), nullptr) << "a list reaching past the block";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(params.List(0, &count), nullptr) << "a plain 5 is no list";
    EXPECT_EQ(params.List(9, &count), nullptr);
    EXPECT_EQ(params.Template(1), target);
    EXPECT_EQ(params.Template(4), nullptr) << "-1 names none";
    EXPECT_EQ(params.Template(6), nullptr) << "21 is no row of the database";
    EXPECT_EQ(ParamClass().Int(0, 7), 7) << "a handle without a block";

    InstanceParameters instance(1, 1);
    instance.GetIndexPointer()[0] = 0;
    instance.GetDataPointer()[0] = 99;
    instance.SetTemplateParameters(row->GetParams().GetBlock());
    const ParamClass overridden(&instance);
    EXPECT_EQ(overridden.Int(0, 9), 99);
    EXPECT_EQ(overridden.Float(2, 1.0f), 0.5f);
    EXPECT_EQ(overridden.List(3, &count), list);
}

TEST_F(ParamsTest, AdjustIndexFollowsARemovalOfRows) {
    ObjectTemplate* row = Row(kSplit, {12, 40, 45, 49, 50, 55, -1});
    TemplateParameters* block = row->GetParams().GetBlock();
    for (int i = 0; i < 7; ++i) block->AdjustIndex(i, -1, 40, -10);
    const int expected[] = {12, -1, -1, -1, 40, 45, -1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(block->GetDataPointer()[i], expected[i]) << i;
}

}  // namespace parameterstest_cpp
}  // namespace
