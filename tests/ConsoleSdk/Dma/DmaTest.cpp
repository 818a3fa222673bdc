// DMA controller register scripts: every source-chain tag kind, the call stack, TTE, bad tags,
// holds, suspension, D_STAT and the channel-end interrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"

using namespace sdk::hw;

namespace {
namespace dmatest_cpp {

struct Recorder : sdk::dma::Peripheral {
    std::vector<uint32_t> words;  // first word of every data quadword
    std::vector<uint64_t> tags;   // TTE upper halves
    uint32_t stallAfter = ~0u;    // quadwords to take before stalling
    uint32_t Receive(const uint8_t* data, uint32_t n) override {
        uint32_t take = n < stallAfter ? n : stallAfter;
        for (uint32_t i = 0; i < take; ++i) {
            uint32_t w;
            std::memcpy(&w, data + 16 * i, 4);
            words.push_back(w);
        }
        stallAfter -= take;
        return take;
    }
    void ReceiveTag(uint64_t upper) override { tags.push_back(upper); }
    uint32_t Send(uint8_t* out, uint32_t n) override {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t w = 0xA0 + i;
            std::memset(out + 16 * i, 0, 16);
            std::memcpy(out + 16 * i, &w, 4);
        }
        return n;
    }
};

// Builds chains in console memory; quadword addresses are real console addresses.
class DmaTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::KernelBoot();
        mem_ = static_cast<uint8_t*>(sdk::ConsoleMemalign(128, 64 * 1024));
        ASSERT_NE(mem_, nullptr);
        std::memset(mem_, 0, 64 * 1024);
        sdk::dma::Reset();
        sdk::dma::Attach(1, &rec1_);
        sdk::dma::Attach(2, &rec2_);
    }
    void TearDown() override {
        sdk::dma::Attach(1, nullptr);
        sdk::dma::Attach(2, nullptr);
        sdk::dma::Reset();
        sdk::ConsoleFree(mem_);
    }
    uint32_t Addr(int qw) const { return sdk::PointerToConsoleAddress(mem_ + 16 * qw); }
    void Tag(int qw, uint32_t id, uint32_t qwc, uint32_t addr = 0, uint64_t upper = 0) {
        uint64_t lo = qwc | (uint64_t(id) << 28) | (uint64_t(addr) << 32);
        std::memcpy(mem_ + 16 * qw, &lo, 8);
        std::memcpy(mem_ + 16 * qw + 8, &upper, 8);
    }
    void Data(int qw, uint32_t value) { std::memcpy(mem_ + 16 * qw, &value, 4); }
    void Kick(int ch, uint32_t tadr, uint32_t chcr = 0x105) {
        uint32_t base = kDmaChannelBase[ch];
        Write32(base + kQwcOffset, 0);
        Write32(base + kTadrOffset, tadr);
        Write32(D_STAT, 1u << ch);
        Write32(base + kChcrOffset, chcr);
    }

    uint8_t* mem_ = nullptr;
    Recorder rec1_, rec2_;
};

TEST_F(DmaTest, EveryTagKindAndTheCallStack) {
    // 0: cnt 1 {1}; 2: ref 1 -> 40 {2}; 3: call 1 {3} -> 10; 10: call 0 -> 20; 20: cnt 1 {4}; 22: ret;
    // 23 (after ret): ret 1 {5}; back at 11: ret -> after 3's data (5): next -> 30; 30: refe 1 -> 41
    Tag(0, 1, 1), Data(1, 1);
    Tag(2, 3, 1, Addr(40)), Data(40, 2);
    Tag(3, 5, 1, Addr(10)), Data(4, 3);
    Tag(10, 5, 0, Addr(20));
    Tag(20, 1, 1), Data(21, 4);
    Tag(22, 6, 0);
    Tag(11, 6, 1), Data(12, 5);
    Tag(5, 2, 0, Addr(30));
    Tag(30, 0, 1, Addr(41)), Data(41, 6);
    Kick(2, Addr(0));
    EXPECT_EQ(rec2_.words, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
    EXPECT_EQ((Read32(D2_CHCR) >> kChcrAspShift) & 3, 0u);
    EXPECT_EQ(Read32(D_STAT) & 4u, 4u);
    EXPECT_EQ(Read32(D2_TADR), Addr(31));
    Write32(D_STAT, 4);  // write 1 to clear
    EXPECT_EQ(Read32(D_STAT) & 4u, 0u);
}

TEST_F(DmaTest, EndTagLeavesTadrOnItAndRetOnEmptyStackEnds) {
    Tag(0, 1, 2), Data(1, 7), Data(2, 8);
    Tag(3, 7, 1), Data(4, 9);
    Kick(2, Addr(0));
    EXPECT_EQ(rec2_.words, (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(Read32(D2_TADR), Addr(3));
    rec2_.words.clear();
    Tag(10, 6, 1), Data(11, 10);
    Kick(2, Addr(10));
    EXPECT_EQ(rec2_.words, (std::vector<uint32_t>{10}));
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
}

TEST_F(DmaTest, BadTagsStopTheChannelWithAnError) {
    struct Case {
        const char* what;
        uint32_t tadr;
        uint32_t id, qwc, addr;
    } cases[] = {
        {"tag outside memory", 0x00000000u | 0x40000000u, 1, 0, 0},
        {"ref outside memory", 0, 3, 4, 0x50000000u},
        {"ref running past the end of main memory", 0, 3, 2, 0x01FFFFF0u},
        {"next to nowhere", 0, 2, 0, 0x06000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::dma::Reset();
        uint32_t tadr = c.tadr;
        if (!tadr) {
            Tag(0, c.id, c.qwc, c.addr);
            tadr = Addr(0);
        }
        Kick(2, tadr);
        EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
        EXPECT_EQ(sdk::dma::Stats(2).errors, 1u);
        EXPECT_NE(Read32(D_STAT) & kDStatBusError, 0u);
        EXPECT_EQ(Read32(D_STAT) & 4u, 0u);  // no normal end
    }
    // A third nested call overflows the two-entry stack.
    sdk::dma::Reset();
    Tag(0, 5, 0, Addr(1));
    Tag(1, 5, 0, Addr(2));
    Tag(2, 5, 0, Addr(3));
    Kick(2, Addr(0));
    EXPECT_EQ(sdk::dma::Stats(2).errors, 1u);
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
}

TEST_F(DmaTest, TteSendsTagUpperHalvesOnChannel1) {
    Tag(0, 1, 1, 0, 0x1111222233334444ull), Data(1, 1);
    Tag(2, 7, 0, 0, 0x5555666677778888ull);
    Kick(1, Addr(0), 0x145);
    EXPECT_EQ(rec1_.tags, (std::vector<uint64_t>{0x1111222233334444ull, 0x5555666677778888ull}));
    EXPECT_EQ(rec1_.words, (std::vector<uint32_t>{1}));
}

TEST_F(DmaTest, HeldChainCanBeExtendedByRewritingItsEndTag) {
    // The renderer's looped-mode extension: end tag turned into cnt while the chain is held.
    Tag(0, 1, 1), Data(1, 1);
    Tag(2, 7, 0);
    Tag(3, 1, 1), Data(4, 2);
    Tag(5, 7, 0);
    sdk::dma::Hold(2, true);
    Kick(2, Addr(0));
    EXPECT_NE(Read32(D2_CHCR) & kChcrStr, 0u);
    EXPECT_EQ(Read32(D2_TADR), Addr(0));
    sdk::dma::StepTags(2, 1);
    EXPECT_EQ(rec2_.words, (std::vector<uint32_t>{1}));
    EXPECT_EQ(Read32(D2_TADR), Addr(2));
    uint64_t lo;
    std::memcpy(&lo, mem_ + 32, 8);
    lo = (lo & 0xFFFFFFFF8FFFFFFFull) | 0x10000000ull;
    std::memcpy(mem_ + 32, &lo, 8);
    sdk::dma::Release(2);
    EXPECT_EQ(rec2_.words, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Read32(D2_TADR), Addr(5));
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
}

TEST_F(DmaTest, SuspendDelaysAKickUntilResume) {
    Tag(0, 7, 1), Data(1, 3);
    Write32(D_ENABLEW, kDmaSuspend);
    Kick(2, Addr(0));
    EXPECT_TRUE(rec2_.words.empty());
    EXPECT_NE(Read32(D2_CHCR) & kChcrStr, 0u);
    Write32(D_ENABLEW, 0);
    EXPECT_EQ(rec2_.words, (std::vector<uint32_t>{3}));
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
}

TEST_F(DmaTest, StalledDeviceResumesWhereItStopped) {
    Tag(0, 1, 3), Data(1, 1), Data(2, 2), Data(3, 3);
    Tag(4, 7, 0);
    rec2_.stallAfter = 2;
    Kick(2, Addr(0));
    EXPECT_EQ(rec2_.words.size(), 2u);
    EXPECT_NE(Read32(D2_CHCR) & kChcrStr, 0u);
    EXPECT_EQ(Read32(D2_QWC), 1u);
    rec2_.stallAfter = ~0u;
    sdk::dma::Resume(2);
    EXPECT_EQ(rec2_.words, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(Read32(D2_CHCR) & kChcrStr, 0u);
}

TEST_F(DmaTest, NormalModeToMemoryAndDmaCondition) {
    Write32(D_PCR, 2);
    EXPECT_FALSE(DmaCondition());
    Write32(D1_QWC, 3);
    Write32(D1_MADR, Addr(50));
    Write32(D_STAT, 2);
    Write32(D1_CHCR, 0x100);
    uint32_t w;
    std::memcpy(&w, mem_ + 16 * 52, 4);
    EXPECT_EQ(w, 0xA2u);
    EXPECT_TRUE(DmaCondition());
    EXPECT_EQ(Read32(D1_QWC), 0u);
}

TEST_F(DmaTest, ChannelEndRaisesTheDmacHandlerWhenUnmasked) {
    static int calls;
    calls = 0;
    int id = AddDmacHandler(
        2,
        [](int ch) {
            calls += ch;
            return 0;
        },
        0);
    EnableDmac(2);
    Write32(D_STAT, 1u << 18);  // unmask channel 2
    Tag(0, 7, 0);
    Kick(2, Addr(0));
    EIntr();  // pending handlers run at a kernel call
    EXPECT_EQ(calls, 2);
    Write32(D_STAT, 1u << 18);  // mask again
    Kick(2, Addr(0));
    EIntr();
    EXPECT_EQ(calls, 2);
    DisableDmac(2);
    RemoveDmacHandler(2, id);
}

TEST_F(DmaTest, ManyChainsAtVolume) {
    // 4,000 chains of 8 cnt tags each: the walk keeps order and loses nothing.
    for (int t = 0; t < 8; ++t) Tag(t * 3, 1, 2), Data(t * 3 + 1, t), Data(t * 3 + 2, 100 + t);
    Tag(24, 7, 0);
    for (int i = 0; i < 4000; ++i) Kick(2, Addr(0));
    EXPECT_EQ(rec2_.words.size(), 4000u * 16);
    EXPECT_EQ(sdk::dma::Stats(2).chains, 4000u);
    EXPECT_EQ(sdk::dma::Stats(2).tags, 4000u * 9);
    EXPECT_EQ(rec2_.words[16 * 3999 + 15], 107u);
}

}  // namespace dmatest_cpp
}  // namespace
