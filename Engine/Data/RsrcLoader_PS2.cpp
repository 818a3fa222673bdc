#include "Engine/Data/RsrcLoader_PS2.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ConsoleSdk/ByteOrder.h"
#include "ConsoleSdk/Kernel.h"
#include "Include/InterruptsOff.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Data/CRC32.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnit.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/Debug.h"
#include "Include/RpcThreadSafe.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

RsrcLoader* prsrcloader = nullptr;

namespace {
RsrcLoaderMaker s_pLoaderMaker = nullptr;
}  // namespace

RsrcLoader* CreateRsrcLoader() { return s_pLoaderMaker ? s_pLoaderMaker() : new RsrcLoader_PS2(); }
void SetRsrcLoaderMaker(RsrcLoaderMaker maker) { s_pLoaderMaker = maker; }

TLFastCriticalSection* RsrcLoader_PS2::m_csSendRequests = nullptr;
RsrcLoader_PS2::Queue RsrcLoader_PS2::m_queue;
volatile int RsrcLoader_PS2::m_iNumRequestsPending = 0;
uint8_t RsrcLoader_PS2::s_batch[kBatchSize * kBatchEntrySize];
uint8_t* RsrcLoader_PS2::s_bResourceReceive = nullptr;
uint8_t* RsrcLoader_PS2::s_bErrorReceive = nullptr;
uint8_t* RsrcLoader_PS2::s_scaAllocate = nullptr;
sceSifServeData RsrcLoader_PS2::s_sd[3];
sceSifQueueData RsrcLoader_PS2::s_qd[3];
RPCThreadInit RsrcLoader_PS2::s_init[3];
RsrcLoader_PS2::BlockAllocator RsrcLoader_PS2::s_apBlockAllocators[kNumDataTypes] = {};

namespace {

const char kBanner[] = "*** Please report this error to the engine developers ***\n";

RsrcRequestRecord* RecordAt(unsigned int address) {
    return static_cast<RsrcRequestRecord*>(sdk::ConsoleAddressToPointer(address));
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------------

RsrcLoader_PS2::RsrcLoader_PS2()
    : m_pFileRpc(nullptr),
      m_pRequestRpc(nullptr),
      m_iResultThread(-1),
      m_iErrorThread(-1),
      m_iAllocateThread(-1),
      m_iMainThread(-1),
      m_pStacks(nullptr) {
    m_iNumRequestsPending = 0;
    if (!m_csSendRequests) m_csSendRequests = new TLFastCriticalSection;
    if (!m_queue.lock) m_queue.lock = new TLFastCriticalSection;
}

RsrcLoader_PS2::~RsrcLoader_PS2() {
    for (int* thread : {&m_iResultThread, &m_iErrorThread, &m_iAllocateThread}) {
        if (*thread < 0) continue;
        TerminateThread(*thread);
        DeleteThread(*thread);
        *thread = -1;
    }
    ThreadSafeFree(m_pStacks);
    m_pStacks = nullptr;
    for (RsrcRequestRecord* block : m_queue.blocks) delete[] block;
    m_queue.blocks.Clear();
    m_queue.freeList.Clear();
    if (prsrcloader == this) prsrcloader = nullptr;
}

void RsrcLoader_PS2::AllocateReceiveBuffers() {
    // In main memory, where the I/O processor's messages land; kept for the program's life.
    if (!s_bResourceReceive)
        s_bResourceReceive =
            static_cast<uint8_t*>(::operator new(kResourceReceiveSize, std::align_val_t(64)));
    if (!s_bErrorReceive)
        s_bErrorReceive = static_cast<uint8_t*>(::operator new(kErrorReceiveSize, std::align_val_t(64)));
    if (!s_scaAllocate)
        s_scaAllocate = static_cast<uint8_t*>(::operator new(kAllocateSize, std::align_val_t(64)));
}

int RsrcLoader_PS2::Initialize() {
    m_iMainThread = GetThreadId();
    m_iNumRequestsPending = 0;
    AllocateReceiveBuffers();
    if (!m_pStacks) m_pStacks = static_cast<uint8_t*>(ThreadSafeMalloc(3 * kStackSize));

    struct Server {
        int* thread;
        int priority;
        unsigned int id;
        RsrcSifHandler handler;
        uint8_t* buffer;
        const char* name;
    };
    const Server servers[3] = {
        {&m_iResultThread, kResultPriority, kResultServer, &SifRpcResultHandler, s_bResourceReceive,
         "RsrcResult"},
        {&m_iErrorThread, kErrorPriority, kErrorServer, &SifRpcErrorHandler, s_bErrorReceive, "RsrcError"},
        {&m_iAllocateThread, kAllocatePriority, kAllocateServer, &SifRpcAllocateHandler, s_scaAllocate,
         "RsrcAllocate"},
    };
    for (int i = 0; i < 3; ++i) {
        if (*servers[i].thread >= 0) continue;
        ThreadParam param{};
        param.entry = &SifRpcThread;
        param.stack = m_pStacks + i * kStackSize;
        param.stackSize = kStackSize;
        param.initPriority = servers[i].priority;
        param.name = servers[i].name;
        int id = CreateThread(&param);
        if (id < 0) return -3;
        *servers[i].thread = id;
        s_init[i] = RPCThreadInit{servers[i].id, servers[i].handler, servers[i].buffer, &s_qd[i], &s_sd[i]};
        if (StartThread(id, &s_init[i]) < 0) return -3;
    }
    m_pFileRpc = BindRpc_ThreadSafe(kFileServer);
    m_pRequestRpc = BindRpc_ThreadSafe(kRequestServer);
    if (!m_pFileRpc || !m_pRequestRpc) return -3;
    return 0;
}

void RsrcLoader_PS2::SifRpcThread(void* argument) {
    auto* init = static_cast<RPCThreadInit*>(argument);
    sceSifSetRpcQueue(init->m_pQueue, GetThreadId());
    sceSifRegisterRpc(init->m_pServer, init->m_uiServerId, init->m_pHandler, init->m_pReceiveBuffer, nullptr,
                      nullptr, init->m_pQueue);
    sceSifRpcLoop(init->m_pQueue);
}

void RsrcLoader_PS2::SetBlockAllocator(EDataType type, BlockAllocator allocator) {
    if (IsValidDataType(type)) s_apBlockAllocators[type] = allocator;
}

// ---- Files ----------------------------------------------------------------------------------------

int RsrcLoader_PS2::IOPErrorToTalvoError(int code) {
    switch (code) {
        case -8:
            return -14;
        case -7:
            return -1;
        case -6:
            return -10;
        case -5:
            return -10;
        case -4:
            return -13;
        case -3:
            return -10;
        case -2:
            return -3;
        case -1:
            return -4;
        case 0:
            return 0;
        default:
            return -2;
    }
}

int RsrcLoader_PS2::OpenFile(const char* name, int& handle, unsigned int version) {
    handle = 0;
    if (!m_pFileRpc) return -3;
    if (!name) name = "";
    size_t length = std::strlen(name);
    size_t size = length + 12;
    auto* message = static_cast<uint8_t*>(::operator new(size, std::align_val_t(64)));
    std::memset(message, 0, size);
    le::Put32(message, 0);  // for reading
    le::Put32(message + 4, version);
    std::memcpy(message + 8, name, length + 1);
    uint8_t answer[4] = {};
    int result = CallRpc_ThreadSafe(m_pFileRpc, 0, 0, message, static_cast<int>(size), answer, sizeof answer);
    ::operator delete(message, std::align_val_t(64));
    if (result < 0) return -3;
    int code = static_cast<int32_t>(le::Get32(answer));
    if (code >= 0) {
        handle = code;
        return 0;
    }
    int mapped = IOPErrorToTalvoError(code);
    if (mapped == -14) {
        const char* part = name;
        for (const char* p = name; *p; ++p)
            if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
        g_Debug.GetOutput()->Error("Unsupported database version %s!", part);
    }
    return mapped;
}

bool RsrcLoader_PS2::CloseFile(int handle) {
    if (!m_pFileRpc) return false;
    uint8_t message[4];
    le::Put32(message, static_cast<uint32_t>(handle));
    return CallRpc_ThreadSafe(m_pFileRpc, 1, 0, message, sizeof message, nullptr, 0) >= 0;
}

// ---- Sending --------------------------------------------------------------------------------------

void RsrcLoader_PS2::UpdateRequestsPending(int delta) {
    int now;
    {
        InterruptsOff off;
        m_iNumRequestsPending = m_iNumRequestsPending + delta;
        now = m_iNumRequestsPending;
    }
    if (now < 0) std::printf("ERROR!\n");
}

RsrcRequestRecord* RsrcLoader_PS2::PopRecord() {
    m_queue.lock->Enter();
    if (m_queue.freeList.IsEmpty()) {
        auto* block = new RsrcRequestRecord[kBlockRecords];
        for (int i = 0; i < kBlockRecords; ++i) block[i].m_dwFlags |= RsrcRequest::kFreeMark;
        m_queue.blocks.Add(block);
        for (int i = 0; i < kBlockRecords; ++i) m_queue.freeList.Add(block + i);
    }
    RsrcRequestRecord* record = m_queue.freeList.Last();
    m_queue.freeList.RemoveLast();
    m_queue.lock->Leave();
    return record;
}

void RsrcLoader_PS2::EndRecord(RsrcRequestRecord* record) {
    record->m_dwFlags = (record->m_dwFlags & RsrcRequest::kPriorityMask) | RsrcRequest::kFreeMark;
    record->m_pDataUnit = nullptr;
    record->m_pAllocated = nullptr;
    record->m_bHeapBlock = false;
    m_queue.lock->Enter();
    m_queue.freeList.Add(record);
    m_queue.lock->Leave();
    UpdateRequestsPending(-1);
}

int RsrcLoader_PS2::LoadResources(DataUnit* unit, const RsrcRequest* requests, int count) {
    EDataType type = unit->GetType();
    intptr_t handle = g_pDBManager ? g_pDBManager->GetFileHandle(type, unit->GetID()) : 0;
    if (handle == 0) return -13;
    if (!m_pRequestRpc) return -3;

    // Batches carry at most 32 requests; the rest follow in further batches.
    for (int first = 0; first < count; first += kBatchSize) {
        int n = count - first < kBatchSize ? count - first : kBatchSize;
        if (GetThreadId() == m_iMainThread) {
            // Only the main thread waits; the loader's own threads outrank it and deliver.
            while (m_iNumRequestsPending >= kMaxOutstanding) sdk::KernelYield();
        }
        // The records of this batch, for the failure path: the shared batch belongs to the next
        // sender as soon as the lock is left.
        RsrcRequestRecord* sentRecords[kBatchSize];
        m_csSendRequests->Enter();
        WaitRpc_ThreadSafe(m_pRequestRpc);  // the batch array is reused
        for (int i = 0; i < n; ++i) {
            RsrcRequestRecord* record = PopRecord();
            sentRecords[i] = record;
            static_cast<RsrcRequest&>(*record) = requests[first + i];
            record->m_dwFlags &= ~RsrcRequest::kFreeMark;
            record->m_pDataUnit = unit;
            record->m_pAllocated = nullptr;
            record->m_bHeapBlock = false;
            unit->AddReference();
            if (record->m_dwMaxLatency == 0xFFFFFFFFu) record->m_dwMaxLatency = unit->GetMaxLatency();
            if (record->GetPriority() == RsrcRequest::kUnitPriority) record->SetPriority(unit->GetPriority());

            uint8_t* entry = s_batch + i * kBatchEntrySize;
            le::Put32(entry + 0, sdk::PointerToConsoleAddress(record));
            le::Put32(entry + 4, record->m_dwFlags);
            le::Put16(entry + 8, UnitNumberOf(unit->GetID()));
            le::Put16(entry + 10, record->m_dwResourceType);
            le::Put16(entry + 12, record->m_dwSelector);
            le::Put16(entry + 14, record->m_dwMaxLatency > 0xFFFFu ? 0xFFFFu : record->m_dwMaxLatency);
            le::Put32(entry + 16, record->m_dwSourceOffset);
            le::Put32(entry + 20, record->m_dwByteCount);
            le::Put32(entry + 24, record->m_dwDestination);
        }
        UpdateRequestsPending(n);
        int sent = CallRpc_ThreadSafe(m_pRequestRpc, static_cast<unsigned int>(handle), SIF_RPCM_NOWAIT,
                                      s_batch, n * kBatchEntrySize, nullptr, 0);
        m_csSendRequests->Leave();
        if (sent < 0) {
            // Nothing will come back for these: end them as failures.
            for (int i = 0; i < n; ++i) DeliverError(sentRecords[i], -4);
        }
    }
    return 0;
}

// ---- Serving the I/O processor --------------------------------------------------------------------

uint32_t RsrcLoader_PS2::CheckValue(const uint8_t* header, const uint8_t* data, uint32_t size) {
    uint8_t copy[kHeaderSize];
    std::memcpy(copy, header, kHeaderSize);
    le::Put32(copy + 12, 0);
    uint32_t h = (size < 128 ? size : 128) / 2;
    CRC32 crc;
    crc.Start();
    crc.AddArray(copy, kHeaderSize);
    crc.AddArray(data, h);
    crc.AddArray(data + (size - h), h);
    crc.Finish();
    return crc.Value();
}

void RsrcLoader_PS2::FreeDeliveryBuffer(RsrcRequestRecord* record) {
    if (record->m_pAllocated && record->m_bHeapBlock) DataResource::FreeAllocation(record->m_pAllocated);
    record->m_pAllocated = nullptr;
    record->m_bHeapBlock = false;
}

void RsrcLoader_PS2::DeliverError(RsrcRequestRecord* record, int code) {
    DataUnit* unit = record->m_pDataUnit;
    FreeDeliveryBuffer(record);
    DataResource stream(static_cast<ERROR_CODE>(code));
    // The handler learns which of its requests failed, as it would of a delivery.
    stream.SetDestinationAddress(sdk::ConsoleAddressToPointer(record->m_dwDestination));
    stream.SetSourceOffset(record->m_dwSourceOffset);
    if (!unit->IsInvalid() && record->m_pHandler) (unit->*record->m_pHandler)(stream);
    unit->Release();
    record->m_pDataUnit = nullptr;
    EndRecord(record);
}

void* RsrcLoader_PS2::SifRpcAllocateHandler(unsigned int function, void* data, int size) {
    auto* message = static_cast<uint8_t*>(data);
    RsrcRequestRecord* record = RecordAt(function);
    uint32_t bytes = (le::Get32(message) + 63u) & ~63u;
    DataUnit* unit = record ? record->m_pDataUnit : nullptr;
    EDataType type = unit ? unit->GetType() : eDataTypeNone;
    void* buffer = nullptr;
    bool heap = false;
    if (unit) {
        if (DataCache* cache = DatabaseManager::GetDataCache(type)) buffer = cache->Recycle(unit, bytes);
    }
    if (!buffer && IsValidDataType(type) && s_apBlockAllocators[type])
        buffer = s_apBlockAllocators[type](bytes);
    if (!buffer) {
        buffer = ::operator new(bytes ? bytes : 64, std::align_val_t(64));
        heap = true;
    }
    if (record) {
        record->m_pAllocated = buffer;
        record->m_bHeapBlock = heap;
    }
    uint32_t address = sdk::PointerToConsoleAddress(buffer);
    le::Put32(message, bytes);
    le::Put32(message + 4, address);
    le::Put32(message + 8, address - sdk::PointerToConsoleAddress(s_bResourceReceive));
    FlushCache(0);
    return message;
}

void* RsrcLoader_PS2::SifRpcResultHandler(unsigned int function, void* data, int size) {
    Output* out = g_Debug.GetOutput();
    RsrcRequestRecord* record = RecordAt(function);
    if (!record) return nullptr;
    if (record->m_dwFlags & RsrcRequest::kFreeMark) {
        out->Debug(kBanner);
        out->Debug("Destroyed resource request structure (%#08x) in SifRpcResultHandler, Type = %#04x\n",
                   function, record->m_dwResourceType);
        return nullptr;
    }
    DataUnit* unit = record->m_pDataUnit;
    if (!unit) {
        out->Debug(kBanner);
        out->Debug("NULL DataUnit found in SifRpcResultHandler (%#08x), Type = %#04x\n", function,
                   record->m_dwResourceType);
        EndRecord(record);
        return nullptr;
    }

    auto* header = static_cast<uint8_t*>(data);
    uint32_t offset = size >= int(kHeaderSize) ? le::Get32(header) : 0;
    uint32_t length = size >= int(kHeaderSize) ? le::Get32(header + 4) : 0;
    uint32_t check = size >= int(kHeaderSize) ? le::Get32(header + 12) : 0;
    bool offered = offset >= kInlineLimit;
    uint8_t* bytes;
    if (!offered) {
        // Inline data must lie inside the message that came.
        if (size < int(kHeaderSize) || offset > uint32_t(size) || length > uint32_t(size) - offset) {
            DeliverError(record, -4);
            return nullptr;
        }
        bytes = header + offset;
    } else {
        bytes = static_cast<uint8_t*>(
            sdk::ConsoleAddressToPointer(sdk::PointerToConsoleAddress(s_bResourceReceive) + offset));
        if (!bytes || bytes != record->m_pAllocated) {
            DeliverError(record, -4);
            return nullptr;
        }
    }

    if (check != 0) {
        le::Put32(header + 12, 0);
        if (CheckValue(header, bytes, length) != check) {
            out->Debug("~ ~ ~\n~ ~ ~ RSRC CRC FAILED: ID 0x%08x RTYPE 0x%x ~ ~ ~\n~ ~ ~\n",
                       static_cast<unsigned int>(unit->GetID()), record->m_dwResourceType);
            FreeDeliveryBuffer(record);
            RsrcRequest again = *record;
            int resent = prsrcloader ? prsrcloader->LoadResources(unit, &again, 1) : -13;
            if (resent != 0) {
                // The file has gone: the request ends as a failure instead of waiting for ever.
                DeliverError(record, -4);
                return nullptr;
            }
            unit->Release();
            record->m_pDataUnit = nullptr;
            EndRecord(record);
            return nullptr;
        }
    }

    {
        DataResource stream(eDataResourceRead, static_cast<int>(record->m_dwResourceType), bytes, length,
                            offered);
        stream.SetDestinationAddress(sdk::ConsoleAddressToPointer(record->m_dwDestination));
        stream.SetSourceOffset(record->m_dwSourceOffset);
        if (!unit->IsInvalid() && record->m_pHandler) (unit->*record->m_pHandler)(stream);
        // A handler that took the offered buffer owns it now; otherwise it only read it.
        if (!stream.IsAllocationTaken()) FreeDeliveryBuffer(record);
    }
    record->m_pAllocated = nullptr;
    unit->Release();
    record->m_pDataUnit = nullptr;
    EndRecord(record);
    return nullptr;
}

void* RsrcLoader_PS2::SifRpcErrorHandler(unsigned int function, void* data, int size) {
    Output* out = g_Debug.GetOutput();
    auto* entries = static_cast<uint8_t*>(data);
    // A report never holds more entries than its message carries.
    unsigned int n = function;
    unsigned int room = size > 0 ? static_cast<unsigned int>(size) / 8 : 0;
    if (n > room) n = room;
    for (unsigned int i = 0; i < n; ++i) {
        uint32_t address = le::Get32(entries + i * 8);
        RsrcRequestRecord* record = RecordAt(address);
        if (!record) continue;
        if (record->m_dwFlags & RsrcRequest::kFreeMark) {
            out->Debug(kBanner);
            out->Debug("Destroyed resource request structure (%#08x) in SifRpcErrorHandler error %d/%d\n",
                       address, int(i), int(function));
            out->Debug("Type = %#04x\n", record->m_dwResourceType);
            continue;
        }
        if (!record->m_pDataUnit) {
            out->Debug(kBanner);
            out->Debug("NULL DataUnit found in SifRpcErrorHandler (%#08x) error %d/%d\n", address, int(i),
                       int(function));
            out->Debug("Type = %#04x\n", record->m_dwResourceType);
            EndRecord(record);
            continue;
        }
        DeliverError(record, -4);
    }
    return nullptr;
}

bool RsrcLoader_PS2::HasRequestsOf(const DataUnit* unit) {
    bool found = false;
    m_queue.lock->Enter();
    for (RsrcRequestRecord* block : m_queue.blocks) {
        for (int i = 0; i < kBlockRecords && !found; ++i) {
            const RsrcRequestRecord* record = block + i;
            // A record lets go of its unit before it is marked free, so the unit pointer decides.
            found = __atomic_load_n(&record->m_pDataUnit, __ATOMIC_ACQUIRE) == unit;
        }
        if (found) break;
    }
    m_queue.lock->Leave();
    return found;
}

void RsrcLoader_PS2::DebugDumpPending(DataUnitID id) {
    Output* out = g_Debug.GetOutput();
    m_queue.lock->Enter();
    for (RsrcRequestRecord* block : m_queue.blocks) {
        for (int i = 0; i < kBlockRecords; ++i) {
            RsrcRequestRecord* record = block + i;
            if ((record->m_dwFlags & RsrcRequest::kFreeMark) || !record->m_pDataUnit) continue;
            if (record->m_pDataUnit->GetID() == id || id == 0xFFFFFFFFu)
                out->Debug("ID: 0x%08x  RTYPE: 0x%04x  Priority: %d\n",
                           static_cast<unsigned int>(record->m_pDataUnit->GetID()), record->m_dwResourceType,
                           int(record->GetPriority()));
        }
    }
    m_queue.lock->Leave();
}
