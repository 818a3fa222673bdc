// DataCache: the units of one data type. Finds a unit by identifier, makes and starts loading a
// unit asked for and absent, keeps its memory under a limit by flushing the least recently used
// units nobody holds, makes run-time (unique) units and counts the loads not yet finished.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/DataTypes.h"

struct DataUnitRetrievalInfo {
    DataUnitID m_ID;
    EDataType m_eType;
    int32_t m_bAsync;  // false: wait until the load has finished
    unsigned int m_uiPriority;
};

enum ePrefetchLockFlags : int {
    ePrefetchLeave = 0,
    ePrefetchLock = 1,
    ePrefetchUnlock = 2,
};

class DataCache : public DataUnitEventRecipient {
public:
    static constexpr int kNumBuckets = 128;
    static constexpr int kMaxUniqueUnits = 65534;
    static constexpr uint32_t kStallDumpMs = 10001;

    DataCache(unsigned int limit, EDataType type);
    ~DataCache() override;
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;

    virtual void SetMemoryLimit(unsigned int limit);
    virtual int Prefetch(DataUnitID id, unsigned int priority, ePrefetchLockFlags lock,
                         bool prefetchComponents);
    virtual DataUnitID ChooseDataUnit(DataUnitID* ids, int count, int index, int exclude);
    virtual void ForceWaitForPending(bool force);
    virtual int FlushAll(bool force, DatabaseID database);
    virtual void WaitForPending();
    virtual int Flush(unsigned int bytes);
    virtual bool FlushEntry(DataUnitID id);
    virtual void* Recycle(DataUnit* unit, unsigned int bytes);
    virtual void SetAsNewest(DataUnit* unit);
    virtual void UpdateEntryMemoryUsage(DataUnit* unit, unsigned int oldSize);
    virtual int NumEntries() const;
    virtual bool DoesExist(DataUnitID id) const;
    virtual const char* GetCacheName() const;
    virtual void DebugDumpPending() const;
    virtual void Debug_ResetStatistics();
    virtual void FreeDataUnit(DataUnit* unit);

    DataUnit* GetByID(DataUnitRetrievalInfo& info);
    DataUnit* CreateUniqueDataUnit(EDataType type);
    void DataUnit_Event(DataUnit* unit, DataUnitEvent* event);
    DataUnit* FindOldest(unsigned int minimumAge);
    void UpdateMemoryUsage(int bytes);
    DataUnit* GetNextHashBucket(int& index) const;
    int Lock(DataUnitID id, unsigned int priority) { return Prefetch(id, priority, ePrefetchLock, true); }
    int Unlock(DataUnitID id) { return Prefetch(id, 0, ePrefetchUnlock, true); }
    void Promote(DataUnit* unit);

    unsigned int GetMemoryLimit() const { return m_dwMemoryLimit; }
    int GetMemoryUsage() const { return m_iMemoryUsage; }
    int NumUnique() const { return m_iNumUnique; }
    int NumPending() const { return m_iNumPending; }
    int NumInvalid() const { return m_iNumInvalid; }
    unsigned int Debug_GetAddCount() const { return m_dwAddCount; }
    unsigned int Debug_GetAddBytes() const { return m_dwAddBytes; }
    unsigned int Debug_GetFlushCount() const { return m_dwFlushCount; }
    unsigned int Debug_GetFlushBytes() const { return m_dwFlushBytes; }
    EDataType GetDataType() const { return m_eType; }
    unsigned int GetAgeCounter() const { return m_dwAgeCounter; }
    unsigned int GetNextUniqueID() const { return m_dwNextUniqueID; }
    DataUnit* GetMRUDataUnit() const { return m_pMRU; }
    bool IsForceWait() const { return m_bForceWait != 0; }

    static unsigned int BucketOf(DataUnitID id) {
        return (static_cast<uint32_t>(id) * 89u) & (kNumBuckets - 1);
    }

    // The clock the stall report of WaitForPending reads (tests inject one; null restores).
    using MillisecondClock = uint32_t (*)();
    static void SetClock(MillisecondClock clock);

protected:
    // Internal, called with the lock held.
    void Add(DataUnit* unit);
    void Remove(DataUnit* unit);
    void SetMRUDataUnit(DataUnit* unit);
    DataUnit* Find(DataUnitID id) const;
    // GetByID's rarer ends (lock held, released on return): a unit found while a unique unit is
    // the most recently used one, and a unit not in the cache.
    DataUnit* FoundAfterUniqueMRU(DataUnit* unit);
    DataUnit* Make(DataUnitRetrievalInfo& info);
    // Drops the cache's reference on the most recently used unit (lock held; released around the
    // Release of a unique unit, which may come back through FlushEntry).
    void ClearMRU();
    void Unlink(DataUnit* unit);
    void MoveToTail(DataUnit* unit);
    // The same for a unit of `bucket` that is not its chain's tail, given the unit before it
    // (null: the head).
    void MoveToTailAfter(DataUnit* unit, DataUnit* previous, unsigned int bucket);
    // Whether FlushAll(force, database) would free a unit the loader still delivers to.
    bool HasLoaderRequests(bool force, DatabaseID database);
    void WaitForLoaderRequests(bool force, DatabaseID database);

    unsigned int m_dwMemoryLimit;
    int32_t m_iMemoryUsage;
    unsigned int m_dwAgeCounter;
    EDataType m_eType;
    unsigned int m_dwNextUniqueID;
    int32_t m_iNumUnique;
    TLFastCriticalSection* m_pLock;
    unsigned int m_dwAddCount;
    unsigned int m_dwAddBytes;
    unsigned int m_dwFlushCount;
    unsigned int m_dwFlushBytes;
    DataUnit* m_apBuckets[kNumBuckets];
    DataUnit* m_pMRU;
    int32_t m_iNumPending;  // read in busy waits; each pass calls the kernel
    int32_t m_iNumInvalid;
    int32_t m_bForceWait;
    // Last unit of each chain, so that renewing an age appends without a walk; and which chains
    // hold units, so that walks over all units pass empty buckets by.
    DataUnit* m_apBucketTails[kNumBuckets];
    uint64_t m_aqwUsedBuckets[kNumBuckets / 64];

    int NextUsedBucket(int from) const;
};
