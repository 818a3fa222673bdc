// Locks over the kernel's semaphores.
//
// TLCriticalSection is a plain binary semaphore. TLFastCriticalSection counts the threads inside or
// waiting and only touches its semaphore when two threads meet, so the common uncontended case costs
// two interrupt toggles and no kernel wait. Neither may be entered from an interrupt handler.
#pragma once

#include <cstdint>

#include "ConsoleSdk/Kernel.h"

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

    // Inline: the uncontended pair is on the path of every cached data look-up. Handlers run with
    // interrupts disabled, so only a caller that finds them disabled needs the handler check.
    void Enter() {
        if (!DIntr()) RefuseInHandler();
        int32_t before = m_iEntryCount;
        m_iEntryCount = before + 1;
        EIntr();
        if (before > 0) WaitSema(m_iSemaphore);  // someone is inside: wait for their Leave
    }
    void Leave() {
        DIntr();
        int32_t before = m_iEntryCount;
        m_iEntryCount = before - 1;
        EIntr();
        if (before >= 2) SignalSema(m_iSemaphore);  // someone waits: let the next one in
    }

    // Threads inside or waiting.
    int32_t GetEntryCount() const { return m_iEntryCount; }

private:
    static void RefuseInHandler();

    volatile int32_t m_iEntryCount;
};
