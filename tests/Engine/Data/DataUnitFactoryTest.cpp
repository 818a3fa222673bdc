#include "DataTestSupport.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Data/WaveformDataBase.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sequence/TAMBLESequence.h"
#include "Engine/Sound/Movie.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/Texture/Texture.h"

TEST(DataUnitFactory, TypesWithoutUnitsMakeNothing) {
    EXPECT_EQ(Create_DataUnit(eDataTypeGroup, 0x10001), nullptr);
    EXPECT_EQ(Create_DataUnit(eDataTypeTemplate, 0x10001), nullptr);
    EXPECT_EQ(Create_DataUnit(static_cast<EDataType>(11), 0x10001), nullptr);
    EXPECT_EQ(Create_DataUnit(static_cast<EDataType>(-3), 0x10001), nullptr);
    DataCache groups(0, eDataTypeGroup);
    DataUnitRetrievalInfo info{0x10001, eDataTypeGroup, 1, 0};
    EXPECT_EQ(groups.GetByID(info), nullptr);
    EXPECT_EQ(groups.Prefetch(0x10001, 0, ePrefetchLeave, false), eDataUnitInvalid);

    // A unit of a type the factory does not make is not its to free.
    struct Foreign : DataUnit {
        Foreign() : DataUnit(0x10009, true) {}
        EDataType GetType() const override { return eDataTypeTemplate; }
        int Load() override { return 0; }
    } foreign;
    const int freeStrings = g_StringHeap().FreeCount();
    Free_DataUnit(&foreign);
    EXPECT_EQ(foreign.GetID(), 0x10009u);
    EXPECT_EQ(g_StringHeap().FreeCount(), freeStrings);
}

namespace {

// What a test can see of a type's record heap.
struct HeapView {
    const char* name;
    EDataType type;
    int perChunk;
    bool cleanedUp;  // Cleanup_DataUnit_Heaps gives its chunks back once every record is free
    int (*chunks)();
    int (*free)();
};

const HeapView kHeaps[] = {
    {"model", eDataTypeModel, 64, true, [] { return g_ModelHeap().ChunkCount(); },
     [] { return g_ModelHeap().FreeCount(); }},
    {"texture", eDataTypeTexture, 64, false, [] { return Texture::PoolChunks(); },
     [] { return Texture::PoolFree(); }},
    {"string", eDataTypeString, 64, true, [] { return g_StringHeap().ChunkCount(); },
     [] { return g_StringHeap().FreeCount(); }},
    {"waveform", eDataTypeWaveform, 64, false, [] { return g_WaveformHeap().ChunkCount(); },
     [] { return g_WaveformHeap().FreeCount(); }},
    {"animation", eDataTypeAnimation, 64, true, [] { return g_AnimHeap().ChunkCount(); },
     [] { return g_AnimHeap().FreeCount(); }},
    {"sound", eDataTypeSound, 64, true, [] { return g_SoundHeap().ChunkCount(); },
     [] { return g_SoundHeap().FreeCount(); }},
    {"scripted scene", eDataTypeSequence, 64, true, [] { return g_SequenceHeap().ChunkCount(); },
     [] { return g_SequenceHeap().FreeCount(); }},
    {"movie", eDataTypeVideo, 5, true, [] { return g_MovieHeap().ChunkCount(); },
     [] { return g_MovieHeap().FreeCount(); }},
    {"vertex lighting", eDataTypeLighting, 64, false, [] { return g_LightingHeap().ChunkCount(); },
     [] { return g_LightingHeap().FreeCount(); }},
};

}  // namespace

// Every type the factory makes: its class and identifier, a new chunk only when the free records
// run out, the last freed record handed out next, and the clean-up rule of its heap.
TEST(DataUnitFactory, EachTypeFillsChunksOfItsSizeAndReusesFreedRecordsFirst) {
    SoundBufferPS2::Install();  // the sound database installs it when built
    for (const HeapView& h : kHeaps) {
        SCOPED_TRACE(h.name);
        const int chunks0 = h.chunks();
        const int free0 = h.free();
        std::vector<DataUnit*> units;
        auto make = [&] {
            DataUnit* u = Create_DataUnit(h.type, 0x00300001u + static_cast<unsigned>(units.size()));
            ASSERT_NE(u, nullptr);
            units.push_back(u);
        };
        for (int i = 0; i < free0; ++i) make();
        EXPECT_EQ(h.chunks(), chunks0) << "free records are used before a chunk is added";
        make();
        EXPECT_EQ(h.chunks(), chunks0 + 1);
        EXPECT_EQ(h.free(), h.perChunk - 1);
        for (int i = 1; i < h.perChunk; ++i) make();
        EXPECT_EQ(h.chunks(), chunks0 + 1);
        make();
        EXPECT_EQ(h.chunks(), chunks0 + 2) << "record " << h.perChunk + 1 << " opens another chunk";
        EXPECT_EQ(units.back()->GetType(), h.type);
        EXPECT_EQ(units.back()->GetID(), 0x00300001u + units.size() - 1);
        EXPECT_EQ(units.back()->GetReferenceCount(), 1);

        DataUnit* freed = units[3];
        Free_DataUnit(freed);
        DataUnit* next = Create_DataUnit(h.type, 0x00310000);
        EXPECT_EQ(static_cast<void*>(next), static_cast<void*>(freed));
        units[3] = next;

        Cleanup_DataUnit_Heaps();
        EXPECT_EQ(h.chunks(), chunks0 + 2) << "a heap with a unit in use keeps its chunks";
        for (DataUnit* u : units) Free_DataUnit(u);
        Cleanup_DataUnit_Heaps();
        if (!h.cleanedUp) {
            EXPECT_EQ(h.chunks(), chunks0 + 2) << "this heap keeps its chunks until the program ends";
        } else if (chunks0 * h.perChunk == free0) {
            EXPECT_EQ(h.chunks(), 0) << "every record is free again";
        }
    }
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
