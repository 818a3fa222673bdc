#include "Engine/Render/DMAChannel.h"
#include "Engine/Debug/ServiceTrace.h"

#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"
#include "Engine/Debug/Debug.h"
#include "Include/MyAssert.h"

namespace {

using namespace sdk::hw;

constexpr uint32_t kSegmentBits = 0x70000000u;
constexpr uint32_t kMirrorBits = 0x30000000u;

// {QWC, TADR, MADR, CHCR} per channel; 0 where the channel has no such register.
struct ChannelRegisters {
    uint32_t qwc, tadr, madr, chcr;
};

constexpr ChannelRegisters Row(int n, bool full) {
    const uint32_t b = kDmaChannelBase[n];
    return {b + kQwcOffset, full ? b + kTadrOffset : 0, full ? b + kMadrOffset : 0, b + kChcrOffset};
}

constexpr ChannelRegisters kChannelTable[10] = {Row(0, true),  Row(1, true),  Row(2, true), Row(3, false),
                                                Row(4, true),  Row(5, false), Row(6, true), Row(7, false),
                                                Row(8, false), Row(9, true)};

const char* ChannelName(int channel) {
    static const char* const kNames[10] = {"VIF0", "VIF1", "GIF",  "fromIPU", "toIPU",
                                           "SIF0", "SIF1", "SIF2", "fromSPR", "toSPR"};
    return channel >= 0 && channel < 10 ? kNames[channel] : "?";
}

// A chain that never ends (a packet the controller or the vector unit cannot finish) would hold
// the frame for good: the wait stops the program and says which channel it was.
[[noreturn]] void WaitNeverEnded(int channel, uint32_t polls) {
    char text[160];
    std::snprintf(text, sizeof text, "DMA channel %d (%s) did not finish its transfer after %u polls",
                  channel, ChannelName(channel), polls);
    if (Output* out = g_Debug.GetOutput()) out->Error("%s", text);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    AssertBreak();
    std::abort();
}

}  // namespace

uint32_t DMAChannel::sm_dwPollLimit = 100000000u;

DMAChannel g_DMAVU1(1);
DMAChannel g_DMAGIF(2);
VUManager g_vumVU0(0);
VUManager g_vumVU1(1);

uint32_t DmaPhysical(uint32_t address) {
    if ((address & kSegmentBits) == kSegmentBits) return address;
    return address & ~kMirrorBits;
}

uint32_t DmaPhysical(const void* p) { return DmaPhysical(sdk::PointerToConsoleAddress(p)); }

DMAChannel::DMAChannel(int channel)
    : m_pHandle(sceDmaGetChan(channel)),
      m_dwQWC(kChannelTable[channel].qwc),
      m_dwTADR(kChannelTable[channel].tadr),
      m_dwMADR(kChannelTable[channel].madr),
      m_dwCHCR(kChannelTable[channel].chcr),
      m_iChannel(channel) {
    Write32(m_dwCHCR, kChcrTte);
}

DMAChannel::~DMAChannel() {
    m_pHandle = nullptr;
    m_dwQWC = m_dwTADR = m_dwMADR = m_dwCHCR = 0;
}

bool DMAChannel::IsBusy() const { return (Read32(m_dwCHCR) & kChcrStr) != 0; }

uint32_t DMAChannel::ReadTADR() const { return Read32(m_dwTADR); }

int DMAChannel::TransferData(DMASourceChainPacket* tag, eMemoryLocation where) {
    const uint32_t bit = 1u << m_iChannel;
    Write32(D_PCR, Read32(D_PCR) | bit);
    Write32(m_dwQWC, 0);
    uint32_t address = DmaPhysical(tag);
    if (where != eMainMemory) address |= 0x80000000u;
    Write32(m_dwTADR, address);
    Write32(D_STAT, bit);
    SyncL();
    Write32(m_dwCHCR, m_iChannel == 2 ? 0x105u : 0x145u);
    return 0;
}

int DMAChannel::TransferDataSync(DMASourceChainPacket* tag, eMemoryLocation where) {
    SyncDMA();
    return TransferData(tag, where);
}

int DMAChannel::TransferDataNoSync(DMASourceChainPacket* start, DMASourceChainPacket* previousEnd,
                                   eMemoryLocation, int) {
    Write32(D_ENABLEW, kDmaSuspend);
    if (!IsBusy()) {
        Write32(D_ENABLEW, 0);
        return TransferData(start, eMainMemory);
    }
    if (previousEnd != nullptr && Read32(m_dwTADR) == DmaPhysical(previousEnd)) {
        Write32(D_ENABLEW, 0);
        return TransferDataSync(start, eMainMemory);
    }
    if (previousEnd != nullptr) {
        volatile uint32_t* word = reinterpret_cast<volatile uint32_t*>(previousEnd);
        *word = (*word & 0x8FFFFFFFu) | 0x10000000u;
    }
    Write32(D_ENABLEW, 0);
    return 0;
}

int DMAChannel::TransferToMemory(void* destination, int quadwords) {
    const uint32_t bit = 1u << m_iChannel;
    Write32(D_PCR, Read32(D_PCR) | bit);
    Write32(m_dwQWC, static_cast<uint32_t>(quadwords));
    Write32(m_dwTADR, 0);
    Write32(m_dwMADR, DmaPhysical(destination));
    Write32(D_STAT, bit);
    SyncL();
    Write32(m_dwCHCR, 0x100u);
    return 0;
}

int DMAChannel::SyncDMA() {
    ServiceTrace::Record("DMAChannel::SyncDMA");
    Write32(D_ENABLEW, kDmaSuspend);
    if (!IsBusy()) {
        Write32(D_ENABLEW, 0);
        return 0;
    }
    Write32(D_ENABLEW, 0);
    const uint32_t bit = 1u << m_iChannel;
    // One count bounds the whole wait, re-checks of the status included, so that no way round
    // the loops polls for ever.
    uint32_t polls = 0;
    while ((Read32(D_STAT) & bit) == 0) {
        // The busy wait gives the CPU to the chips' interrupts and to ready threads.
        do {
            if (++polls >= sm_dwPollLimit) {
                PrintDMAStatus(PackedColor(0x800000FFu));
                WaitNeverEnded(m_iChannel, polls);
            }
            sdk::KernelYield();
        } while (!DmaCondition());
    }
    Write32(D_PCR, Read32(D_PCR) & ~bit);
    return 0;
}

int VUManager::UploadProgram(void* chain) {
    return g_DMAVU1.TransferData(static_cast<DMASourceChainPacket*>(chain), eMainMemory);
}
