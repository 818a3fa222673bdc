#include "Engine/World/CallBack.h"

#include "Include/ThreadSafe.h"

void CallBackManager::AddCallBack(CallBack* callback, CallBackIDs id) {
    if (id < 0 || id >= eNumCallBacks) return;
    if (!m_ppCallBacks) {
        if (!callback) return;
        m_ppCallBacks = static_cast<CallBack**>(ThreadSafeMalloc(sizeof(CallBack*) * eNumCallBacks));
        for (int i = 0; i < eNumCallBacks; ++i) m_ppCallBacks[i] = nullptr;
    }
    m_ppCallBacks[id] = callback;
    if (!AnyActiveCallBacks()) Free();
}

bool CallBackManager::AnyActiveCallBacks() const {
    if (!m_ppCallBacks) return false;
    for (int i = 0; i < eNumCallBacks; ++i)
        if (m_ppCallBacks[i]) return true;
    return false;
}

void CallBackManager::Free() {
    if (m_ppCallBacks) ThreadSafeFree(m_ppCallBacks);
    m_ppCallBacks = nullptr;
}
