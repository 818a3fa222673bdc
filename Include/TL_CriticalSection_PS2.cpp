#include "Include/TL_CriticalSection_PS2.h"

#include <cstdio>
#include <cstdlib>

#include "ConsoleSdk/Kernel.h"

namespace {

// A handler cannot wait: taking a lock there would let it into a section another thread is in.
void RefuseLockInHandler(const char* call) {
    if (!sdk::InInterruptContext()) return;
    std::fprintf(stderr, "%s called in an interrupt handler: handlers must not take locks\n", call);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

TLCriticalSection::TLCriticalSection() : m_iSemaphore(-1) { Initialize(1); }

TLCriticalSection::TLCriticalSection(int initial) : m_iSemaphore(-1) { Initialize(initial); }

TLCriticalSection::~TLCriticalSection() {
    if (m_iSemaphore >= 0) DeleteSema(m_iSemaphore);
    m_iSemaphore = -1;
}

void TLCriticalSection::Initialize(int initial) {
    SemaParam param{};
    param.maxCount = 1;
    param.initCount = initial;
    m_iSemaphore = CreateSema(&param);
}

// A lock without a semaphore (not yet set up, or already destroyed at exit) guards nothing.
void TLCriticalSection::Enter() {
    RefuseLockInHandler("TLCriticalSection::Enter");
    if (m_iSemaphore >= 0) WaitSema(m_iSemaphore);
}

void TLCriticalSection::Leave() {
    if (m_iSemaphore >= 0) SignalSema(m_iSemaphore);
}

TLFastCriticalSection::TLFastCriticalSection() : TLCriticalSection(0), m_iEntryCount(0) {}

void TLFastCriticalSection::RefuseInHandler() { RefuseLockInHandler("TLFastCriticalSection::Enter"); }
