// The SIF remote-procedure-call library of the console SDK, main-processor side.
//
// Calls travel between the main CPU and the I/O processor: a client binds a server id, then sends
// requests whose bytes are copied into the server's receive buffer; the answer is copied back into
// the caller's receive buffer before the completion runs (as an interrupt on the main CPU). The
// reverse direction works the same: the I/O processor calls servers that main-CPU threads register
// on a queue and serve with sceSifRpcLoop.
#pragma once

#include <cstdint>

// Call modes.
constexpr unsigned int SIF_RPCM_NOWAIT = 0x01;  // return at once; the end function reports completion

// Results (negative: refused).
constexpr int SIF_RPC_OK = 0;
constexpr int SIF_RPC_E_NOT_INITIALIZED = -1;
constexpr int SIF_RPC_E_BUSY = -2;       // the client record already has a call in flight
constexpr int SIF_RPC_E_NOT_BOUND = -3;  // no server behind the client record
constexpr int SIF_RPC_E_ARGUMENT = -4;
constexpr int SIF_RPC_E_IOP_DOWN = -5;  // the I/O processor is not running

using sceSifEndFunc = void (*)(void* data);
// A server function: returns the address of the answer (its size is what the caller asked for).
using sceSifRpcFunc = void* (*)(unsigned int function, void* data, int size);

struct sceSifServeData;
struct SifPendingCall;  // the call in flight, private to the library

// A client's binding of one server.
struct sceSifClientData {
    unsigned int command;     // the bound server id
    void* server;             // non-null once the server is registered on the other side
    SifPendingCall* pending;  // the call in flight, null when idle
    int bound;                // 1 after a successful bind
};

// A main-CPU server: registered on a queue, served by the queue's thread.
struct sceSifServeData {
    unsigned int command;
    sceSifRpcFunc func;
    void* buffer;         // receives the request bytes; null: the request is dropped
    sceSifRpcFunc cfunc;  // optional second function (called when the request is cancelled)
    void* cbuffer;
    struct sceSifQueueData* queue;
    sceSifServeData* next;
};

struct SifQueuedRequest;

// A queue of incoming requests served by one thread.
struct sceSifQueueData {
    int threadId;
    int sema;                  // counts the requests waiting
    sceSifServeData* servers;  // registered on this queue
    SifQueuedRequest* head;    // requests waiting (guarded by the library)
    SifQueuedRequest* tail;
    sceSifQueueData* next;
};

void sceSifInitRpc(unsigned int mode);
// Binds a server id; 0 with client->server null while the server is not registered yet.
int sceSifBindRpc(sceSifClientData* client, unsigned int command, unsigned int mode);
int sceSifCallRpc(sceSifClientData* client, unsigned int function, unsigned int mode, void* send,
                  int sendSize, void* receive, int receiveSize, sceSifEndFunc endFunc, void* endParam);
// 1 while the client's call is in flight.
int sceSifCheckStatRpc(sceSifClientData* client);

void sceSifSetRpcQueue(sceSifQueueData* queue, int threadId);
void sceSifRegisterRpc(sceSifServeData* serve, unsigned int command, sceSifRpcFunc func, void* buffer,
                       sceSifRpcFunc cfunc, void* cbuffer, sceSifQueueData* queue);
// Takes a server off its queue: the I/O processor's calls of its id find no server any more.
void sceSifRemoveRpc(sceSifServeData* serve, sceSifQueueData* queue);
// Serves the queue's requests forever on the calling console thread.
void sceSifRpcLoop(sceSifQueueData* queue);

// I/O-processor control.
int sceSifRebootIop(const char* imagePath);  // non-zero when the reboot started
int sceSifSyncIop();                         // non-zero once the reboot has finished
int sceSifLoadFileReset();
// The I/O processor's heap for the main CPU's requests; negative on failure.
int sceSifInitIopHeap();
int sceFsReset();
int sceSifLoadModule(const char* path, int argLength, const char* args);  // module id >= 0
