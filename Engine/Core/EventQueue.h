// Events that fire once, after a delay or again and again, handed to their queue's owner once per
// frame. Time is the real millisecond clock: the game timer, its scale and the game's pause do not
// touch an event, except that an event can be paused by itself.
#pragma once

class EventQueue;

class Event {
public:
    Event();
    Event(unsigned int type, void* data, unsigned int size);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event();

    // 0 finished (removed, or renewed when recurring), 2 stop the queue's pass for this frame, any
    // other value keeps the event for the next pass.
    virtual int Process(EventQueue* queue);

    void Init(unsigned int id, unsigned int interval, bool recurring);
    void SetEventEntry(unsigned int type, void* data, unsigned int size);
    void Reset();
    void SetInterval(unsigned int interval);
    bool IsTimedEvent() const { return m_uiInterval > 0; }
    bool IsReadyToFire() const;
    void Pause();
    void UnPause();
    void ClearDataWithoutDeleting() {
        m_pData = nullptr;
        m_uiDataSize = 0;
    }

    void MarkForDeletion() { m_iMarkedForDeletion = 1; }
    bool IsMarkedForDeletion() const { return m_iMarkedForDeletion != 0; }
    unsigned int EventId() const { return m_uiId; }
    unsigned int EventType() const { return m_uiType; }
    void* EventData() const { return m_pData; }
    unsigned int EventDataSize() const { return m_uiDataSize; }
    unsigned int Interval() const { return m_uiInterval; }
    bool IsRecurringEvent() const { return m_iRecurring != 0; }
    bool IsPaused() const { return m_iPaused != 0; }
    unsigned int StartStamp() const { return m_uiStartStamp; }
    void SetEventID(unsigned int id) { m_uiId = id; }
    void SetRecurring(bool recurring) { m_iRecurring = recurring ? 1 : 0; }

    // A stored event is a new object of the same kind that has taken over this one's fields and
    // data block (this one is left without data). Kinds that derive from Event override it, so
    // that the stored record keeps its own Process and destructor without a byte copy of an object.
    virtual Event* MoveToNew();

protected:
    void TakeFieldsFrom(Event& source);

    // Frees the data block (plain bytes; kinds that keep objects in it release them first).
    void FreeData();

    int m_iRecurring;
    unsigned int m_uiId;
    unsigned int m_uiType;
    unsigned char* m_pData;  // the block is 4 bytes longer than the data
    unsigned int m_uiDataSize;
    unsigned int m_uiStartStamp;
    unsigned int m_uiInterval;  // ms; 0 = due at once
    int m_iMarkedForDeletion;
    unsigned int m_uiPauseStamp;
    int m_iPaused;

private:
    friend class EventQueue;
    // A recurring event without an interval is renewed due at once; the renewal waits for the next
    // pass instead of firing again and again within one.
    unsigned int m_uiHeldUntilPass;
};

class EventQueue {
public:
    EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;
    virtual ~EventQueue();

    virtual int ProcessEvent(unsigned int type, void* data, unsigned int id) = 0;
    virtual void DeleteAll();

    unsigned int QueueEvent(Event& event, unsigned int interval);
    unsigned int QueueRecurringEvent(Event& event, unsigned int interval);
    unsigned int QueueUniqueEvent(Event& event, unsigned int interval);
    unsigned int QueueUniqueRecurringEvent(Event& event, unsigned int interval);
    unsigned int QueueEvent(unsigned int type, void* data, unsigned int size, unsigned int interval);
    unsigned int QueueRecurringEvent(unsigned int type, void* data, unsigned int size, unsigned int interval);
    unsigned int QueueUniqueEvent(unsigned int type, void* data, unsigned int size, unsigned int interval);
    unsigned int QueueUniqueRecurringEvent(unsigned int type, void* data, unsigned int size,
                                           unsigned int interval);

    int GetQueuedEventIndexById(unsigned int id) const;
    int GetQueuedEventIndexByType(unsigned int type) const;
    Event* GetQueuedEventById(unsigned int id) const;
    Event* GetQueuedEventByType(unsigned int type) const;

    // No range checks: indices come from this queue's look-ups.
    Event* operator[](int index) const { return m_ppEvents[index]; }
    Event* Get(int index) const { return m_ppEvents[index]; }
    Event* GetEventPtr(int index) const { return m_ppEvents[index]; }
    int Size() const { return m_iCount; }
    int Capacity() const { return m_iCapacity; }
    unsigned int NextEventId() { return m_uiNextEventId++; }

    void MarkForDeletion(int index) { m_ppEvents[index]->MarkForDeletion(); }
    void Delete(int index);

    int ProcessQueuedEvents();

private:
    void Append(Event* stored);
    void Purge();

    unsigned int m_uiNextEventId;
    unsigned int m_uiPass;  // counts passes, for renewals held until the next one
    // Records are owned through pointers rather than held by value; see Event::MoveToNew.
    Event** m_ppEvents;
    int m_iCapacity;
    int m_iCount;
};

// The engine's timed-event queue: every plain event fires once and is done.
class EngineEventQueue : public EventQueue {
public:
    int ProcessEvent(unsigned int type, void* data, unsigned int id) override;
};

extern EngineEventQueue g_eqTimedEvents;
