// The I/O processor: a host thread outside the CPU token that serves the remote-call ids the
// main CPU binds, and calls back the main CPU's servers. Modules loaded by name register servers.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sdk::iop {

// A server on the I/O processor; Serve runs on the IOP thread. The SIF copies back at most the
// answer size the caller asked for.
class IopServer {
public:
    virtual ~IopServer() = default;
    virtual void Serve(unsigned int function, const uint8_t* request, size_t size,
                       std::vector<uint8_t>& answer) = 0;
};

// Starts the IOP thread once; later calls only change nothing.
void Boot();
// Serves what is queued (held answers included), then stops the thread and forgets servers,
// modules, recordings and injected failures.
void Shutdown();
bool IsRunning();

// The host folder that stands for the disc.
void SetDiscFolder(const std::string& folder);
std::string DiscFolder();

void RegisterServer(uint32_t id, IopServer* server);
void UnregisterServer(uint32_t id);
IopServer* FindServer(uint32_t id);

// Modules: the start function of a module runs when sceSifLoadModule loads a file of that name.
using ModuleStart = void (*)(const char* args, int length);
void RegisterModule(const char* name, ModuleStart start);
struct LoadedModule {
    std::string path;
    std::string name;  // upper-case file name without the ";1" suffix
    std::vector<char> args;
};
std::vector<LoadedModule> LoadedModules();
// Name of the module file in a path such as "cdrom0:\IOP\MODULES\RSRCIOP.IRX;1".
std::string ModuleNameFromPath(const char* path);

// ---- Main-CPU side, used by the SIF library ----------------------------------------------------

// One request to an IOP server; Complete runs on the IOP thread once the answer is ready.
struct Request {
    uint32_t server = 0;
    uint32_t function = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> answer;
    void (*complete)(Request* request) = nullptr;
    void* owner = nullptr;
};
// Queues a request (false when the IOP is not running). Ownership stays with the caller until
// Complete.
bool Post(Request* request);

// A request served by the caller's own host thread while the I/O processor has nothing else to
// do: ClaimIdle makes the processor busy with it (false when it is running, has requests queued,
// or the server's requests are held or delayed); ServeClaimed then serves it on the calling host
// thread, completion included, as the processor's thread would.
bool ClaimIdle(const Request* request);
void ServeClaimed(Request* request);

// Under a lockstep clock (sdk::Lockstep) the processor's thread serves nothing and no caller serves
// its own request: the clock's thread serves the queue, one request a call, in the order posted,
// while the main CPU idles. False when nothing was queued.
bool LockstepStep();

// Records a module that sceSifLoadModule accepted and runs its start function.
void NoteModuleLoaded(const char* path, int length, const char* args);

// Calls a main-CPU server registered with sceSifRegisterRpc, from a host thread (the IOP's own).
// With wait, blocks until the main CPU answered and fills `answer` (answerSize bytes). Without,
// the data is copied and the call returns at once; `inFlight`, when given, counts such calls whose
// server function has not finished yet. Returns 0, or -3 when no main-CPU server has that id.
int CallEe(uint32_t server, uint32_t function, const void* data, size_t size, size_t answerSize,
           std::vector<uint8_t>* answer, bool wait, std::atomic<int>* inFlight = nullptr);

// True once a main-CPU server of that id is registered.
bool EeServerRegistered(uint32_t server);

// ---- Test hooks --------------------------------------------------------------------------------

// Holds every request to a server (all servers for id 0) until released.
void HoldRequests(uint32_t server, bool hold);
size_t HeldRequestCount();
void ReleaseHeldRequests();
// Whether ClaimIdle may hand requests to their callers (by default; Shutdown restores it), and how
// many requests callers have served since the start.
void LetCallersServe(bool allow);
size_t CallerServedCount();
// Delays each answer of a server by the given time.
void SetAnswerDelay(uint32_t server, uint32_t microseconds);
// Waits (host time) until nothing is queued or being served, held requests aside.
bool WaitUntilIdle(uint32_t timeoutMs = 5000);

struct RecordedRequest {
    uint32_t server;
    uint32_t function;
    std::vector<uint8_t> data;
};
void RecordRequests(bool on);
std::vector<RecordedRequest> RecordedRequests();
void ClearRecordedRequests();

// Failure injection of the SIF and I/O-processor control calls (0: no failure).
void FailNextBinds(int count, int result);
void FailNextCalls(uint32_t server, int count, int result);
void FailReboot(bool fail);
void FailModule(const char* name, int result);
// Any other control call by its SDK name ("sceSifLoadFileReset", "sceFsReset", "sceCdInit", ...).
void FailNamedCall(const char* call, int result);
int NamedCallFailure(const char* call);
// Consumed by the SIF library: the result to return instead of doing the work, or 0.
int TakeBindFailure();
int TakeCallFailure(uint32_t server);
bool RebootFails();
int ModuleFailure(const std::string& name);

// Drops the loaded modules and their servers (an IOP reboot).
void Reset();

}  // namespace sdk::iop
