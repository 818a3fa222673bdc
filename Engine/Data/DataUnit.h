// DataUnit: the base of everything loaded from a database (models, textures, strings, ...). A unit
// is made and freed only by its cache; users hold references. Other code waits for a unit's load
// by registering a DataUnitEvent as a dependant; each dependant is told once.
#pragma once

#include <cstdint>

#include "ConsoleSdk/Kernel.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/DataTypes.h"
#include "Shared/LinkedList.h"

class DataUnit;
class DataUnitEvent;

enum EDataUnitState : unsigned int {
    eDataUnitNew = 0,
    eDataUnitInvalid = 1,
    eDataUnitPending = 2,
    eDataUnitValid = 3,
};

// Base of everything that receives data-unit events.
class DataUnitEventRecipient {
public:
    virtual ~DataUnitEventRecipient() = default;
};

using DataUnitEventHandler = void (DataUnitEventRecipient::*)(DataUnit*, DataUnitEvent*);

// A dependant record; deleted when its reference count falls to 0.
class DataUnitEvent : public DoubleLinkNode {
public:
    DataUnitEvent(DataUnitEventRecipient* recipient, DataUnitEventHandler handler)
        : m_iReferenceCount(1), m_pRecipient(recipient), m_pHandler(handler) {}
    virtual ~DataUnitEvent() = default;

    int32_t m_iReferenceCount;
    DataUnitEventRecipient* m_pRecipient;
    DataUnitEventHandler m_pHandler;

    // Changes the reference count with interrupts disabled; returns the new count.
    int AddReference();
    int ReleaseReference();
};

// Guards the dependant lists of all units. Taken after a cache's lock, never before it.
extern TLCriticalSection g_DataUnit_CriticalSection;

class DataUnit {
public:
    DataUnit(DataUnitID id, bool initialise);

    virtual ~DataUnit();
    virtual EDataType GetType() const = 0;
    virtual const char* GetTypeName();
    virtual unsigned int GetMaxLatency() const;
    virtual unsigned int GetMemoryUsage() const;
    virtual bool CanBeFlushed() const;
    virtual int Load() = 0;
    virtual void Validate();
    virtual EDataUnitState PrefetchComponents();
    virtual void Invalidate();
    virtual int AddReference();
    virtual int Release(int unused = 0);
    virtual void ReleaseSourceReferences();
    virtual bool AddDependant(DataUnitEvent* event);
    virtual bool ReleaseDependant(DataUnitEvent* event);

    DataUnitID GetID() const { return m_ID; }
    DatabaseID GetDatabaseID() const { return DatabaseIDOf(m_ID); }
    int GetReferenceCount() const { return m_sReferenceCount; }
    int GetPendingCount() const { return m_sPendingCount; }
    EDataUnitState GetState() const { return static_cast<EDataUnitState>(m_dwFlags & kStateMask); }
    bool IsInvalid() const { return GetState() == eDataUnitInvalid; }
    bool IsPending() const { return GetState() == eDataUnitPending; }
    bool IsValid() const { return GetState() == eDataUnitValid; }
    bool IsUnique() const { return (m_dwFlags & kUniqueBit) != 0; }
    bool IsLoaded() const { return (m_dwFlags & kLoadedBit) != 0; }
    bool IsLocked() const { return (m_dwFlags & kLockedBit) != 0; }
    bool GetPrefetchComponents() const { return (m_dwFlags & kPrefetchBit) != 0; }
    unsigned int GetPriority() const { return (m_dwFlags >> kPriorityShift) & 0xF; }
    void SetPriority(unsigned int priority);
    void SetFlushable(bool flushable) { SetBit(kLockedBit, !flushable); }
    void SetPrefetchComponents(bool prefetch) { SetBit(kPrefetchBit, prefetch); }
    unsigned int GetAge() const { return m_dwAge; }
    void SetAge(unsigned int age) { m_dwAge = age; }
    void SetState(EDataUnitState state) { m_dwFlags = (m_dwFlags & ~kStateMask) | (state & kStateMask); }
    void SetPending(int count);
    // Changes the pending-resource count alone, the state kept (a plain 16-bit update).
    void AddPendingCount(int delta) { m_sPendingCount = static_cast<int16_t>(m_sPendingCount + delta); }
    DataUnit* GetNextHash() const { return m_pNextHash; }
    int ResourceLoadCompleted();
    void NotifyAllDependants();
    void ReleaseAllDependencies();

    // The cache's bucket link.
    void SetNextHash(DataUnit* next) { m_pNextHash = next; }
    DataUnit*& NextHashLink() { return m_pNextHash; }
    // Drops a reference without the unique unit's self-flush: for the cache, which is about to
    // free the unit itself.
    int DropReference() {
        int wasEnabled = DIntr();
        const int16_t count = static_cast<int16_t>(m_sReferenceCount - 1);
        m_sReferenceCount = count;
        if (wasEnabled) EIntr();
        return count;
    }
    // The cache's hand-over, called with interrupts already disabled (inside the section in which
    // the cache leaves its lock): `gaining` takes `count` references and `losing` (null, or a unit
    // that is not unique, so nothing flushes) gives one back.
    static void ShiftReferencesInterruptsOff(DataUnit* gaining, int count, DataUnit* losing) {
        gaining->m_sReferenceCount = static_cast<int16_t>(gaining->m_sReferenceCount + count);
        if (losing) losing->m_sReferenceCount = static_cast<int16_t>(losing->m_sReferenceCount - 1);
    }
    DataUnitEvent* GetFirstDependant() const { return m_pDependants; }

private:
    static constexpr uint32_t kStateMask = 0x3;
    static constexpr uint32_t kUniqueBit = 1u << 2;
    static constexpr uint32_t kLockedBit = 1u << 3;
    static constexpr uint32_t kPrefetchBit = 1u << 4;
    static constexpr uint32_t kLoadedBit = 1u << 5;
    static constexpr int kPriorityShift = 6;
    static constexpr uint32_t kPriorityMask = 0xFu << kPriorityShift;

    int ReleaseUnique();
    void SetBit(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    // Unlinks an event and drops the list's reference on it, deleting it at 0 (lock held).
    static void DropEvent(DataUnitEvent* event);

    DataUnitID m_ID;
    volatile int16_t m_sReferenceCount;
    volatile int16_t m_sPendingCount;
    volatile uint32_t m_dwFlags;
    uint32_t m_dwAge;
    DataUnitEvent* m_pDependants;
    DataUnit* m_pNextHash;
};
