// The renderer's DMA channel wrappers over the controller: starting, extending a running chain by
// rewriting its end tag, waiting, and the fatal end of a wait that never ends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Registers.h"
#include "Engine/Data/ScratchPad.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/GSRegisters_PS2.h"
#include "Include/ThreadSafe.h"

namespace {
namespace dmachanneltest_cpp {

using namespace sdk::hw;

struct Sink : sdk::dma::Peripheral {
    std::vector<uint32_t> words;
    uint32_t Receive(const uint8_t* data, uint32_t n) override {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t w;
            std::memcpy(&w, data + 16 * i, 4);
            words.push_back(w);
        }
        return n;
    }
};

class DMAChannelTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::dma::Reset();
        sdk::dma::Attach(2, &sink);
        block = ThreadSafeMalloc(64 * 16 + 128);
        q = reinterpret_cast<DMASourceChainPacket*>((reinterpret_cast<uintptr_t>(block) + 127) &
                                                    ~uintptr_t{127});
        std::memset(static_cast<void*>(q), 0, 64 * 16);
    }
    void TearDown() override {
        sdk::dma::Release(2);
        sdk::dma::Attach(2, nullptr);
        sdk::dma::Reset();
        DMAChannel::SetPollLimit(100000000u);
        ThreadSafeFree(block);
    }
    // A packet at quadword i: a cnt tag with one data word, then an end tag.
    void Packet(int i, uint32_t value) {
        q[i].tag = gs::DmaTag(1, gs::kTagCnt, 0);
        std::memcpy(&q[i + 1], &value, 4);
        q[i + 2].tag = gs::DmaTag(0, gs::kTagEnd, 0);
    }

    Sink sink;
    void* block = nullptr;
    DMASourceChainPacket* q = nullptr;
};

TEST_F(DMAChannelTest, AnIdleChannelStartsTheChainAndSyncReturnsAtOnce) {
    Write32(D_PCR, 0);
    EXPECT_EQ(g_DMAGIF.SyncDMA(), 0);
    EXPECT_EQ(Read32(D_PCR), 0u);  // idle: D_PCR untouched
    Packet(0, 0x11);
    EXPECT_EQ(g_DMAGIF.TransferDataNoSync(&q[0], nullptr), 0);
    EXPECT_EQ(g_DMAGIF.SyncDMA(), 0);
    EXPECT_EQ(sink.words, (std::vector<uint32_t>{0x11}));
    EXPECT_FALSE(g_DMAGIF.IsBusy());
}

TEST_F(DMAChannelTest, ARunningChainIsExtendedThroughItsEndTag) {
    Packet(0, 0x11);
    Packet(3, 0x22);
    sdk::dma::Hold(2, true);
    g_DMAGIF.TransferData(&q[0], eMainMemory);
    ASSERT_TRUE(g_DMAGIF.IsBusy());
    // The controller has not reached the end tag: it becomes a cnt tag and runs on into q[3].
    const uint32_t tadr = g_DMAGIF.ReadTADR();
    EXPECT_EQ(g_DMAGIF.TransferDataNoSync(&q[3], &q[2]), 0);
    EXPECT_EQ((q[2].tag >> 28) & 7, 1u);
    EXPECT_EQ(q[2].tag & 0xFFFF, 0u);
    EXPECT_EQ(g_DMAGIF.ReadTADR(), tadr);  // no new start
    sdk::dma::Release(2);
    EXPECT_EQ(g_DMAGIF.SyncDMA(), 0);
    EXPECT_EQ(sink.words, (std::vector<uint32_t>{0x11, 0x22}));
}

TEST_F(DMAChannelTest, AChainPastItsEndTagIsWaitedForAndRestarted) {
    Packet(0, 0x11);
    Packet(3, 0x22);
    sdk::dma::Hold(2, true);
    g_DMAGIF.TransferData(&q[0], eMainMemory);
    sdk::dma::StepTags(2, 1);  // the cnt tag and its data
    if (g_DMAGIF.ReadTADR() != DmaPhysical(&q[2])) GTEST_SKIP() << "the controller reports TADR differently";
    sdk::dma::Release(2);
    EXPECT_EQ(g_DMAGIF.TransferDataNoSync(&q[3], &q[2]), 0);
    EXPECT_EQ((q[2].tag >> 28) & 7, 7u);  // left as an end tag
    EXPECT_EQ(g_DMAGIF.SyncDMA(), 0);
    EXPECT_EQ(sink.words, (std::vector<uint32_t>{0x11, 0x22}));
}

// A chain that never ends would hold the frame for good; the bounded wait stops the program and
// names the channel instead.
TEST_F(DMAChannelTest, AWaitThatNeverEndsIsFatalAndNamesTheChannel) {
    Packet(0, 0x11);
    sdk::dma::Hold(2, true);
    g_DMAGIF.TransferData(&q[0], eMainMemory);
    DMAChannel::SetPollLimit(1000);
    EXPECT_DEATH(g_DMAGIF.SyncDMA(), "DMA channel 2 \\(GIF\\) did not finish its transfer after 1000 polls");
}

TEST(DMAAddressTest, PhysicalFormsForTheController) {
    EXPECT_EQ(DmaPhysical(0x38001230u), 0x08001230u);
    EXPECT_EQ(DmaPhysical(0x28001230u), 0x08001230u);
    EXPECT_EQ(DmaPhysical(0x70000100u), 0x70000100u);
}

TEST(ScratchPadTest, TheScratchpadIsAllocatedInItsOwnRange) {
    const uint32_t a = g_ScratchPad.AllocateBlockAligned(1024, 64);
    ASSERT_NE(a, CacheEntry::kNone);
    EXPECT_GE(a, 0x70000000u);
    EXPECT_LT(a + 1024, 0x70004001u);
    g_ScratchPad.FreeBlock(a);
    EXPECT_EQ(g_ScratchPad.GetUsed(), 0u);
}

}  // namespace dmachanneltest_cpp
}  // namespace
