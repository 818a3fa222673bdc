// Locks over the kernel's semaphores.
//
// TLCriticalSection is a plain binary semaphore. TLFastCriticalSection counts the threads inside or
// waiting and only touches its semaphore when two threads meet, so the common uncontended case costs
// two interrupt toggles and no kernel wait. Neither may be entered from an interrupt handler.
#pragma once

#include <cstdint>

class TLCriticalSection {
public:
    TLCriticalSection();  // starts free (initial count 1)
    explicit TLCriticalSection(int initial);
    ~TLCriticalSection();

    TLCriticalSection(const TLCriticalSection&) = delete;
    TLCriticalSection& operator=(const TLCriticalSection&) = delete;

    // Creates the semaphore (maximum count 1) and keeps its id.
    void Initialize(int initial);

    void Enter();
    void Leave();

    int32_t GetSemaphore() const { return m_iSemaphore; }

    // For locks that must exist before any constructor has run (the allocator lock): no semaphore
    // until Initialize is called.
    struct Deferred {};
    constexpr explicit TLCriticalSection(Deferred) : m_iSemaphore(-1) {}

protected:
    int32_t m_iSemaphore;
};

class TLFastCriticalSection : public TLCriticalSection {
public:
    TLFastCriticalSection();  // semaphore count 0, nobody inside

    void Enter();
    void Leave();

    // Threads inside or waiting.
    int32_t GetEntryCount() const { return m_iEntryCount; }

private:
    volatile int32_t m_iEntryCount;
};
