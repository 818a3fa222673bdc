// LoopedDMAChain: a ring of DMA source-chain tags in which packets are built for one channel.
//
// In frame mode a whole frame is built in the ring and sent in one transfer at its end; running
// past the end marks the chain overflowed (the frame is then not sent). In looped mode the ring is
// handed to the controller piece by piece as it fills, a running transfer being extended by
// turning its end tag into a cnt tag, and the writer wraps to the ring's start with a next tag.
//
// The ring is written only through the uncached-accelerated mirror (address | 0x30000000), so the
// controller sees every write without cache maintenance.
#pragma once

#include <cstdint>
#include <cstring>

#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Kernel.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/GSRegisters_PS2.h"
#include "Include/MyAssert.h"
#include "Include/ThreadSafe.h"

struct alignas(16) QWData {
    uint64_t lo;
    uint64_t hi;
};

static_assert(sizeof(QWData) == 16, "a quadword is 16 bytes");

DMAChannel& DMAChannelFor(int channel);

// Debug builds: a DMA wait that timed out is reported through the error channel and asserted.
void ReportSyncFailure(int result);
// How many timed-out waits debug builds have reported.
int NumReportedSyncFailures();

template <int CHANNEL, int QUADWORDS>
class LoopedDMAChain {
public:
    static constexpr uint32_t kRingBytes = 16u * QUADWORDS;
    static constexpr uint32_t kFlushQuadwords = 385;
    // The VIF1 rings keep a smaller distance behind the controller than the GIF ring.
    static constexpr uint32_t kThrottleQuadwords = CHANNEL == 1 ? 1024 : 3072;
    static constexpr uint32_t kMirror = 0x30000000u;

    LoopedDMAChain() {
        m_pAllocation = ThreadSafeMalloc(kRingBytes + 128);
        const uint32_t cached = (sdk::PointerToConsoleAddress(m_pAllocation) + 127u) & ~127u;
        FlushCache(0);
        m_dwBase = cached | kMirror;
        Reset();
    }
    LoopedDMAChain(const LoopedDMAChain&) = delete;
    LoopedDMAChain& operator=(const LoopedDMAChain&) = delete;
    ~LoopedDMAChain() { ThreadSafeFree(m_pAllocation); }

    // Empty: cursor and packet start at the base, nothing open, not overflowed.
    void Reset() {
        m_dwPacketStart = m_dwBase;
        m_dwLastEndTag = 0;
        m_dwCursor = m_dwBase;
        m_dwPacketCount = 0;
        m_dwOpenTag = 0;
        m_dwOpenCount = 0;
        m_dwJustOpened = 0;
        m_dwOverflowed = 0;
    }

    uint32_t Limit() const { return m_dwBase + kRingBytes - 16; }
    // Three quarters of the ring: past it a frame's chain is close to overflowing.
    uint32_t HighWater() const { return m_dwBase + kRingBytes / 4 * 3; }

    void CheckForEnd(int n) {
        if (m_dwCursor + 16u * static_cast<uint32_t>(n) < Limit()) return;
        if (m_dwLooped) {
            const bool open = m_dwOpenTag != 0;
            CloseOpenTag();
            QW(m_dwCursor) = QWData{gs::DmaTag(0, gs::kTagNext, DmaPhysical(m_dwBase)), 0};
            m_dwCursor = m_dwBase;
            if (open) StartExtendableChain();
        } else {
            m_dwCursor = m_dwBase;
            m_dwOverflowed = 1;
        }
    }

    void StartExtendableChain() {
        CheckForEnd(13);
        m_dwOpenTag = m_dwCursor;
        QW(m_dwCursor) = QWData{0x10000000u, 0};
        m_dwJustOpened = 1;
        m_dwCursor += 16;
        m_dwPacketCount += 1;
    }

    void CloseOpenTag() {
        if (m_dwOpenTag != 0) {
            if (m_dwOpenCount == 0) {
                // An empty tag is overwritten by whatever comes next.
                m_dwCursor = m_dwOpenTag;
            } else {
                QW(m_dwOpenTag).lo = gs::DmaTag(m_dwOpenCount, gs::kTagCnt, 0);
            }
        }
        m_dwOpenTag = 0;
        m_dwOpenCount = 0;
        m_dwJustOpened = 0;
    }

    void WriteEndTag() {
        QW(m_dwCursor) = QWData{gs::DmaTag(0, gs::kTagEnd, 0), 0};
        m_dwCursor += 16;
    }

    void KickPacket() {
        CheckForEnd(1);
        WriteEndTag();
        DMAChannel& dma = DMAChannelFor(CHANNEL);
        dma.TransferDataNoSync(Packet(m_dwPacketStart), m_dwLastEndTag ? Packet(m_dwLastEndTag) : nullptr);
        const uint32_t p = dma.ReadTADR() | kMirror;
        if (p >= m_dwBase && p <= m_dwBase + kRingBytes) {
            const uint32_t free = m_dwCursor < p ? (p - m_dwCursor) / 16 : QUADWORDS - (m_dwCursor - p) / 16;
            if (free < kThrottleQuadwords) CheckSync(dma.SyncDMA());
        }
        m_dwPacketCount = 0;
        m_dwPacketStart = m_dwCursor;
        m_dwLastEndTag = m_dwCursor - 16;
    }

    void FlushIfFull() {
        if (m_dwLooped && m_dwPacketCount >= kFlushQuadwords) {
            CloseOpenTag();
            KickPacket();
            StartExtendableChain();
        }
    }

    // Room for n quadwords under the open tag; returns where to write them.
    QWData* Reserve(int n) {
        FlushIfFull();
        return ReserveUnder(n);
    }

    // Room for n quadwords without the looped-mode flush: under the open tag (counted into it), or
    // for quadwords that are tags themselves (not counted).
    QWData* ReserveUnder(int n) {
        CheckForEnd(n);
        QWData* at = &QW(m_dwCursor);
        m_dwOpenCount += static_cast<uint32_t>(n);
        m_dwPacketCount += static_cast<uint32_t>(n);
        m_dwCursor += 16u * static_cast<uint32_t>(n);
        m_dwJustOpened = 0;
        return at;
    }
    QWData* ReserveTags(int n) {
        CheckForEnd(n);
        QWData* at = &QW(m_dwCursor);
        m_dwPacketCount += static_cast<uint32_t>(n);
        m_dwCursor += 16u * static_cast<uint32_t>(n);
        return at;
    }

    // Sends the whole ring from its base in one transfer (frame mode), after the previous one.
    void SendFromBase() { SendFrom(m_dwBase); }
    // Sends the ring from `address` (the start of a piece ended by an end tag), after the
    // previous transfer.
    void SendFrom(uint32_t address) {
        CheckSync(DMAChannelFor(CHANNEL).TransferDataSync(Packet(address), eMainMemory));
        m_dwPacketCount = 0;
        m_dwPacketStart = m_dwCursor;
        m_dwLastEndTag = m_dwCursor - 16;
    }

    static QWData& QW(uint32_t address) {
        return *reinterpret_cast<QWData*>(static_cast<uintptr_t>(address));
    }
    static DMASourceChainPacket* Packet(uint32_t address) {
        return reinterpret_cast<DMASourceChainPacket*>(static_cast<uintptr_t>(address));
    }

    // A timed-out wait is not acted on, but a debug build reports it.
    static void CheckSync(int result) {
#ifndef NDEBUG
        ReportSyncFailure(result);
#else
        (void)result;
#endif
    }

    uint32_t m_dwLooped = 0;
    uint32_t m_dwPacketStart = 0;
    uint32_t m_dwLastEndTag = 0;
    uint32_t m_dwCursor = 0;
    uint32_t m_dwPacketCount = 0;
    uint32_t m_dwOpenTag = 0;
    uint32_t m_dwOpenCount = 0;
    uint32_t m_dwJustOpened = 0;
    uint32_t m_dwOverflowed = 0;
    uint32_t m_dwBase = 0;

private:
    void* m_pAllocation = nullptr;
};
