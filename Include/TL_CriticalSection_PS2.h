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
    // Enter for a holder whose stay is short and ends in LeaveWith: the lock's enable is left to
    // that leave, so an uncontended stay costs one interrupts-off section. A holder that does
    // anything longer first enables interrupts itself (EIntr).
    void EnterInterruptsOff() {
        if (!DIntr()) RefuseInHandler();
        int32_t before = m_iEntryCount;
        m_iEntryCount = before + 1;
        if (before > 0) {  // someone is inside: wait for their Leave with interrupts enabled
            EIntr();
            WaitSema(m_iSemaphore);
            DIntr();
        }
    }
    void Leave() {
        LeaveWith([] {});
    }
    // Leaves with `work` done first in the same interrupts-off section as the count change: for a
    // holder whose last updates need interrupts disabled anyway (reference counts).
    template <class Work>
    void LeaveWith(Work&& work) {
        DIntr();
        work();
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
