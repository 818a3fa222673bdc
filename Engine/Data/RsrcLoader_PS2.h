// RsrcLoader_PS2: the main-processor side of the resource server on the I/O processor. Opens and
// closes data files (server 0x1201), sends request batches (0x1202) and runs the three servers the
// I/O processor calls back: deliveries (0x1301, result thread), failure reports (0x1302, error
// thread) and buffers for large deliveries (0x1303, allocation thread).
#pragma once

#include <cstdint>

#include "Engine/Data/RsrcLoader.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

struct RpcCall;
struct sceSifServeData;
struct sceSifQueueData;

// A request record of the pool: the request as copied, plus what the loader allocated for it.
struct RsrcRequestRecord : RsrcRequest {
    void* m_pAllocated = nullptr;  // buffer of a large delivery, while it is on its way
    bool m_bHeapBlock = false;     // that buffer came from the heap (no unit class claimed it)
};

using RsrcSifHandler = void* (*)(unsigned int function, void* data, int size);

struct RPCThreadInit {
    unsigned int m_uiServerId;
    RsrcSifHandler m_pHandler;
    void* m_pReceiveBuffer;
    sceSifQueueData* m_pQueue;
    sceSifServeData* m_pServer;
};

class RsrcLoader_PS2 : public RsrcLoader {
public:
    static constexpr unsigned int kFileServer = 0x1201;
    static constexpr unsigned int kRequestServer = 0x1202;
    static constexpr unsigned int kResultServer = 0x1301;
    static constexpr unsigned int kErrorServer = 0x1302;
    static constexpr unsigned int kAllocateServer = 0x1303;
    static constexpr int kBatchSize = 32;
    static constexpr int kBatchEntrySize = 28;
    static constexpr int kBlockRecords = 64;
    static constexpr int kMaxOutstanding = 417;
    static constexpr int kStackSize = 8192;
    static constexpr unsigned int kResourceReceiveSize = 270336;
    static constexpr unsigned int kErrorReceiveSize = 256;
    static constexpr unsigned int kAllocateSize = 16;
    static constexpr unsigned int kHeaderSize = 16;
    static constexpr unsigned int kInlineLimit = 20;  // data offsets below this lie in the message
    static constexpr int kResultPriority = 6;
    static constexpr int kErrorPriority = 5;
    static constexpr int kAllocatePriority = 4;

    RsrcLoader_PS2();
    ~RsrcLoader_PS2() override;

    int Initialize() override;
    int OpenFile(const char* name, int& handle, unsigned int version) override;
    bool CloseFile(int handle) override;
    int LoadResources(DataUnit* unit, const RsrcRequest* requests, int count) override;
    void DebugDumpPending(DataUnitID id) override;
    bool HasRequestsOf(const DataUnit* unit) override;

    static void UpdateRequestsPending(int delta);
    static int IOPErrorToTalvoError(int code);
    static void* SifRpcResultHandler(unsigned int function, void* data, int size);
    static void* SifRpcErrorHandler(unsigned int function, void* data, int size);
    static void* SifRpcAllocateHandler(unsigned int function, void* data, int size);
    static void SifRpcThread(void* init);

    // The check value of a delivery: CRC-32 over the header (check word 0), the first and the last
    // min(size, 128) / 2 bytes of the data.
    static uint32_t CheckValue(const uint8_t* header, const uint8_t* data, uint32_t size);

    // Allocators of large-delivery buffers a unit class may keep (textures, animations).
    using BlockAllocator = void* (*)(unsigned int bytes);
    static void SetBlockAllocator(EDataType type, BlockAllocator allocator);

    static int NumRequestsPending() { return m_iNumRequestsPending; }
    static int NumRequestBlocks() { return m_queue.blocks.Count(); }
    static int NumFreeRecords() { return m_queue.freeList.Count(); }
    static uint8_t* ResourceReceiveBuffer() { return s_bResourceReceive; }

private:
    struct Queue {
        DynamicArrayND<RsrcRequestRecord*, 16> blocks;
        DynamicArrayND<RsrcRequestRecord*, kBlockRecords> freeList;
        TLFastCriticalSection* lock = nullptr;
    };

    static RsrcRequestRecord* PopRecord();
    static void EndRecord(RsrcRequestRecord* record);
    static void FreeDeliveryBuffer(RsrcRequestRecord* record);
    static void DeliverError(RsrcRequestRecord* record, int code);
    static void AllocateReceiveBuffers();

    RpcCall* m_pFileRpc;
    RpcCall* m_pRequestRpc;
    int m_iResultThread;
    int m_iErrorThread;
    int m_iAllocateThread;
    int m_iMainThread;
    uint8_t* m_pStacks;

    static TLFastCriticalSection* m_csSendRequests;
    static Queue m_queue;
    static volatile int m_iNumRequestsPending;
    static uint8_t s_batch[kBatchSize * kBatchEntrySize];
    static uint8_t* s_bResourceReceive;
    static uint8_t* s_bErrorReceive;
    static uint8_t* s_scaAllocate;
    static sceSifServeData s_sd[3];
    static sceSifQueueData s_qd[3];
    static RPCThreadInit s_init[3];
    static BlockAllocator s_apBlockAllocators[kNumDataTypes];
};
