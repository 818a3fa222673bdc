#include "Engine/Core/EventQueue.h"

#include <cstring>

#include "Engine/Core/EngineClock.h"
#include "Engine/Debug/ServiceTrace.h"

EngineEventQueue g_eqTimedEvents;

// ---- Event ------------------------------------------------------------------------------------------

Event::Event() : m_pData(nullptr), m_uiDataSize(0), m_uiHeldUntilPass(0) { Init(0, 0, false); }

Event::Event(unsigned int type, void* data, unsigned int size)
    : m_pData(nullptr), m_uiDataSize(0), m_uiHeldUntilPass(0) {
    Init(0, 0, false);
    SetEventEntry(type, data, size);
}

Event::~Event() { FreeData(); }

void Event::FreeData() {
    delete[] m_pData;
    m_pData = nullptr;
    m_uiDataSize = 0;
}

int Event::Process(EventQueue* queue) { return queue->ProcessEvent(m_uiType, m_pData, m_uiId); }

void Event::Init(unsigned int id, unsigned int interval, bool recurring) {
    m_uiId = id;
    m_uiInterval = interval;
    m_iRecurring = recurring ? 1 : 0;
    m_uiType = 0;
    m_pData = nullptr;
    m_uiDataSize = 0;
    m_uiStartStamp = interval > 0 ? ReadMillisecondClock() : 0;
    m_iMarkedForDeletion = 0;
    m_uiPauseStamp = 0;
    m_iPaused = 0;
}

void Event::SetEventEntry(unsigned int type, void* data, unsigned int size) {
    m_uiType = type;
    m_uiDataSize = size;
    if (size != 0) {
        m_pData = new unsigned char[size + 4];
        std::memset(m_pData + size, 0, 4);
        if (data)
            std::memcpy(m_pData, data, size);
        else
            std::memset(m_pData, 0, size);
    }
}

void Event::Reset() { m_uiStartStamp = ReadMillisecondClock(); }

void Event::SetInterval(unsigned int interval) {
    m_uiInterval = interval;
    m_uiStartStamp = ReadMillisecondClock();
}

bool Event::IsReadyToFire() const {
    return !m_iPaused && ReadMillisecondClock() - m_uiStartStamp >= m_uiInterval;
}

// Pausing twice keeps the first stamp, and resuming an event that is not paused leaves it alone:
// otherwise an event queued during a pause would have the whole clock added to its wait.
void Event::Pause() {
    if (m_iPaused) return;
    m_iPaused = 1;
    m_uiPauseStamp = ReadMillisecondClock();
}

void Event::UnPause() {
    if (!m_iPaused) return;
    m_iPaused = 0;
    m_uiStartStamp += ReadMillisecondClock() - m_uiPauseStamp;
}

void Event::TakeFieldsFrom(Event& source) {
    m_iRecurring = source.m_iRecurring;
    m_uiId = source.m_uiId;
    m_uiType = source.m_uiType;
    m_pData = source.m_pData;
    m_uiDataSize = source.m_uiDataSize;
    m_uiStartStamp = source.m_uiStartStamp;
    m_uiInterval = source.m_uiInterval;
    m_iMarkedForDeletion = source.m_iMarkedForDeletion;
    m_uiPauseStamp = source.m_uiPauseStamp;
    m_iPaused = source.m_iPaused;
    m_uiHeldUntilPass = source.m_uiHeldUntilPass;
    source.ClearDataWithoutDeleting();
}

Event* Event::MoveToNew() {
    Event* stored = new Event;
    stored->TakeFieldsFrom(*this);
    return stored;
}

// ---- EventQueue -------------------------------------------------------------------------------------

EventQueue::EventQueue()
    : m_uiNextEventId(0), m_uiPass(0), m_ppEvents(nullptr), m_iCapacity(0), m_iCount(0) {}

EventQueue::~EventQueue() { EventQueue::DeleteAll(); }

void EventQueue::DeleteAll() {
    ServiceTrace::Record("EventQueue::DeleteAll");
    // Each record is taken out before it is destroyed, so a destructor that looks at the queue
    // (a delayed message releasing its links) never sees a dangling entry.
    while (m_iCount > 0) {
        Event* first = m_ppEvents[0];
        std::memmove(m_ppEvents, m_ppEvents + 1, sizeof(Event*) * static_cast<unsigned>(m_iCount - 1));
        --m_iCount;
        delete first;
    }
    delete[] m_ppEvents;
    m_ppEvents = nullptr;
    m_iCapacity = 0;
    m_iCount = 0;
}

void EventQueue::Append(Event* stored) {
    int count = m_iCount + 1;
    if (count >= m_iCapacity) {
        int capacity = m_iCapacity;
        while (capacity <= count) capacity += 4;
        Event** grown = new Event*[static_cast<unsigned>(capacity)];
        if (m_iCount > 0) std::memcpy(grown, m_ppEvents, sizeof(Event*) * static_cast<unsigned>(m_iCount));
        delete[] m_ppEvents;
        m_ppEvents = grown;
        m_iCapacity = capacity;
    }
    m_ppEvents[m_iCount] = stored;
    m_iCount = count;
}

unsigned int EventQueue::QueueEvent(Event& event, unsigned int interval) {
    unsigned int id = m_uiNextEventId++;
    event.SetEventID(id);
    event.m_uiStartStamp = ReadMillisecondClock();
    event.m_uiInterval = interval;
    Append(event.MoveToNew());
    return id;
}

unsigned int EventQueue::QueueRecurringEvent(Event& event, unsigned int interval) {
    event.SetRecurring(true);
    return QueueEvent(event, interval);
}

unsigned int EventQueue::QueueUniqueEvent(Event& event, unsigned int interval) {
    if (Event* existing = GetQueuedEventByType(event.EventType())) return existing->EventId();
    return QueueEvent(event, interval);
}

unsigned int EventQueue::QueueUniqueRecurringEvent(Event& event, unsigned int interval) {
    event.SetRecurring(true);
    return QueueUniqueEvent(event, interval);
}

unsigned int EventQueue::QueueEvent(unsigned int type, void* data, unsigned int size, unsigned int interval) {
    Event temp(type, data, size);
    return QueueEvent(temp, interval);
}

unsigned int EventQueue::QueueRecurringEvent(unsigned int type, void* data, unsigned int size,
                                             unsigned int interval) {
    Event temp(type, data, size);
    return QueueRecurringEvent(temp, interval);
}

unsigned int EventQueue::QueueUniqueEvent(unsigned int type, void* data, unsigned int size,
                                          unsigned int interval) {
    Event temp(type, data, size);
    return QueueUniqueEvent(temp, interval);
}

unsigned int EventQueue::QueueUniqueRecurringEvent(unsigned int type, void* data, unsigned int size,
                                                   unsigned int interval) {
    Event temp(type, data, size);
    return QueueUniqueRecurringEvent(temp, interval);
}

int EventQueue::GetQueuedEventIndexById(unsigned int id) const {
    for (int i = 0; i < m_iCount; ++i)
        if (m_ppEvents[i]->EventId() == id) return i;
    return -1;
}

int EventQueue::GetQueuedEventIndexByType(unsigned int type) const {
    for (int i = 0; i < m_iCount; ++i)
        if (m_ppEvents[i]->EventType() == type) return i;
    return -1;
}

Event* EventQueue::GetQueuedEventById(unsigned int id) const {
    int i = GetQueuedEventIndexById(id);
    return i < 0 ? nullptr : m_ppEvents[i];
}

Event* EventQueue::GetQueuedEventByType(unsigned int type) const {
    int i = GetQueuedEventIndexByType(type);
    return i < 0 ? nullptr : m_ppEvents[i];
}

void EventQueue::Delete(int index) {
    Event* gone = m_ppEvents[index];
    std::memmove(m_ppEvents + index, m_ppEvents + index + 1,
                 sizeof(Event*) * static_cast<unsigned>(m_iCount - index - 1));
    --m_iCount;
    delete gone;
}

void EventQueue::Purge() {
    for (int i = 0; i < m_iCount;) {
        if (m_ppEvents[i]->IsMarkedForDeletion())
            Delete(i);
        else
            ++i;
    }
}

int EventQueue::ProcessQueuedEvents() {
    Purge();
    if (m_iCount == 0) return 0;
    if (++m_uiPass == 0) m_uiPass = 1;

    int result = 0;
    for (int i = 0; i < m_iCount; ++i) {
        Event* event = m_ppEvents[i];
        // A record finished or withdrawn earlier in this pass waits for the purge; firing it again
        // would deliver a withdrawn message or renew a deleted recurring event.
        if (event->IsMarkedForDeletion()) continue;
        if (event->m_uiHeldUntilPass == m_uiPass) continue;
        if (event->IsTimedEvent() &&
            (event->IsPaused() || ReadMillisecondClock() - event->StartStamp() < event->Interval()))
            continue;

        result = event->Process(this);
        if (m_iCount == 0 || m_iCount <= i) return result;

        event = m_ppEvents[i];
        if (result == 0) {
            if (event->IsRecurringEvent()) {
                Event renewal(event->EventType(), event->EventData(), event->EventDataSize());
                renewal.SetRecurring(true);
                if (event->Interval() == 0) renewal.m_uiHeldUntilPass = m_uiPass;
                unsigned int interval = event->Interval();
                QueueEvent(renewal, interval);
                event = m_ppEvents[i];
            }
            event->MarkForDeletion();
        } else if (result == 2) {
            return 2;
        }
    }
    return result;
}

int EngineEventQueue::ProcessEvent(unsigned int, void*, unsigned int) { return 0; }
