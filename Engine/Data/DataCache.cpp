#include "Engine/Data/DataCache.h"

#include "Engine/Debug/ServiceTrace.h"

#include <cstdlib>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Include/Timer.h"

namespace {

DataCache::MillisecondClock s_pClock = nullptr;

uint32_t Now() { return s_pClock ? s_pClock() : GetMilliseconds_PS(); }

}  // namespace

void DataCache::SetClock(MillisecondClock clock) { s_pClock = clock; }

DataCache::DataCache(unsigned int limit, EDataType type)
    : m_dwMemoryLimit(limit),
      m_iMemoryUsage(0),
      m_dwAgeCounter(0),
      m_eType(type),
      m_dwNextUniqueID(1),
      m_iNumUnique(0),
      m_pLock(new TLFastCriticalSection),
      m_dwAddCount(0),
      m_dwAddBytes(0),
      m_dwFlushCount(0),
      m_dwFlushBytes(0),
      m_apBuckets{},
      m_pMRU(nullptr),
      m_iNumPending(0),
      m_iNumInvalid(0),
      m_bForceWait(0),
      m_apBucketTails{},
      m_aqwUsedBuckets{} {
    // The record heaps must outlive every cache that frees units into them.
    Touch_DataUnit_Heaps();
    DatabaseManager::RegisterDataCache(type, this);
}

DataCache::~DataCache() {
    FlushAll(true, 0);
    DatabaseManager::UnregisterDataCache(m_eType, this);
    delete m_pLock;
    m_pLock = nullptr;
}

void DataCache::SetMemoryLimit(unsigned int limit) {
    m_dwMemoryLimit = limit;
    Flush(0);
}

// ---- Look-up --------------------------------------------------------------------------------------

DataUnit* DataCache::Find(DataUnitID id) const {
    for (DataUnit* unit = m_apBuckets[BucketOf(id)]; unit; unit = unit->GetNextHash())
        if (unit->GetID() == id) return unit;
    return nullptr;
}

DataUnit* DataCache::GetByID(DataUnitRetrievalInfo& info) {
    DataUnitID id = info.m_ID;
    if (id == 0) return nullptr;
    // The hit paths stay inside one interrupts-off section from entering the lock to leaving it,
    // the reference counts changed in it; the rarer ends enable interrupts first.
    m_pLock->EnterInterruptsOff();
    DataUnit* mru = m_pMRU;
    if (mru && mru->GetID() == id) {
        m_pLock->LeaveWith([mru] { DataUnit::ShiftReferencesInterruptsOff(mru, 1, nullptr); });
        return mru;
    }
    // The search keeps the unit's predecessor, so that renewing its age moves it to the tail of
    // its chain without a second walk.
    unsigned int bucket = BucketOf(id);
    DataUnit* previous = nullptr;
    for (DataUnit* unit = m_apBuckets[bucket]; unit; previous = unit, unit = unit->GetNextHash()) {
        if (unit->GetID() != id) continue;
        // Releasing a unique recently-used unit may flush it, which gives up the lock.
        if (mru && mru->IsUnique()) {
            EIntr();
            return FoundAfterUniqueMRU(unit);
        }
        m_pMRU = unit;
        // The age is renewed under this same hold of the lock: SetAsNewest would take it again
        // for the same result.
        if (unit->GetAge() != m_dwAgeCounter) {
            unit->SetAge(m_dwAgeCounter);
            if (unit->GetNextHash()) MoveToTailAfter(unit, previous, bucket);
            ++m_dwAgeCounter;
        }
        // The caller's reference, the slot's, and the slot's former unit let go.
        m_pLock->LeaveWith([unit, mru] { DataUnit::ShiftReferencesInterruptsOff(unit, 2, mru); });
        return unit;
    }
    EIntr();
    return Make(info);
}

DataUnit* DataCache::FoundAfterUniqueMRU(DataUnit* unit) {
    unit->AddReference();
    SetMRUDataUnit(unit);
    if (unit->GetAge() != m_dwAgeCounter) {
        unit->SetAge(m_dwAgeCounter);
        MoveToTail(unit);  // the chain may have changed while the lock was given up
        ++m_dwAgeCounter;
    }
    m_pLock->Leave();
    return unit;
}

DataUnit* DataCache::Make(DataUnitRetrievalInfo& info) {
    DataUnitID id = info.m_ID;
    if (IsUniqueDataUnitID(id)) {
        m_pLock->Leave();
        return nullptr;  // run-time units are never made by a request
    }
    DataUnit* unit = Create_DataUnit(info.m_eType, id);
    if (!unit) {
        m_pLock->Leave();
        return nullptr;
    }
    Add(unit);
    SetMRUDataUnit(unit);
    m_pLock->Leave();

    unit->SetPriority(info.m_uiPriority);
    if (unit->Load() != 0) {
        unit->Invalidate();
        return unit;
    }
    if (!info.m_bAsync || m_bForceWait) {
        // The loader's threads outrank this one and deliver while it yields.
        while (unit->IsPending()) sdk::KernelYield();
    }
    return unit;
}

bool DataCache::DoesExist(DataUnitID id) const {
    m_pLock->Enter();
    DataUnit* unit = (m_pMRU && m_pMRU->GetID() == id) ? m_pMRU : Find(id);
    bool exists = unit && !unit->IsInvalid();
    m_pLock->Leave();
    return exists;
}

int DataCache::NextUsedBucket(int from) const {
    for (int word = from >> 6; word < kNumBuckets / 64; ++word) {
        uint64_t bits = m_aqwUsedBuckets[word];
        if (word == from >> 6) bits &= ~uint64_t{0} << (from & 63);
        if (bits) return word * 64 + __builtin_ctzll(bits);
    }
    return kNumBuckets;
}

int DataCache::NumEntries() const {
    m_pLock->Enter();
    int count = 0;
    for (int b = NextUsedBucket(0); b < kNumBuckets; b = NextUsedBucket(b + 1))
        for (DataUnit* unit = m_apBuckets[b]; unit; unit = unit->GetNextHash()) ++count;
    m_pLock->Leave();
    return count;
}

DataUnit* DataCache::GetNextHashBucket(int& index) const {
    if (index < 0 || index >= kNumBuckets) return nullptr;
    int b = NextUsedBucket(index);
    if (b >= kNumBuckets) {
        index = kNumBuckets;
        return nullptr;
    }
    index = b + 1;
    return m_apBuckets[b];
}

const char* DataCache::GetCacheName() const {
    return IsValidDataType(m_eType) ? g_DataTypeInfo[m_eType].pszName : "Unknown";
}

// ---- Membership (lock held) -----------------------------------------------------------------------

void DataCache::Add(DataUnit* unit) {
    unsigned int bucket = BucketOf(unit->GetID());
    if (!m_apBuckets[bucket]) {
        m_apBucketTails[bucket] = unit;
        m_aqwUsedBuckets[bucket >> 6] |= uint64_t{1} << (bucket & 63);
    }
    unit->SetNextHash(m_apBuckets[bucket]);
    m_apBuckets[bucket] = unit;
    auto* event = new DataUnitEvent(this, static_cast<DataUnitEventHandler>(&DataCache::DataUnit_Event));
    unit->AddDependant(event);
    if (event->ReleaseReference() == 0) delete event;
    ++m_iNumPending;
    if (unit->IsUnique()) ++m_iNumUnique;
}

void DataCache::ClearMRU() {
    DataUnit* old = m_pMRU;
    if (!old) return;
    m_pMRU = nullptr;
    if (old->IsUnique()) {
        // At 0 a unique unit flushes itself through FlushEntry, which takes the lock.
        m_pLock->Leave();
        old->Release();
        m_pLock->Enter();
    } else {
        old->Release();
    }
}

void DataCache::SetMRUDataUnit(DataUnit* unit) {
    if (unit == m_pMRU) return;
    ClearMRU();
    unit->AddReference();
    m_pMRU = unit;
}

void DataCache::Unlink(DataUnit* unit) {
    unsigned int bucket = BucketOf(unit->GetID());
    DataUnit* previous = nullptr;
    DataUnit** link = &m_apBuckets[bucket];
    while (*link && *link != unit) {
        previous = *link;
        link = &(*link)->NextHashLink();
    }
    if (*link) {
        *link = unit->GetNextHash();
        if (m_apBucketTails[bucket] == unit) m_apBucketTails[bucket] = previous;
        if (!m_apBuckets[bucket]) m_aqwUsedBuckets[bucket >> 6] &= ~(uint64_t{1} << (bucket & 63));
    }
    unit->SetNextHash(nullptr);
}

void DataCache::MoveToTailAfter(DataUnit* unit, DataUnit* previous, unsigned int bucket) {
    DataUnit* next = unit->GetNextHash();  // not null: the unit is not the tail
    if (previous)
        previous->SetNextHash(next);
    else
        m_apBuckets[bucket] = next;
    unit->SetNextHash(nullptr);
    m_apBucketTails[bucket]->SetNextHash(unit);
    m_apBucketTails[bucket] = unit;
}

void DataCache::MoveToTail(DataUnit* unit) {
    if (!unit->GetNextHash()) return;  // already the last of its chain
    Unlink(unit);
    unsigned int bucket = BucketOf(unit->GetID());
    // The chain still holds the unit's former successor, so it has a tail.
    m_apBucketTails[bucket]->SetNextHash(unit);
    m_apBucketTails[bucket] = unit;
}

void DataCache::Remove(DataUnit* unit) {
    if (unit == m_pMRU) {
        // The unit is freed right after: drop the cache's reference without a self-flush.
        m_pMRU = nullptr;
        unit->DropReference();
    }
    Unlink(unit);
    unsigned int bytes = unit->GetMemoryUsage();
    m_iMemoryUsage -= static_cast<int32_t>(bytes);
    ++m_dwFlushCount;
    m_dwFlushBytes += bytes;
    if (unit->IsUnique()) --m_iNumUnique;
    if (unit->IsInvalid()) --m_iNumInvalid;
    if (unit->GetReferenceCount() == 0) return;
    if (Output* output = g_Debug.GetOutput())
        output->Debug("%s (ID %#08x) freed with a reference count of %d!", GetCacheName(),
                      static_cast<unsigned int>(unit->GetID()), unit->GetReferenceCount());
}

void DataCache::FreeDataUnit(DataUnit* unit) { Free_DataUnit(unit); }

void* DataCache::Recycle(DataUnit*, unsigned int) { return nullptr; }

// ---- Ages and memory ------------------------------------------------------------------------------

void DataCache::SetAsNewest(DataUnit* unit) {
    if (unit->GetAge() == m_dwAgeCounter) return;
    m_pLock->Enter();
    unit->SetAge(m_dwAgeCounter);
    MoveToTail(unit);
    ++m_dwAgeCounter;
    m_pLock->Leave();
}

void DataCache::Promote(DataUnit* unit) {
    m_pLock->Enter();
    MoveToTail(unit);
    m_pLock->Leave();
}

void DataCache::DataUnit_Event(DataUnit* unit, DataUnitEvent*) {
    m_pLock->Enter();
    --m_iNumPending;
    unsigned int bytes = unit->GetMemoryUsage();
    ++m_dwAddCount;
    m_dwAddBytes += bytes;
    m_iMemoryUsage += static_cast<int32_t>(bytes);
    if (unit->IsInvalid()) ++m_iNumInvalid;
    m_pLock->Leave();
    if (static_cast<int32_t>(m_dwMemoryLimit) > 0 && m_iMemoryUsage > static_cast<int32_t>(m_dwMemoryLimit))
        Flush(0);
    if (unit->IsValid()) SetAsNewest(unit);
}

void DataCache::UpdateEntryMemoryUsage(DataUnit* unit, unsigned int oldSize) {
    if (!unit->IsValid()) return;
    m_pLock->Enter();
    m_iMemoryUsage += static_cast<int32_t>(unit->GetMemoryUsage() - oldSize);
    m_pLock->Leave();
    if (static_cast<int32_t>(m_dwMemoryLimit) > 0 && m_iMemoryUsage > static_cast<int32_t>(m_dwMemoryLimit))
        Flush(0);
}

void DataCache::UpdateMemoryUsage(int bytes) {
    if (bytes == 0) return;
    m_pLock->Enter();
    m_iMemoryUsage += bytes;
    m_pLock->Leave();
    if (static_cast<int32_t>(m_dwMemoryLimit) > 0 && m_iMemoryUsage > static_cast<int32_t>(m_dwMemoryLimit))
        Flush(0);
}

DataUnit* DataCache::FindOldest(unsigned int minimumAge) {
    unsigned int bestAge = 0xFFFFFFFFu;
    DataUnit* best = nullptr;
    for (int b = NextUsedBucket(0); b < kNumBuckets; b = NextUsedBucket(b + 1)) {
        for (DataUnit* unit = m_apBuckets[b]; unit; unit = unit->GetNextHash()) {
            unsigned int age = unit->GetAge();
            if (unit->CanBeFlushed() && age < bestAge && age >= minimumAge) {
                best = unit;
                bestAge = age;
                break;
            }
        }
        // No later unit can be below the best age without being below the minimum.
        if (best && bestAge == minimumAge) break;
    }
    return best;
}

// ---- Flushing -------------------------------------------------------------------------------------

int DataCache::Flush(unsigned int bytes) {
    m_pLock->Enter();
    int32_t target;
    if (bytes == 0) {
        if (static_cast<int32_t>(m_dwMemoryLimit) <= 0) {
            m_pLock->Leave();
            return 0;
        }
        target = static_cast<int32_t>(m_dwMemoryLimit);
    } else {
        target = static_cast<int32_t>(static_cast<uint32_t>(m_iMemoryUsage) - bytes);
    }
    while (target < m_iMemoryUsage) {
        DataUnit* oldest = FindOldest(0);
        if (!oldest) {
            m_pLock->Leave();
            return 1;
        }
        Remove(oldest);
        FreeDataUnit(oldest);
    }
    m_pLock->Leave();
    return 0;
}

bool DataCache::FlushEntry(DataUnitID id) {
    m_pLock->Enter();
    DataUnit* unit = Find(id);
    if (unit && unit == m_pMRU) {
        ClearMRU();
        // A unique unit may have flushed itself while the lock was released.
        unit = Find(id);
        if (!unit) {
            m_pLock->Leave();
            return true;
        }
    }
    if (!unit) {
        m_pLock->Leave();
        return false;
    }
    if (unit->CanBeFlushed()) {
        Remove(unit);
        FreeDataUnit(unit);
        m_pLock->Leave();
        return true;
    }
    unit->SetAge(0);  // first candidate of its chain once it can go
    m_pLock->Leave();
    return false;
}

int DataCache::FlushAll(bool force, DatabaseID database) {
    ServiceTrace::Record("DataCache::FlushAll", GetCacheName());
    m_pLock->Enter();
    WaitForPending();
    WaitForLoaderRequests(force, database);
    ClearMRU();
    for (DataUnit* head : m_apBuckets)
        for (DataUnit* unit = head; unit; unit = unit->GetNextHash())
            if (unit->IsUnique() && (force || unit->CanBeFlushed())) unit->ReleaseSourceReferences();

    int removed = 0;
    int32_t kept = 0;
    unsigned int highestUnique = 0;
    for (DataUnit* head : m_apBuckets) {
        DataUnit* unit = head;
        while (unit) {
            DataUnit* next = unit->GetNextHash();
            bool remove = unit->IsUnique() ? (force || unit->CanBeFlushed())
                                           : (database == 0 || database == unit->GetDatabaseID());
            if (remove) {
                Remove(unit);
                FreeDataUnit(unit);
                ++removed;
            } else {
                kept += static_cast<int32_t>(unit->GetMemoryUsage());
                if (unit->IsUnique() && unit->GetID() > highestUnique) highestUnique = unit->GetID();
            }
            unit = next;
        }
    }
    m_iMemoryUsage = kept;
    m_dwNextUniqueID = highestUnique + 1;
    if (force) {
        m_iNumUnique = 0;
        m_dwAgeCounter = 0;
    }
    m_pLock->Leave();
    return removed;
}

bool DataCache::HasLoaderRequests(bool force, DatabaseID database) {
    if (!prsrcloader) return false;
    for (DataUnit* head : m_apBuckets)
        for (DataUnit* unit = head; unit; unit = unit->GetNextHash()) {
            if (unit->GetReferenceCount() == 0) continue;  // the loader holds one while it delivers
            bool remove = unit->IsUnique() ? force : (database == 0 || database == unit->GetDatabaseID());
            if (remove && prsrcloader->HasRequestsOf(unit)) return true;
        }
    return false;
}

void DataCache::WaitForLoaderRequests(bool force, DatabaseID database) {
    // An invalidated unit no longer counts as pending, but the rest of its requests still arrive
    // and touch it: freeing it first would leave the loader a dangling unit.
    while (HasLoaderRequests(force, database)) {
        m_pLock->Leave();
        sdk::KernelYield();
        m_pLock->Enter();
        WaitForPending();
    }
}

void DataCache::WaitForPending() {
    if (m_iNumPending <= 0) return;
    uint32_t noted = Now();
    int32_t count = m_iNumPending;
    while (m_iNumPending > 0) {
        m_pLock->Leave();
        while (m_iNumPending >= 1) {
            uint32_t now = Now();
            if (m_iNumPending != count) {
                count = m_iNumPending;
                noted = now;
            } else if (now - noted >= kStallDumpMs) {
                DebugDumpPending();
            }
            sdk::KernelYield();
        }
        m_pLock->Enter();
    }
}

void DataCache::ForceWaitForPending(bool force) { m_bForceWait = force ? 1 : 0; }

void DataCache::Debug_ResetStatistics() {
    m_dwAddCount = 0;
    m_dwAddBytes = 0;
    m_dwFlushCount = 0;
    m_dwFlushBytes = 0;
}

void DataCache::DebugDumpPending() const {
    ServiceTrace::Record("DataCache::DebugDumpPending", GetCacheName());
    m_pLock->Enter();
    bool any = false;
    Output* out = g_Debug.GetOutput();
    for (DataUnit* head : m_apBuckets) {
        for (DataUnit* unit = head; unit; unit = unit->GetNextHash()) {
            if (!unit->IsPending()) continue;
            if (!any) out->Debug("%s:\n", GetCacheName());
            any = true;
            out->Debug("ID: 0x%08x - %d\n", static_cast<unsigned int>(unit->GetID()),
                       unit->GetPendingCount());
            if (prsrcloader) prsrcloader->DebugDumpPending(unit->GetID());
        }
    }
    if (any) out->Debug("\n");
    m_pLock->Leave();
}

// ---- Unique units ---------------------------------------------------------------------------------

DataUnit* DataCache::CreateUniqueDataUnit(EDataType type) {
    m_pLock->Enter();
    if (m_iNumUnique >= kMaxUniqueUnits) {
        m_pLock->Leave();
        return nullptr;
    }
    DataUnit* unit = Create_DataUnit(type, m_dwNextUniqueID);
    if (!unit) {
        m_pLock->Leave();
        return nullptr;
    }
    Add(unit);
    do {
        ++m_dwNextUniqueID;
        if (m_dwNextUniqueID > 0xFFFF) m_dwNextUniqueID = 1;
    } while (Find(m_dwNextUniqueID));
    if (m_iNumUnique == 32768)
        g_Debug.GetOutput()->Error("Excessive number of unique %ss! Please check code!", GetCacheName());
    m_pLock->Leave();
    return unit;
}

// ---- Prefetching ----------------------------------------------------------------------------------

int DataCache::Prefetch(DataUnitID id, unsigned int priority, ePrefetchLockFlags lock,
                        bool prefetchComponents) {
    if (IsUniqueDataUnitID(id)) return eDataUnitInvalid;
    DataUnitRetrievalInfo info{id, m_eType, 1, priority};
    DataUnit* unit = GetByID(info);
    if (!unit) return eDataUnitInvalid;
    int state = unit->GetState();
    if (state != eDataUnitInvalid) {
        if (lock == ePrefetchLock)
            unit->SetFlushable(false);
        else if (lock == ePrefetchUnlock)
            unit->SetFlushable(true);
    }
    unit->SetPrefetchComponents(prefetchComponents);
    if (prefetchComponents && unit->IsValid()) state = unit->PrefetchComponents();
    unit->Release();
    return state;
}

DataUnitID DataCache::ChooseDataUnit(DataUnitID* ids, int count, int index, int exclude) {
    if (count <= 0) return 0;
    if (count == 1) return ids[0];
    int first = index == -1 ? std::rand() % count : index;
    if (first < 0 || first >= count) first = 0;  // an index outside the list names no entry
    if (Prefetch(ids[first], 0, ePrefetchLeave, true) == eDataUnitValid) return ids[first];
    for (int step = 1; step <= count; ++step) {
        int i = (first + step) % count;
        if (i == exclude) continue;
        if (DoesExist(ids[i]) && Prefetch(ids[i], 0, ePrefetchLeave, true) == eDataUnitValid) return ids[i];
    }
    if (exclude >= 0 && exclude < count && DoesExist(ids[exclude]) &&
        Prefetch(ids[exclude], 0, ePrefetchLeave, true) == eDataUnitValid)
        return ids[exclude];
    return ids[first];
}
