// Thread-safe remote calls to the I/O processor: one binding per server id shared by every thread,
// calls on one binding strictly one after another, and one lock around the remote sound calls.
#pragma once

#include "ConsoleSdk/Sif/SifRpc.h"
#include "Include/TL_CriticalSection_PS2.h"

struct RpcCall {
    int m_iServerId;
    TLCriticalSection m_cs;  // held from the start of a call until its completion
    sceSifClientData m_client;
    RpcCall* m_pNext;  // bindings form one list, newest first

    explicit RpcCall(int serverId);
};

// The binding for a server, made on first use; null when the SDK refuses to bind.
RpcCall* BindRpc_ThreadSafe(int serverId);

// Mode 0 waits for the answer; SIF_RPCM_NOWAIT returns at once (WaitRpc_ThreadSafe waits later).
// Returns the SDK call's result (negative on failure).
int CallRpc_ThreadSafe(RpcCall* binding, unsigned int function, unsigned int mode, void* send, int sendSize,
                       void* receive, int receiveSize);

// Returns when no call is in progress on the binding.
void WaitRpc_ThreadSafe(RpcCall* binding);

// One remote sound-library call; -1 when the library cannot be initialised.
int SdRemote_ThreadSafe(int command, int argument1, int argument2);
// Forgets that the remote sound library was initialised, as a fresh program has it.
void ResetSdRemote_ThreadSafe();
