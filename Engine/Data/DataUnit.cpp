#include "Engine/Data/DataUnit.h"

#include "ConsoleSdk/Kernel.h"
#include "Include/InterruptsOff.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"

TLCriticalSection g_DataUnit_CriticalSection;

namespace {}  // namespace

int DataUnitEvent::AddReference() {
    InterruptsOff off;
    return ++m_iReferenceCount;
}

int DataUnitEvent::ReleaseReference() {
    InterruptsOff off;
    return --m_iReferenceCount;
}

DataUnit::DataUnit(DataUnitID id, bool initialise) {
    if (!initialise) {
        // The record already holds a unit that changes its class in place; the identifier's own
        // default initialiser has just cleared it.
        m_ID = id;
        return;
    }
    m_ID = id;
    m_sReferenceCount = 1;
    m_sPendingCount = 0;
    m_dwFlags = IsUniqueDataUnitID(id) ? kUniqueBit : 0;
    m_dwAge = 0xFFFFFFFFu;
    m_pDependants = nullptr;
    m_pNextHash = nullptr;
}

DataUnit::~DataUnit() {
    if (m_pDependants) ReleaseAllDependencies();
    m_sReferenceCount = static_cast<int16_t>(0xFFFF);
    m_sPendingCount = static_cast<int16_t>(0xFFFF);
}

const char* DataUnit::GetTypeName() {
    EDataType type = GetType();
    return IsValidDataType(type) ? g_DataTypeInfo[type].pszName : "Unknown";
}

unsigned int DataUnit::GetMaxLatency() const {
    unsigned int priority = GetPriority();
    if (priority >= 1 && priority <= 10) return (10 - priority) * 1000;
    return 0xFFFF;
}

unsigned int DataUnit::GetMemoryUsage() const { return sizeof(DataUnit); }

bool DataUnit::CanBeFlushed() const { return IsLoaded() && m_sReferenceCount == 0 && !IsLocked(); }

void DataUnit::Validate() {
    SetState(eDataUnitValid);
    if (GetPrefetchComponents()) PrefetchComponents();
    NotifyAllDependants();
}

EDataUnitState DataUnit::PrefetchComponents() { return eDataUnitValid; }

void DataUnit::Invalidate() {
    m_sPendingCount = 0;
    SetState(eDataUnitInvalid);
    NotifyAllDependants();
}

int DataUnit::AddReference() {
    InterruptsOff off;
    m_sReferenceCount = static_cast<int16_t>(m_sReferenceCount + 1);
    return m_sReferenceCount;
}

int DataUnit::Release(int) {
    if (IsUnique()) return ReleaseUnique();
    return DropReference();  // a database unit stays in its cache at 0
}

int DataUnit::ReleaseUnique() {
    // Read while the reference is still held: once it is dropped, the loader's threads may flush
    // and free the unit at any moment.
    DataCache* cache = DatabaseManager::GetDataCache(GetType());
    const DataUnitID id = m_ID;
    const int count = DropReference();
    // A run-time unit nobody holds leaves its cache at once; this may free the unit.
    if (count == 0 && cache) cache->FlushEntry(id);
    return count;
}

void DataUnit::ReleaseSourceReferences() {}

void DataUnit::SetPriority(unsigned int priority) {
    m_dwFlags = (m_dwFlags & ~kPriorityMask) | ((priority & 0xF) << kPriorityShift);
}

void DataUnit::SetPending(int count) {
    m_sPendingCount = static_cast<int16_t>(count);
    SetState(eDataUnitPending);
}

bool DataUnit::AddDependant(DataUnitEvent* event) {
    g_DataUnit_CriticalSection.Enter();
    EDataUnitState state = GetState();
    if (state != eDataUnitNew && state != eDataUnitPending) {
        g_DataUnit_CriticalSection.Leave();
        return false;
    }
    event->InitLinks();
    if (!m_pDependants) {
        m_pDependants = event;
    } else {
        DoubleLinkNode* tail = m_pDependants;
        while (tail->next) tail = tail->next;
        event->InsertAfter(tail);
    }
    event->AddReference();
    g_DataUnit_CriticalSection.Leave();
    return true;
}

void DataUnit::DropEvent(DataUnitEvent* event) {
    event->InitLinks();
    event->m_pHandler = nullptr;
    if (event->ReleaseReference() == 0) delete event;
}

bool DataUnit::ReleaseDependant(DataUnitEvent* event) {
    g_DataUnit_CriticalSection.Enter();
    if (!m_pDependants || !event) {
        g_DataUnit_CriticalSection.Leave();
        return false;
    }
    DoubleLinkNode* first = event;
    while (first->prev) first = first->prev;
    if (first != m_pDependants) {
        g_DataUnit_CriticalSection.Leave();
        return false;
    }
    if (m_pDependants == event) m_pDependants = static_cast<DataUnitEvent*>(event->next);
    event->Unlink();
    DropEvent(event);
    g_DataUnit_CriticalSection.Leave();
    return true;
}

int DataUnit::ResourceLoadCompleted() {
    int16_t remaining;
    {
        InterruptsOff off;
        m_sPendingCount = static_cast<int16_t>(m_sPendingCount - 1);
        remaining = m_sPendingCount;
    }
    if (remaining == 0) Validate();
    return remaining;
}

void DataUnit::NotifyAllDependants() {
    g_DataUnit_CriticalSection.Enter();
    while (m_pDependants) {
        DataUnitEvent* event = m_pDependants;
        m_pDependants = static_cast<DataUnitEvent*>(event->next);
        if (m_pDependants) m_pDependants->prev = nullptr;
        event->InitLinks();
        // The lock is not held across the handler: it may take a cache's lock.
        g_DataUnit_CriticalSection.Leave();
        DataUnitEventRecipient* recipient = event->m_pRecipient;
        DataUnitEventHandler handler = event->m_pHandler;
        if (handler) (recipient->*handler)(this, event);
        g_DataUnit_CriticalSection.Enter();
        event->m_pHandler = nullptr;
        if (event->ReleaseReference() == 0) delete event;
    }
    g_DataUnit_CriticalSection.Leave();
    SetBit(kLoadedBit, true);
}

void DataUnit::ReleaseAllDependencies() {
    g_DataUnit_CriticalSection.Enter();
    DataUnitEvent* event = m_pDependants;
    m_pDependants = nullptr;
    while (event) {
        DataUnitEvent* next = static_cast<DataUnitEvent*>(event->next);
        DropEvent(event);
        event = next;
    }
    g_DataUnit_CriticalSection.Leave();
}
