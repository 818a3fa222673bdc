#include "Include/RpcThreadSafe.h"

#include <cstdio>

#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Sd/SdRemote.h"

namespace {

TLCriticalSection csBindSemaphore;
RpcCall* s_pBindings = nullptr;

// Completion of a call: the binding is free again. Runs in interrupt context.
void CallComplete_IntrHandler(void* binding) {
    iSignalSema(static_cast<RpcCall*>(binding)->m_cs.GetSemaphore());
}

TLCriticalSection& csSdRemote() {
    static TLCriticalSection cs;
    return cs;
}
bool s_fSdRemoteInitialised = false;

}  // namespace

RpcCall::RpcCall(int serverId) : m_iServerId(serverId), m_client{}, m_pNext(nullptr) {}

RpcCall* BindRpc_ThreadSafe(int serverId) {
    csBindSemaphore.Enter();
    for (RpcCall* p = s_pBindings; p; p = p->m_pNext) {
        if (p->m_iServerId == serverId) {
            csBindSemaphore.Leave();
            return p;
        }
    }
    auto* binding = new RpcCall(serverId);
    for (;;) {
        if (sceSifBindRpc(&binding->m_client, static_cast<unsigned int>(serverId), 0) < 0) {
            std::printf("Unable to bind to IOP RPC function 0x%x!\n", serverId);
            std::fflush(stdout);
            delete binding;
            csBindSemaphore.Leave();
            return nullptr;
        }
        if (binding->m_client.server) break;
        // The server is not registered on the I/O processor yet: wait a little and bind again.
        volatile int countdown = 65536;
        while (countdown > 0) countdown = countdown - 1;
        sdk::KernelYield();
    }
    binding->m_pNext = s_pBindings;
    s_pBindings = binding;
    csBindSemaphore.Leave();
    return binding;
}

int CallRpc_ThreadSafe(RpcCall* binding, unsigned int function, unsigned int mode, void* send, int sendSize,
                       void* receive, int receiveSize) {
    binding->m_cs.Enter();
    int result = sceSifCallRpc(&binding->m_client, function, mode, send, sendSize, receive, receiveSize,
                               &CallComplete_IntrHandler, binding);
    if (result < 0) binding->m_cs.Leave();
    return result;
}

void WaitRpc_ThreadSafe(RpcCall* binding) {
    binding->m_cs.Enter();
    binding->m_cs.Leave();
}

void ResetSdRemote_ThreadSafe() { s_fSdRemoteInitialised = false; }

int SdRemote_ThreadSafe(int command, int argument1, int argument2) {
    TLCriticalSection& cs = csSdRemote();
    cs.Enter();
    if (!s_fSdRemoteInitialised) {
        if (sceSdRemoteInit() == -1) {
            std::printf("Error Initialising Remote Sound Library!\n");
            std::fflush(stdout);
            cs.Leave();
            return -1;
        }
        s_fSdRemoteInitialised = true;
    }
    int result = sceSdRemote(1, command, argument1, argument2);
    cs.Leave();
    return result;
}
