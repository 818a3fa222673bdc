// Streaming in volume: hundreds of string units as large deliveries (each through a buffer the
// allocation server hands out) over many rounds, while the main thread keeps allocating and freeing.
// The loader's three server threads, the remote calls and the heap all run at once here.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "DataTestSupport.h"
#include "Engine/Data/StringDataUnit.h"
#include "Include/ThreadSafe.h"

using datatest::Id;
using datatest::kStringDb;
using datatest::LoaderFixture;
using datatest::SpinUntil;

namespace {

class StreamingStress : public LoaderFixture {
protected:
    static constexpr int kUnits = 400;
    static constexpr int kRounds = 12;

    void SetUp() override {
        LoaderFixture::SetUp();
        WriteStrings("strings", kStringDb, kUnits);
        ASSERT_EQ(AddAndLoad("strings"), 0);
        Server().ForceLargeDeliveries(true);
    }
    void TearDown() override {
        Server().ForceLargeDeliveries(false);
        LoaderFixture::TearDown();
    }
};

}  // namespace

TEST_F(StreamingStress, LargeDeliveriesWhileTheMainThreadAllocates) {
    std::mt19937 random(7);
    std::vector<void*> blocks;
    // Heap blocks after the first round and after the last. The pools (request records, units)
    // may still grow a little when a later round has more in flight at once; a lost delivery
    // buffer or remote-call record would add hundreds over the rounds.
    size_t warmBlocks = 0, lastBlocks = 0;
    for (int round = 0; round < kRounds; ++round) {
        g_Stringdb.FlushAll(true, 0);
        std::vector<DataUnit*> units;
        for (int n = 1; n <= kUnits; ++n) {
            DataUnitRetrievalInfo info{Id(static_cast<uint16_t>(n)), eDataTypeString, 1, 0};
            DataUnit* unit = g_Stringdb.GetByID(info);
            ASSERT_NE(unit, nullptr);
            units.push_back(unit);
            // The main thread's own heap traffic, interleaved with the deliveries.
            blocks.push_back(ThreadSafeMalloc(16 + random() % 4000));
            if (blocks.size() > 64) {
                size_t victim = random() % blocks.size();
                ThreadSafeFree(blocks[victim]);
                blocks[victim] = blocks.back();
                blocks.pop_back();
            }
        }
        ASSERT_TRUE(SpinUntil(
            [&] {
                void* p = ThreadSafeMalloc(16 + random() % 2000);
                std::memset(p, 0xA5, 16);
                ThreadSafeFree(p);
                return g_Stringdb.NumPending() == 0;
            },
            30000))
            << "round " << round;
        for (int n = 1; n <= kUnits; ++n) {
            auto* text = static_cast<String*>(units[n - 1]);
            ASSERT_TRUE(text->IsValid()) << "unit " << n << " round " << round;
            ASSERT_STREQ(text->GetText(), (std::to_string(n) + " en").c_str()) << "round " << round;
            text->Release();
        }
        g_Stringdb.FlushAll(true, 0);
        size_t now = sdk::ConsoleHeapInfo().blocks - blocks.size();
        if (round == 0) warmBlocks = now;
        lastBlocks = now;
    }
    for (void* p : blocks) ThreadSafeFree(p);
    g_Stringdb.FlushAll(true, 0);
    EXPECT_EQ(Server().GetStats().largeDeliveries, size_t(kUnits) * kRounds);
    EXPECT_EQ(RsrcLoader_PS2::NumRequestsPending(), 0);
    EXPECT_LE(lastBlocks, warmBlocks + 8);
}
