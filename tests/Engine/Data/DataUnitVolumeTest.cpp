// The record heaps at a level's volume: fifty loads and frees of a level's units with a front-end
// texture and string held across, and objects registering and clearing render callbacks every
// frame.
#include <gtest/gtest.h>

#include <vector>

#include "DataTestSupport.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sequence/TAMBLESequence.h"
#include "Engine/Sound/Movie.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/CallBack.h"
#include "support/Volume.h"

namespace {
namespace dataunitvolumetest_cpp {

struct LevelType {
    const char* name;
    EDataType type;
    int count;
    int perChunk;
    int (*chunks)();
    size_t recordSize;
};

int ChunksNeeded(int units, int perChunk) { return (units + perChunk - 1) / perChunk; }

TEST(DataUnitVolume, FiftyLevelsLoadAndFreeWithTheFrontEndsUnitsHeldAcross) {
    SoundBufferPS2::Install();
    const LevelType kLevel[] = {
        {"models", eDataTypeModel, 2000, 64, [] { return g_ModelHeap().ChunkCount(); }, sizeof(ModelRecord)},
        {"textures", eDataTypeTexture, 1500, 64, [] { return Texture::PoolChunks(); }, sizeof(Texture)},
        {"animations", eDataTypeAnimation, 300, 64, [] { return g_AnimHeap().ChunkCount(); },
         sizeof(Animation)},
        {"sounds", eDataTypeSound, 200, 64, [] { return g_SoundHeap().ChunkCount(); },
         sizeof(SoundBufferPS2)},
        {"scenes", eDataTypeSequence, 20, 64, [] { return g_SequenceHeap().ChunkCount(); },
         sizeof(TAMBLESequence)},
        {"strings", eDataTypeString, 5000, 64, [] { return g_StringHeap().ChunkCount(); }, sizeof(String)},
        {"movies", eDataTypeVideo, 12, 5, [] { return g_MovieHeap().ChunkCount(); }, sizeof(MoviePS2)},
    };
    // What earlier work left in the heaps goes first; the texture pool keeps its chunks for good.
    Cleanup_DataUnit_Heaps();
    for (const LevelType& t : kLevel) {
        if (t.type != eDataTypeTexture) {
            ASSERT_EQ(t.chunks(), 0) << t.name;
        }
    }
    int textureChunks = 0;

    // The front end's texture and string outlive every level.
    DataUnit* heldTexture = Create_DataUnit(eDataTypeTexture, 0x00300001);
    DataUnit* heldString = Create_DataUnit(eDataTypeString, 0x00300001);
    ASSERT_NE(heldTexture, nullptr);
    ASSERT_NE(heldString, nullptr);

    const int cycles = testsupport::VolumeTurns(50);
    size_t residentAtThree = 0;
    std::vector<DataUnit*> units;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        units.clear();
        for (const LevelType& t : kLevel)
            for (int i = 0; i < t.count; ++i) {
                DataUnit* u = Create_DataUnit(t.type, (uint32_t(t.type) << 16) | uint32_t(i + 1));
                ASSERT_NE(u, nullptr);
                units.push_back(u);
            }
        size_t resident = 0;
        for (const LevelType& t : kLevel) {
            const int held = t.type == eDataTypeString ? 1 : 0;
            if (t.type == eDataTypeTexture) {
                // The pool keeps its chunks: enough for the level and the held one, and no more
                // from the first level on.
                EXPECT_GE(t.chunks(), ChunksNeeded(t.count + 1, t.perChunk)) << t.name;
                if (cycle == 0) textureChunks = t.chunks();
                EXPECT_EQ(t.chunks(), textureChunks) << t.name;
            } else {
                EXPECT_EQ(t.chunks(), ChunksNeeded(t.count + held, t.perChunk)) << t.name;
            }
            resident += size_t(t.chunks()) * size_t(t.perChunk) * t.recordSize;
        }
        if (cycle == 2) residentAtThree = resident;
        if (cycle > 2) {
            EXPECT_EQ(resident, residentAtThree) << "the heaps hold no more from level to level";
        }
        for (DataUnit* u : units) Free_DataUnit(u);
        Cleanup_DataUnit_Heaps();
        for (const LevelType& t : kLevel) {
            if (t.type == eDataTypeTexture) continue;  // kept until the program ends
            // The heap the held string lives in keeps every chunk; the others are emptied.
            EXPECT_EQ(t.chunks(), t.type == eDataTypeString ? ChunksNeeded(t.count + 1, t.perChunk) : 0)
                << t.name;
        }
    }
    Free_DataUnit(heldTexture);
    Free_DataUnit(heldString);
    Cleanup_DataUnit_Heaps();
    EXPECT_EQ(g_StringHeap().ChunkCount(), 0);
}

// Every frame each object registers a callback in one slot and clears another; the arrays live
// exactly on the objects that have a slot set.
TEST(DataUnitVolume, TenThousandObjectsRegisterAndClearCallbacksEveryFrame) {
    constexpr int kObjects = 10000;
    const int frames = testsupport::VolumeTurns(100);
    std::vector<CallBackManager> managers(kObjects);
    std::vector<unsigned> slots(kObjects, 0);  // a bit per set slot
    CallBack callback;
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < kObjects; ++i) {
            const int add = int(next() % eNumCallBacks), clear = int(next() % eNumCallBacks);
            if (next() % 3 != 0) {
                managers[size_t(i)].AddCallBack(&callback, static_cast<CallBackIDs>(add));
                slots[size_t(i)] |= 1u << add;
            }
            managers[size_t(i)].AddCallBack(nullptr, static_cast<CallBackIDs>(clear));
            slots[size_t(i)] &= ~(1u << clear);
        }
        if (frame % 10 != 0 && frame != frames - 1) continue;
        int arrays = 0, withSlots = 0;
        for (int i = 0; i < kObjects; ++i) {
            arrays += managers[size_t(i)].HasArray();
            withSlots += slots[size_t(i)] != 0;
            ASSERT_EQ(managers[size_t(i)].AnyActiveCallBacks(), slots[size_t(i)] != 0) << i;
        }
        EXPECT_EQ(arrays, withSlots) << "frame " << frame;
    }
}

}  // namespace dataunitvolumetest_cpp
}  // namespace
