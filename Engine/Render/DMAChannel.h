// Thin wrappers over the DMA controller for the two channels the renderer feeds: g_DMAVU1
// (channel 1, VIF1) and g_DMAGIF (channel 2, GIF). Addresses handed to the controller are
// physical (AND NOT 0x30000000), scratchpad addresses pass unchanged.
//
// VUManager uploads vector-unit programs.
#pragma once

#include <cstdint>

#include "Engine/Math/PackedColor.h"
#include "Shared/CacheManager.h"

struct sceDmaChan;

// One source-chain tag quadword.
struct alignas(16) DMASourceChainPacket {
    uint64_t tag;
    uint64_t upper;
};

enum eMemoryLocation : int {
    eMainMemory = 0,
    eScratchpadMemory = 1,
};

// The physical form of a console address for the controller.
uint32_t DmaPhysical(uint32_t address);
uint32_t DmaPhysical(const void* p);

class DMAChannel {
public:
    explicit DMAChannel(int channel);
    ~DMAChannel();

    int TransferData(DMASourceChainPacket* tag, eMemoryLocation where);
    int TransferDataSync(DMASourceChainPacket* tag, eMemoryLocation where);
    // Starts a transfer, or extends the running one by turning its end tag into a cnt tag.
    int TransferDataNoSync(DMASourceChainPacket* start, DMASourceChainPacket* previousEnd,
                           eMemoryLocation = eMainMemory, int = 0);
    int TransferToMemory(void* destination, int quadwords);
    // 0 once the channel is idle. A wait that reaches the poll limit is fatal: the message names
    // the channel.
    int SyncDMA();
    void PrintDMAStatus(PackedColor) {}

    bool IsBusy() const;
    int Channel() const { return m_iChannel; }
    uint32_t ReadTADR() const;

    // The poll limit of SyncDMA; tests shorten it.
    static void SetPollLimit(uint32_t polls) { sm_dwPollLimit = polls; }
    static uint32_t PollLimit() { return sm_dwPollLimit; }

private:
    sceDmaChan* m_pHandle;
    uint32_t m_dwQWC;
    uint32_t m_dwTADR;
    uint32_t m_dwMADR;
    uint32_t m_dwCHCR;
    int m_iChannel;

    static uint32_t sm_dwPollLimit;
};

class VUManager {
public:
    explicit VUManager(int unit) : m_iUnit(unit) {}
    int UploadProgram(void* chain);
    int Unit() const { return m_iUnit; }

private:
    int m_iUnit;
};

extern DMAChannel g_DMAVU1;
extern DMAChannel g_DMAGIF;
extern VUManager g_vumVU0;
extern VUManager g_vumVU1;
