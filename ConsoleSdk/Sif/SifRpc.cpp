#include "ConsoleSdk/Sif/SifRpc.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/KernelHost.h"

// A main-CPU call to the I/O processor in flight. It and its copies of the request and answer are
// the library's own records in host memory, so that the completion may free them in its handler.
struct SifPendingCall {
    sdk::iop::Request request;
    sceSifClientData* client = nullptr;
    void* receive = nullptr;
    int receiveSize = 0;
    sceSifEndFunc endFunc = nullptr;
    void* endParam = nullptr;
    int waitSema = -1;  // the caller waits on it; -1 for a call without waiting
};

// A call of the I/O processor to a main-CPU server.
struct SifQueuedRequest {
    sceSifServeData* serve = nullptr;
    unsigned int function = 0;
    std::vector<uint8_t> data;
    size_t answerSize = 0;
    std::vector<uint8_t> answer;
    bool wait = false;
    std::atomic<bool> done{false};
    std::atomic<int>* inFlight = nullptr;  // a call without waiting, counted until served
    SifQueuedRequest* next = nullptr;
};

namespace {

std::atomic<bool> g_initialized{false};
std::atomic<int> g_nextModuleId{1};

struct EeServers {
    std::mutex mutex;
    std::condition_variable answered;
    std::map<unsigned int, sceSifServeData*> byId;
};

EeServers& Ee() {
    // The IOP may call during static destruction; host memory like all the library's records.
    static EeServers* e = [] {
        sdk::HostMemoryScope host;
        return new EeServers;
    }();
    return *e;
}

// On the main CPU, in interrupt context: the answer has arrived.
void CompleteOnCpu(void* argument) {
    auto* call = static_cast<SifPendingCall*>(argument);
    const std::vector<uint8_t>& answer = call->request.answer;
    if (call->receive && call->receiveSize > 0 && !answer.empty())
        std::memcpy(call->receive, answer.data(), std::min(answer.size(), size_t(call->receiveSize)));
    call->client->pending = nullptr;
    if (call->endFunc) call->endFunc(call->endParam);
    if (call->waitSema >= 0)
        iSignalSema(call->waitSema);  // the caller frees the call
    else
        delete call;
}

// On the IOP thread: hand the answer to the main CPU.
void CompleteOnIop(sdk::iop::Request* request) { sdk::RaiseInterrupt(&CompleteOnCpu, request->owner); }

void SignalQueue(void* argument) { iSignalSema(static_cast<sceSifQueueData*>(argument)->sema); }

}  // namespace

void sceSifInitRpc(unsigned int mode) { g_initialized = true; }

int sceSifBindRpc(sceSifClientData* client, unsigned int command, unsigned int mode) {
    if (!client) return SIF_RPC_E_ARGUMENT;
    if (!g_initialized) return SIF_RPC_E_NOT_INITIALIZED;
    if (int failure = sdk::iop::TakeBindFailure()) return failure;
    if (!sdk::iop::IsRunning()) return SIF_RPC_E_IOP_DOWN;
    if (client->bound != 1) client->pending = nullptr;
    client->command = command;
    client->server = sdk::iop::FindServer(command);
    client->bound = 1;
    return SIF_RPC_OK;
}

int sceSifCallRpc(sceSifClientData* client, unsigned int function, unsigned int mode, void* send,
                  int sendSize, void* receive, int receiveSize, sceSifEndFunc endFunc, void* endParam) {
    if (!client || sendSize < 0 || receiveSize < 0 || (sendSize > 0 && !send)) return SIF_RPC_E_ARGUMENT;
    if (!g_initialized) return SIF_RPC_E_NOT_INITIALIZED;
    if (client->bound != 1 || !client->server) return SIF_RPC_E_NOT_BOUND;
    bool wait = (mode & SIF_RPCM_NOWAIT) == 0;
    if (wait && sdk::InInterruptContext()) return SIF_RPC_E_ARGUMENT;
    if (client->pending) return SIF_RPC_E_BUSY;
    if (int failure = sdk::iop::TakeCallFailure(client->command)) return failure;

    SifPendingCall* call;
    {
        sdk::HostMemoryScope host;
        call = new SifPendingCall;
        if (sendSize > 0) {
            const auto* bytes = static_cast<const uint8_t*>(send);
            call->request.data.assign(bytes, bytes + sendSize);  // the request is copied as it is sent
        }
    }
    call->client = client;
    call->receive = receive;
    call->receiveSize = receiveSize;
    call->endFunc = endFunc;
    call->endParam = endParam;
    call->request.server = client->command;
    call->request.function = function;
    call->request.complete = &CompleteOnIop;
    call->request.owner = call;
    if (wait) {
        SemaParam param{};
        param.maxCount = 1;
        param.initCount = 0;
        call->waitSema = CreateSema(&param);
        if (call->waitSema < 0) {
            delete call;
            return SIF_RPC_E_BUSY;
        }
    }
    client->pending = call;
    if (wait && sdk::iop::ClaimIdle(&call->request)) {
        // The I/O processor idles: this thread serves the call itself once it has given up the CPU.
        int sema = call->waitSema;
        sdk::WaitSemaServing(
            sema, [](void* r) { sdk::iop::ServeClaimed(static_cast<sdk::iop::Request*>(r)); },
            &call->request);
        DeleteSema(sema);
        delete call;
        return SIF_RPC_OK;
    }
    if (!sdk::iop::Post(&call->request)) {
        client->pending = nullptr;
        if (call->waitSema >= 0) DeleteSema(call->waitSema);
        delete call;
        return SIF_RPC_E_IOP_DOWN;
    }
    if (wait) {
        int sema = call->waitSema;
        WaitSema(sema);
        DeleteSema(sema);
        delete call;
    }
    return SIF_RPC_OK;
}

int sceSifCheckStatRpc(sceSifClientData* client) { return client && client->pending ? 1 : 0; }

void sceSifSetRpcQueue(sceSifQueueData* queue, int threadId) {
    if (!queue) return;
    SemaParam param{};
    param.maxCount = 0x7FFFFFFF;
    param.initCount = 0;
    queue->threadId = threadId;
    queue->sema = CreateSema(&param);
    queue->servers = nullptr;
    queue->head = nullptr;
    queue->tail = nullptr;
    queue->next = nullptr;
}

void sceSifRegisterRpc(sceSifServeData* serve, unsigned int command, sceSifRpcFunc func, void* buffer,
                       sceSifRpcFunc cfunc, void* cbuffer, sceSifQueueData* queue) {
    if (!serve || !queue) return;
    EeServers& ee = Ee();
    sdk::HostLock lock(ee.mutex);
    serve->command = command;
    serve->func = func;
    serve->buffer = buffer;
    serve->cfunc = cfunc;
    serve->cbuffer = cbuffer;
    serve->queue = queue;
    serve->next = queue->servers;
    queue->servers = serve;
    ee.byId[command] = serve;
}

void sceSifRemoveRpc(sceSifServeData* serve, sceSifQueueData* queue) {
    if (!serve || !queue) return;
    EeServers& ee = Ee();
    SifQueuedRequest* dropped = nullptr;
    {
        sdk::HostLock lock(ee.mutex);
        auto it = ee.byId.find(serve->command);
        if (it != ee.byId.end() && it->second == serve) ee.byId.erase(it);
        for (sceSifServeData** p = &queue->servers; *p; p = &(*p)->next)
            if (*p == serve) {
                *p = serve->next;
                break;
            }
        // Calls still queued for the server are never served now: a waiting caller gets an empty
        // answer, and a call without waiting stops counting as in flight.
        SifQueuedRequest* kept = nullptr;
        SifQueuedRequest** keptTail = &kept;
        for (SifQueuedRequest* r = queue->head; r;) {
            SifQueuedRequest* next = r->next;
            r->next = nullptr;
            if (r->serve == serve) {
                if (r->wait) {
                    r->done.store(true, std::memory_order_release);
                } else {
                    if (r->inFlight) r->inFlight->fetch_sub(1, std::memory_order_release);
                    r->next = dropped;
                    dropped = r;
                }
            } else {
                *keptTail = r;
                keptTail = &r->next;
            }
            r = next;
        }
        queue->head = kept;
        queue->tail = nullptr;
        for (SifQueuedRequest* r = kept; r; r = r->next) queue->tail = r;
        ee.answered.notify_all();
    }
    while (dropped) {
        SifQueuedRequest* next = dropped->next;
        delete dropped;
        dropped = next;
    }
}

void sceSifRpcLoop(sceSifQueueData* queue) {
    EeServers& ee = Ee();
    for (;;) {
        if (WaitSema(queue->sema) < 0) return;
        SifQueuedRequest* request;
        {
            sdk::HostLock lock(ee.mutex);
            request = queue->head;
            if (!request) continue;
            queue->head = request->next;
            if (!queue->head) queue->tail = nullptr;
        }
        sceSifServeData* serve = request->serve;
        void* data = serve->buffer;
        if (data && !request->data.empty()) std::memcpy(data, request->data.data(), request->data.size());
        void* answer =
            serve->func ? serve->func(request->function, data, int(request->data.size())) : nullptr;
        if (!request->wait) {
            if (request->inFlight) request->inFlight->fetch_sub(1, std::memory_order_release);
            delete request;
            continue;
        }
        sdk::HostLock lock(ee.mutex);
        if (answer && request->answerSize > 0) {
            const auto* bytes = static_cast<const uint8_t*>(answer);
            request->answer.assign(bytes, bytes + request->answerSize);
        }
        request->done.store(true, std::memory_order_release);
        ee.answered.notify_all();
    }
}

namespace sdk::iop {

bool EeServerRegistered(uint32_t server) {
    EeServers& ee = Ee();
    sdk::HostLock lock(ee.mutex);
    return ee.byId.count(server) != 0;
}

int CallEe(uint32_t server, uint32_t function, const void* data, size_t size, size_t answerSize,
           std::vector<uint8_t>* answer, bool wait, std::atomic<int>* inFlight) {
    EeServers& ee = Ee();
    auto* request = new SifQueuedRequest;
    sceSifQueueData* queue;
    {
        sdk::HostLock lock(ee.mutex);
        auto it = ee.byId.find(server);
        if (it == ee.byId.end()) {
            delete request;
            return -3;
        }
        request->serve = it->second;
        request->function = function;
        if (data && size > 0) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            request->data.assign(bytes, bytes + size);
        }
        request->answerSize = answerSize;
        request->wait = wait;
        if (!wait && inFlight) {
            request->inFlight = inFlight;
            inFlight->fetch_add(1, std::memory_order_relaxed);
        }
        queue = request->serve->queue;
        if (queue->tail)
            queue->tail->next = request;
        else
            queue->head = request;
        queue->tail = request;
    }
    sdk::RaiseInterrupt(&SignalQueue, queue);
    if (!wait) return 0;
    // The server's thread runs on the CPU now: its answer is usually moments away.
    sdk::SpinBriefly([&] { return request->done.load(std::memory_order_acquire); },
                     [] { return sdk::CpuBusy(); });
    sdk::HostLock lock(ee.mutex);
    ee.answered.wait(lock.Native(), [&] { return request->done.load(); });
    if (answer) *answer = std::move(request->answer);
    delete request;
    return 0;
}

}  // namespace sdk::iop

int sceSifRebootIop(const char* imagePath) {
    if (!imagePath || sdk::iop::RebootFails()) return 0;
    sdk::iop::Reset();
    sdk::iop::Boot();
    return 1;
}

int sceSifSyncIop() { return sdk::iop::NamedCallFailure("sceSifSyncIop") ? 0 : 1; }

int sceSifLoadFileReset() { return sdk::iop::NamedCallFailure("sceSifLoadFileReset"); }

int sceSifInitIopHeap() { return sdk::iop::NamedCallFailure("sceSifInitIopHeap"); }

int sceFsReset() { return sdk::iop::NamedCallFailure("sceFsReset"); }

int sceSifLoadModule(const char* path, int argLength, const char* args) {
    if (!path) return -1;
    if (int failure = sdk::iop::ModuleFailure(sdk::iop::ModuleNameFromPath(path))) return failure;
    if (!sdk::iop::IsRunning()) return -1;
    if (argLength < 0 || (argLength > 0 && !args)) return -1;
    sdk::iop::NoteModuleLoaded(path, argLength, args);
    return g_nextModuleId++;
}
