#include "DataTestSupport.h"

TEST(DataUnitFactory, TypesWithoutUnitsMakeNothing) {
    EXPECT_EQ(Create_DataUnit(eDataTypeGroup, 0x10001), nullptr);
    EXPECT_EQ(Create_DataUnit(eDataTypeTemplate, 0x10001), nullptr);
    EXPECT_EQ(Create_DataUnit(static_cast<EDataType>(11), 0x10001), nullptr);
    EXPECT_EQ(Create_DataUnit(static_cast<EDataType>(-3), 0x10001), nullptr);
    DataCache groups(0, eDataTypeGroup);
    DataUnitRetrievalInfo info{0x10001, eDataTypeGroup, 1, 0};
    EXPECT_EQ(groups.GetByID(info), nullptr);
    EXPECT_EQ(groups.Prefetch(0x10001, 0, ePrefetchLeave, false), eDataUnitInvalid);
}

TEST(DataUnitFactory, SixtyFifthUnitOpensANewChunkAndFreedRecordsComeBackFirst) {
    auto& heap = g_StringHeap();
    ASSERT_EQ(heap.ChunkCount(), 0);
    std::vector<DataUnit*> units;
    for (int i = 0; i < 64; ++i) units.push_back(Create_DataUnit(eDataTypeString, 0x70001 + i));
    EXPECT_EQ(heap.ChunkCount(), 1);
    units.push_back(Create_DataUnit(eDataTypeString, 0x70100));
    EXPECT_EQ(heap.ChunkCount(), 2);
    EXPECT_EQ(units.back()->GetType(), eDataTypeString);
    EXPECT_EQ(units.back()->GetID(), 0x70100u);
    EXPECT_TRUE(units.back()->IsPending()) << "a stored string awaits its one resource";

    DataUnit* freed = units[10];
    Free_DataUnit(freed);
    DataUnit* next = Create_DataUnit(eDataTypeString, 0x70200);
    EXPECT_EQ(next, freed);
    units[10] = next;

    Cleanup_DataUnit_Heaps();
    EXPECT_EQ(heap.ChunkCount(), 2) << "a heap with a unit in use keeps its chunks";
    for (DataUnit* u : units) Free_DataUnit(u);
    Cleanup_DataUnit_Heaps();
    EXPECT_EQ(heap.ChunkCount(), 0);
}

TEST(DataUnitFactory, RegisteredClassesAreMadeInTheirHeaps) {
    datatest::TestCache cache;  // installs the test class as the waveform class
    DataUnit* unit = Create_DataUnit(eDataTypeWaveform, 0x10005);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(datatest::TestHeap().ChunkCount(), 1);
    EXPECT_EQ(datatest::TestHeap().FreeCount(), 63);
    Free_DataUnit(unit);
    EXPECT_EQ(datatest::TestHeap().FreeCount(), 64);
    Cleanup_DataUnit_Heaps();
    EXPECT_EQ(datatest::TestHeap().ChunkCount(), 1) << "the waveform heap is kept until the program ends";
}
