#include "ConsoleSdk/Iop/Iop.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/Iop/IopSoundServer.h"
#include "ConsoleSdk/KernelHost.h"

namespace sdk::iop {
namespace {

using Clock = std::chrono::steady_clock;

struct Queued {
    Request* request;
    Clock::time_point due;
};

struct State {
    std::mutex mutex;
    std::condition_variable wake;        // the IOP thread waits here
    std::atomic<uint64_t> wakeCount{0};  // changes with every notification of `wake`
    std::condition_variable idle;        // WaitUntilIdle waits here
    std::thread thread;
    bool running = false;
    bool stopping = false;
    bool busy = false;  // a request is being served
    std::deque<Queued> queue;
    std::deque<Request*> held;
    std::map<uint32_t, bool> holding;
    std::map<uint32_t, uint32_t> delayUs;
    bool callersServe = true;  // ClaimIdle may hand an idle processor's request to its caller
    size_t callerServed = 0;   // requests ServeClaimed served
    std::map<uint32_t, IopServer*> servers;
    std::map<std::string, ModuleStart> moduleStarts;
    std::vector<LoadedModule> loaded;
    std::string disc = ".";

    bool recording = false;
    std::vector<RecordedRequest> recorded;

    int bindFailCount = 0, bindFailResult = 0;
    std::map<uint32_t, std::pair<int, int>> callFail;  // server -> (count, result)
    bool rebootFails = false;
    std::map<std::string, int> moduleFail;
    std::map<std::string, int> namedFail;
};

State& S() {
    // Outlives static destruction (chips may still answer); host memory like all the chip's records.
    static State* s = [] {
        sdk::HostMemoryScope host;
        return new State;
    }();
    return *s;
}

void Wake(State& s) {
    {
        // Counted under the lock: the thread checks the count under it before it waits, so a
        // notification cannot fall between its check and its wait.
        sdk::HostLock lock(s.mutex);
        s.wakeCount.fetch_add(1, std::memory_order_release);
    }
    s.wake.notify_all();
}

bool IsHeld(State& s, uint32_t server) {
    auto all = s.holding.find(0);
    if (all != s.holding.end() && all->second) return true;
    auto it = s.holding.find(server);
    return it != s.holding.end() && it->second;
}

void Serve(State& s, Request* r, std::unique_lock<std::mutex>& lock) {
    IopServer* server = nullptr;
    auto it = s.servers.find(r->server);
    if (it != s.servers.end()) server = it->second;
    if (s.recording) s.recorded.push_back({r->server, r->function, r->data});
    s.busy = true;
    lock.unlock();
    {
        sdk::ChipWorkScope working;
        r->answer.clear();
        if (server) server->Serve(r->function, r->data.data(), r->data.size(), r->answer);
        if (r->complete) r->complete(r);
    }
    lock.lock();
    s.busy = false;
}

void ThreadMain() {
    sdk::MarkHostThread();
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        if (s.busy) {
            // A caller serves a request on its own thread: requests stay one at a time.
            s.wake.wait(lock);
            continue;
        }
        // Under a lockstep clock the clock's thread serves the queue (LockstepStep).
        if (s.queue.empty() || (sdk::Lockstep() && !s.stopping)) {
            if (s.stopping) break;
            s.idle.notify_all();
            // While the main CPU runs, its next request tends to come at once.
            uint64_t seen = s.wakeCount.load(std::memory_order_acquire);
            lock.unlock();
            bool woken = sdk::SpinBriefly([&] { return s.wakeCount.load(std::memory_order_acquire) != seen; },
                                          [] { return sdk::CpuBusy(); });
            lock.lock();
            if (!woken && s.wakeCount.load(std::memory_order_acquire) == seen &&
                (s.queue.empty() || sdk::Lockstep()))
                s.wake.wait(lock);
            continue;
        }
        Queued q = s.queue.front();
        auto now = Clock::now();
        if (q.due > now && !s.stopping) {
            s.wake.wait_until(lock, q.due);
            continue;
        }
        s.queue.pop_front();
        Serve(s, q.request, lock);
        sdk::AddChipWork(-1);  // counted from Post until served
    }
    s.idle.notify_all();
}

}  // namespace

void Boot() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    if (s.running) return;
    s.stopping = false;
    s.running = true;
    s.thread = std::thread(ThreadMain);
}

void Shutdown() {
    State& s = S();
    std::thread t;
    {
        sdk::HostLock lock(s.mutex);
        if (!s.running) return;
        for (Request* r : s.held) {
            s.queue.push_back({r, Clock::now()});
            sdk::AddChipWork(1);
        }
        s.held.clear();
        s.holding.clear();
        s.stopping = true;
        t = std::move(s.thread);
    }
    Wake(s);
    t.join();
    {
        sdk::HostLock lock(s.mutex);
        s.running = false;
        s.stopping = false;
        s.recording = false;
        s.recorded.clear();
        s.recorded.shrink_to_fit();
        s.delayUs.clear();
        s.callersServe = true;
        s.callFail.clear();
        s.moduleFail.clear();
        s.namedFail.clear();
        s.bindFailCount = 0;
    }
    Reset();
}

bool IsRunning() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    return s.running && !s.stopping;
}

void SetDiscFolder(const std::string& folder) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.disc = folder;
}

std::string DiscFolder() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    return s.disc;
}

void RegisterServer(uint32_t id, IopServer* server) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.servers[id] = server;
}

void UnregisterServer(uint32_t id) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.servers.erase(id);
}

IopServer* FindServer(uint32_t id) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    auto it = s.servers.find(id);
    return it == s.servers.end() ? nullptr : it->second;
}

void RegisterModule(const char* name, ModuleStart start) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.moduleStarts[ModuleNameFromPath(name)] = start;
}

std::string ModuleNameFromPath(const char* path) {
    std::string p = path ? path : "";
    size_t cut = p.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    size_t semi = name.find(';');
    if (semi != std::string::npos) name.resize(semi);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::vector<LoadedModule> LoadedModules() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    return s.loaded;
}

bool Post(Request* request) {
    State& s = S();
    {
        sdk::HostLock lock(s.mutex);
        if (!s.running || s.stopping) return false;
        if (IsHeld(s, request->server)) {
            s.held.push_back(request);
            return true;
        }
        auto due = Clock::now();
        auto d = s.delayUs.find(request->server);
        if (d != s.delayUs.end()) due += std::chrono::microseconds(d->second);
        s.queue.push_back({request, due});
        sdk::AddChipWork(1);
    }
    Wake(s);
    return true;
}

bool ClaimIdle(const Request* request) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    if (!s.running || s.stopping || s.busy || !s.queue.empty() || IsHeld(s, request->server) ||
        !s.callersServe || sdk::Lockstep())
        return false;
    auto d = s.delayUs.find(request->server);
    if (d != s.delayUs.end() && d->second != 0) return false;
    s.busy = true;
    return true;
}

void ServeClaimed(Request* request) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    Serve(s, request, lock);  // leaves the I/O processor idle again
    ++s.callerServed;
    bool more = !s.queue.empty() || s.stopping;
    if (!more) s.idle.notify_all();
    lock.unlock();
    // Waking the I/O processor's thread for nothing would cost the caller a host hand-over.
    if (more) Wake(s);
}

bool LockstepStep() {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.running || s.busy || s.queue.empty()) return false;
    Queued q = s.queue.front();
    s.queue.pop_front();
    Serve(s, q.request, lock);
    sdk::AddChipWork(-1);
    if (s.queue.empty()) s.idle.notify_all();
    return true;
}

void HoldRequests(uint32_t server, bool hold) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.holding[server] = hold;
}

size_t HeldRequestCount() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    return s.held.size();
}

void ReleaseHeldRequests() {
    State& s = S();
    {
        sdk::HostLock lock(s.mutex);
        s.holding.clear();
        for (Request* r : s.held) {
            s.queue.push_back({r, Clock::now()});
            sdk::AddChipWork(1);
        }
        s.held.clear();
    }
    Wake(s);
}

void LetCallersServe(bool allow) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.callersServe = allow;
}

size_t CallerServedCount() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    return s.callerServed;
}

void SetAnswerDelay(uint32_t server, uint32_t microseconds) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.delayUs[server] = microseconds;
}

bool WaitUntilIdle(uint32_t timeoutMs) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return !s.running || (s.queue.empty() && !s.busy); });
}

void RecordRequests(bool on) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.recording = on;
}

std::vector<RecordedRequest> RecordedRequests() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    return s.recorded;
}

void ClearRecordedRequests() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.recorded.clear();
}

void FailNextBinds(int count, int result) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.bindFailCount = count;
    s.bindFailResult = result;
}

void FailNextCalls(uint32_t server, int count, int result) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.callFail[server] = {count, result};
}

void FailReboot(bool fail) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.rebootFails = fail;
}

void FailModule(const char* name, int result) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.moduleFail[ModuleNameFromPath(name)] = result;
}

void FailNamedCall(const char* call, int result) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    s.namedFail[call] = result;
}

int NamedCallFailure(const char* call) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    auto it = s.namedFail.find(call);
    return it == s.namedFail.end() ? 0 : it->second;
}

int TakeBindFailure() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    if (s.bindFailCount <= 0) return 0;
    --s.bindFailCount;
    return s.bindFailResult;
}

int TakeCallFailure(uint32_t server) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    auto it = s.callFail.find(server);
    if (it == s.callFail.end() || it->second.first <= 0) return 0;
    --it->second.first;
    return it->second.second;
}

bool RebootFails() {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    return s.rebootFails;
}

int ModuleFailure(const std::string& name) {
    State& s = S();
    sdk::HostLock lock(s.mutex);
    auto it = s.moduleFail.find(name);
    return it == s.moduleFail.end() ? 0 : it->second;
}

void Reset() {
    {
        State& s = S();
        sdk::HostLock lock(s.mutex);
        s.servers.clear();
        s.loaded.clear();
    }
    StopSoundModule();
    TheFileServer().CloseAll();
}

// Called by sceSifLoadModule once the module is accepted.
void NoteModuleLoaded(const char* path, int length, const char* args) {
    State& s = S();
    ModuleStart start = nullptr;
    std::string name = ModuleNameFromPath(path);
    {
        sdk::HostLock lock(s.mutex);
        LoadedModule m;
        m.path = path ? path : "";
        m.name = name;
        if (args && length > 0) m.args.assign(args, args + length);
        s.loaded.push_back(std::move(m));
        auto it = s.moduleStarts.find(name);
        if (it != s.moduleStarts.end())
            start = it->second;
        else if (name == "RSRCIOP.IRX")
            start = &StartResourceServerModule;
    }
    if (start) start(args, length);
}

}  // namespace sdk::iop
