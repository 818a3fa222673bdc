// Server 0x1202 of the resource-server module: batches of resource requests for the data files the
// file server opened. Each request is looked up in its data file, read, and delivered exactly once
// to the main CPU: inline through 0x1301, or into a main-memory buffer that 0x1303 hands out (large
// deliveries); requests that cannot be served are reported through 0x1302, at most 32 a call.
//
// A data file is a resource container; a unit's resource is the entry of the requested type whose
// id is the unit number (the low 16 bits of its identifier) and whose section is the selector
// (0xFFFF: any section, the first in directory order). Deliveries run on the module's own thread,
// earliest deadline (arrival + latency) first, then higher priority, then arrival order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"

namespace sdk::iop {

constexpr uint32_t kResultServerId = 0x1301;
constexpr uint32_t kErrorServerId = 0x1302;
constexpr uint32_t kAllocateServerId = 0x1303;
// The main CPU's server of the module's fatal reports: function 1 out of memory, 2 a disc read error.
constexpr uint32_t kIopExceptionServerId = 0x1401;
constexpr uint32_t kFatalOutOfMemory = 1;
constexpr uint32_t kFatalReadError = 2;

class ResourceServer final : public IopServer {
public:
    static constexpr size_t kEntrySize = 28;
    static constexpr size_t kMaxBatch = 32;
    static constexpr size_t kMaxFailuresPerReport = 32;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kMaxInlineData = 270336 - 16;

    struct Entry {
        uint32_t tag;  // the main CPU's request record
        uint32_t flags;
        uint16_t unit;
        uint16_t type;
        uint16_t selector;
        uint16_t latencyMs;
        uint32_t offset;
        uint32_t count;
        uint32_t destination;
    };

    // The per-call histories keep the most recent kStatsHistory to 2 * kStatsHistory records, so
    // a long run does not grow them without bound.
    static constexpr size_t kStatsHistory = 2048;
    struct Stats {
        std::vector<size_t> batchSizes;  // entries of each batch received
        std::vector<uint8_t> lastBatch;  // the bytes of the last batch
        size_t inlineDeliveries = 0;
        size_t largeDeliveries = 0;
        size_t failures = 0;
        std::vector<size_t> failureReports;    // entries of each 0x1302 call
        std::vector<uint16_t> deliveredUnits;  // in delivery order
        std::vector<uint32_t> fatalReports;    // function of each 0x1401 call
    };

    ResourceServer();
    ~ResourceServer() override;
    void Serve(unsigned int function, const uint8_t* request, size_t size,
               std::vector<uint8_t>& answer) override;

    // Under a lockstep clock (sdk::Lockstep) the module's thread does nothing: the clock's thread
    // makes one delivery (or one failure report) a call, in the module's order, deadlines counted
    // on the emulated clock. False when nothing waits.
    bool LockstepStep();

    // ---- Test hooks ----
    // Keeps received requests queued until released (then they go in deadline order).
    void HoldDeliveries(bool hold);
    size_t QueuedCount() const;
    bool IsIdle() const;  // nothing queued, nothing being delivered
    void SetDeliveryDelay(uint32_t microseconds);
    // The next n deliveries carry a wrong check value.
    void CorruptNextCheckValues(int n);
    // The next n requests served fail (reported through 0x1302).
    void FailNextRequests(int n);
    // The next read of a delivery fails fatally: reported through 0x1401 with `function`
    // (kFatalOutOfMemory or kFatalReadError) instead of as a failed request.
    void FailNextReadFatally(uint32_t function);
    // Every delivery goes through a 0x1303 buffer.
    void ForceLargeDeliveries(bool force);
    Stats GetStats() const;
    void ResetStats();
    // Every hook above off and the figures empty, as the server starts.
    void ResetTestHooks();

private:
    struct Pending {
        Entry entry;
        int handle;
        uint64_t sequence;
        std::chrono::steady_clock::time_point due;
        int64_t dueNs;  // lockstep: on the emulated clock
    };
    struct Resource {
        uint16_t section;
        uint32_t offset;
        uint32_t size;
    };
    struct DirectoryCache {
        uint64_t serial = 0;
        std::unordered_map<uint32_t, std::vector<Resource>> entries;  // (type << 16 | id), directory order
    };

    void Start();
    static void MarkRingStarts(Entry* entries, size_t n);
    void Run();
    // The next request in the module's order (lock held, queue not empty): earliest deadline, on
    // the emulated clock under lockstep, then higher priority, then arrival.
    std::deque<Pending>::iterator NextDue(bool lockstep);
    // Takes the request off the queue into taken and serves it after the delay, an asked-for
    // failure counted; returns with the lock given up and the server busy. False when it failed.
    bool TakeAndDeliver(std::unique_lock<std::mutex>& lock, std::deque<Pending>::iterator next,
                        uint32_t delayUs, Pending& taken);
    // Serves one request (lock not held); false when it failed.
    bool Deliver(const Pending& p);
    // Reads for a delivery; a read that fails goes to the main CPU as a fatal report. False when
    // the read failed and no fatal server listens (the request then fails as any other).
    bool Read(int handle, uint32_t offset, uint8_t* to, uint32_t size, bool& fatal);
    bool Locate(int handle, const Entry& e, uint32_t& offset, uint32_t& size);
    // `wait`: until the main processor has taken each report. The lockstep clock does not wait:
    // the main processor may itself be waiting for the clock's next field.
    void ReportFailures(std::vector<uint32_t>& tags, bool wait = true);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<uint64_t> m_wakeCount{0};  // changes with every notification of m_wake
    std::deque<Pending> m_queue;
    std::map<int, DirectoryCache> m_directories;  // worker thread only
    bool m_started = false;
    bool m_busy = false;
    std::atomic<int> m_inFlight{0};  // deliveries sent and not yet taken in by the main CPU
    bool m_hold = false;
    uint64_t m_sequence = 0;
    uint32_t m_delayUs = 0;
    int m_corrupt = 0;
    int m_fail = 0;
    bool m_forceLarge = false;
    uint32_t m_fatalRead = 0;  // function of the next read's fatal failure, 0 none
    Stats m_stats;
    std::vector<uint32_t> m_lockstepFailed;  // failed tags not reported yet (lockstep)
};

ResourceServer& TheResourceServer();

}  // namespace sdk::iop
