#include "ConsoleSdk/Iop/IopResourceServer.h"

#include "ConsoleSdk/Iop/IopSoundServer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <cstring>
#include <thread>

#include <zlib.h>

#include "ConsoleSdk/ByteOrder.h"
#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"

namespace sdk::iop {
namespace {

using Clock = std::chrono::steady_clock;

// Appends to a statistics history, dropping its older half once it holds 2 * kStatsHistory.
template <typename T>
void Remember(std::vector<T>& history, T value) {
    if (history.size() >= 2 * ResourceServer::kStatsHistory)
        history.erase(history.begin(), history.end() - ResourceServer::kStatsHistory);
    history.push_back(value);
}

// The check the main CPU verifies: CRC-32 over the header (check word 0) and the first and last
// min(size, 128) / 2 bytes of the data.
uint32_t CheckValue(const uint8_t* header, const uint8_t* data, uint32_t size) {
    uint8_t copy[ResourceServer::kHeaderSize];
    std::memcpy(copy, header, sizeof copy);
    le::Put32(copy + 12, 0);
    uint32_t h = std::min<uint32_t>(size, 128) / 2;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, copy, sizeof copy);
    if (h) {
        crc = crc32(crc, data, h);
        crc = crc32(crc, data + (size - h), h);
    }
    return static_cast<uint32_t>(crc);
}

// A main-memory range the module may write: all of it in one mapping.
uint8_t* MainMemoryRange(uint32_t address, uint32_t count) {
    if (count == 0) return static_cast<uint8_t*>(ConsoleAddressToPointer(address));
    return static_cast<uint8_t*>(ConsoleRangeToPointer(address, count));
}

}  // namespace

ResourceServer& TheResourceServer() {
    // Never destroyed (its thread may run through static destruction), and in the host's heap
    // whichever thread asks first, since it belongs to the I/O processor.
    static ResourceServer* server = [] {
        sdk::HostMemoryScope host;  // the stand-in's own records live in host memory
        return new (std::malloc(sizeof(ResourceServer))) ResourceServer;
    }();
    return *server;
}

ResourceServer::ResourceServer() = default;

void ResourceServer::MarkRingStarts(Entry* entries, size_t n) {
    constexpr uint64_t kStereoWaveBlock = 102400;
    // A unit's wave data cut into pieces carries the ring-start mark on every piece of the call;
    // only the piece no other piece of the unit leads into starts the ring.
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries[i];
        if (e.type != kWaveDataResourceType || !(e.flags & kWaveMarkRingStart)) continue;
        for (size_t k = 0; k < n; ++k) {
            const Entry& o = entries[k];
            // The same channel's next piece: written right after it, read from the channel's
            // next block of the interleaved data (the other channel's block lies between).
            const uint64_t end = uint64_t(o.offset) + o.count;
            if (k != i && o.type == e.type && o.unit == e.unit && (o.flags & kWaveMarkRingStart) &&
                o.destination + o.count == e.destination && e.offset > end &&
                e.offset - end <= kStereoWaveBlock) {
                e.flags &= ~kWaveMarkRingStart;
                break;
            }
        }
    }
}
ResourceServer::~ResourceServer() = default;

void ResourceServer::Start() {
    if (m_started) return;
    m_started = true;
    std::thread([this] { Run(); }).detach();
}

void ResourceServer::Serve(unsigned int function, const uint8_t* request, size_t size,
                           std::vector<uint8_t>&) {
    size_t n = size / kEntrySize;
    if (n > kMaxBatch) n = kMaxBatch;  // a batch never holds more; the rest is not ours to guess
    sdk::HostLock lock(m_mutex);
    const bool lockstep = sdk::Lockstep();
    if (!lockstep) Start();
    const int64_t nowNs = lockstep ? sdk::LockstepNanoseconds() : 0;
    Remember(m_stats.batchSizes, size / kEntrySize);
    m_stats.lastBatch.assign(request, request + size);
    auto now = Clock::now();
    Entry entries[kMaxBatch];
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = request + i * kEntrySize;
        entries[i] = Entry{le::Get32(p),      le::Get32(p + 4),  le::Get16(p + 8),
                           le::Get16(p + 10), le::Get16(p + 12), le::Get16(p + 14),
                           le::Get32(p + 16), le::Get32(p + 20), le::Get32(p + 24)};
    }
    MarkRingStarts(entries, n);
    for (size_t i = 0; i < n; ++i) {
        Pending pending;
        pending.entry = entries[i];
        pending.handle = static_cast<int>(function);
        pending.sequence = m_sequence++;
        pending.due = now + std::chrono::milliseconds(pending.entry.latencyMs);
        pending.dueNs = nowNs + int64_t(pending.entry.latencyMs) * 1000000;
        m_queue.push_back(pending);
        sdk::AddChipWork(1);  // until delivered
    }
    m_wakeCount.fetch_add(1, std::memory_order_release);
    m_wake.notify_all();
}

void ResourceServer::Run() {
    MarkHostThread();
    std::vector<uint32_t> failed;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_queue.empty() || m_hold || sdk::Lockstep()) {
            if (!failed.empty()) {
                m_busy = true;
                lock.unlock();
                ReportFailures(failed);
                lock.lock();
                m_busy = false;
                continue;
            }
            // More requests tend to follow while the main CPU runs.
            uint64_t seen = m_wakeCount.load(std::memory_order_acquire);
            lock.unlock();
            bool woken = sdk::SpinBriefly([&] { return m_wakeCount.load(std::memory_order_acquire) != seen; },
                                          [] { return sdk::CpuBusy(); });
            lock.lock();
            if (!woken && m_wakeCount.load(std::memory_order_acquire) == seen) m_wake.wait(lock);
            continue;
        }
        Pending p;
        const bool ok = TakeAndDeliver(lock, NextDue(false), m_delayUs, p);
        if (!ok) failed.push_back(p.entry.tag);
        if (failed.size() >= kMaxFailuresPerReport) ReportFailures(failed);
        lock.lock();
        if (!ok) ++m_stats.failures;
        m_busy = false;
    }
}

bool ResourceServer::LockstepStep() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A deadline orders deliveries; none waits for its deadline.
    if (m_hold || m_queue.empty()) {
        if (m_lockstepFailed.empty()) return false;
        // What failed is reported once nothing else is due, as the module's thread does.
        std::vector<uint32_t> failed;
        failed.swap(m_lockstepFailed);
        m_busy = true;
        lock.unlock();
        ReportFailures(failed, false);
        lock.lock();
        m_busy = false;
        return true;
    }
    Pending p;
    const bool ok = TakeAndDeliver(lock, NextDue(true), 0, p);
    std::vector<uint32_t> report;
    lock.lock();
    if (!ok) {
        ++m_stats.failures;
        m_lockstepFailed.push_back(p.entry.tag);
        if (m_lockstepFailed.size() >= kMaxFailuresPerReport) report.swap(m_lockstepFailed);
    }
    lock.unlock();
    if (!report.empty()) ReportFailures(report, false);
    lock.lock();
    m_busy = false;
    return true;
}

std::deque<ResourceServer::Pending>::iterator ResourceServer::NextDue(bool lockstep) {
    return std::min_element(m_queue.begin(), m_queue.end(), [lockstep](const Pending& a, const Pending& b) {
        if (lockstep && a.dueNs != b.dueNs) return a.dueNs < b.dueNs;
        if (!lockstep && a.due != b.due) return a.due < b.due;
        const uint32_t pa = (a.entry.flags >> 8) & 0xF, pb = (b.entry.flags >> 8) & 0xF;
        if (pa != pb) return pa > pb;
        return a.sequence < b.sequence;
    });
}

bool ResourceServer::TakeAndDeliver(std::unique_lock<std::mutex>& lock, std::deque<Pending>::iterator next,
                                    uint32_t delayUs, Pending& taken) {
    taken = *next;
    m_queue.erase(next);
    bool fail = false;
    if (m_fail > 0) {
        --m_fail;
        fail = true;
    }
    m_busy = true;
    lock.unlock();
    if (delayUs) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    bool ok;
    {
        sdk::ChipWorkScope working;
        ok = !fail && Deliver(taken);
    }
    sdk::AddChipWork(-1);
    return ok;
}

void ResourceServer::ReportFailures(std::vector<uint32_t>& tags, bool wait) {
    while (!tags.empty()) {
        size_t n = std::min(tags.size(), kMaxFailuresPerReport);
        std::vector<uint8_t> message(n * 8, 0);
        for (size_t i = 0; i < n; ++i) le::Put32(message.data() + i * 8, tags[i]);
        {
            sdk::HostLock lock(m_mutex);
            Remember(m_stats.failureReports, n);
        }
        CallEe(kErrorServerId, static_cast<uint32_t>(n), message.data(), message.size(), 0, nullptr, wait);
        tags.erase(tags.begin(), tags.begin() + static_cast<ptrdiff_t>(n));
    }
}

bool ResourceServer::Locate(int handle, const Entry& e, uint32_t& offset, uint32_t& size) {
    FileServer& files = TheFileServer();
    uint32_t fileSize = 0;
    uint64_t serial = 0;
    if (!files.FileInfo(handle, fileSize, serial)) return false;
    DirectoryCache& cache = m_directories[handle];
    if (cache.serial != serial) {
        cache.serial = 0;
        cache.entries.clear();
        uint8_t header[12];
        if (files.ReadAt(handle, 0, header, sizeof header) != 0 || std::memcmp(header, "VRSC", 4) != 0)
            return false;
        uint32_t dirOffset = le::Get32(header + 6);
        uint32_t count = le::Get16(header + 10);
        constexpr uint32_t kDirEntry = 14;
        if (dirOffset > fileSize || uint64_t(count) * kDirEntry > fileSize - dirOffset) return false;
        std::vector<uint8_t> directory(size_t(count) * kDirEntry);
        if (count && files.ReadAt(handle, dirOffset, directory.data(), uint32_t(directory.size())) != 0)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* d = directory.data() + i * kDirEntry;
            uint32_t key = uint32_t(le::Get16(d)) << 16 | le::Get16(d + 2);
            cache.entries[key].push_back(Resource{le::Get16(d + 4), le::Get32(d + 6), le::Get32(d + 10)});
        }
        cache.serial = serial;
    }
    auto it = cache.entries.find(uint32_t(e.type) << 16 | e.unit);
    if (it == cache.entries.end()) return false;
    for (const Resource& r : it->second) {
        if (e.selector != 0xFFFF && r.section != e.selector) continue;
        if (r.offset > fileSize || r.size > fileSize - r.offset) return false;  // a cut-off file
        if (e.offset > r.size) return false;
        uint32_t remaining = r.size - e.offset;
        offset = r.offset + e.offset;
        size = e.count == 0xFFFFFFFFu ? remaining : std::min(e.count, remaining);
        return true;
    }
    return false;
}

bool ResourceServer::Read(int handle, uint32_t offset, uint8_t* to, uint32_t size, bool& fatal) {
    uint32_t function;
    {
        sdk::HostLock lock(m_mutex);
        function = m_fatalRead;
        m_fatalRead = 0;
    }
    if (!function && TheFileServer().ReadAt(handle, offset, to, size) == 0) return true;
    if (!function) function = kFatalReadError;
    // The module cannot go on: the main CPU is told, and does not answer (it halts).
    if (CallEe(kIopExceptionServerId, function, nullptr, 0, 0, nullptr, false) != 0) return false;
    sdk::HostLock lock(m_mutex);
    Remember(m_stats.fatalReports, function);
    fatal = true;
    return true;
}

bool ResourceServer::Deliver(const Pending& p) {
    uint32_t offset = 0, size = 0;
    if (!Locate(p.handle, p.entry, offset, size)) return false;
    bool large, corrupt;
    {
        sdk::HostLock lock(m_mutex);
        large = m_forceLarge || size > kMaxInlineData;
        corrupt = m_corrupt > 0;
        if (corrupt) --m_corrupt;
    }
    auto finishCheck = [corrupt](uint8_t* header, const uint8_t* data, uint32_t length) {
        uint32_t check = CheckValue(header, data, length);
        if (corrupt) check = ~check ? ~check : 1;
        le::Put32(header + 12, check);
    };

    if (!large) {
        std::vector<uint8_t> message(kHeaderSize + size, 0);
        bool fatal = false;
        if (size && !Read(p.handle, offset, message.data() + kHeaderSize, size, fatal)) return false;
        if (fatal) return true;  // the main CPU stops on its exception screen
        le::Put32(message.data(), kHeaderSize);
        le::Put32(message.data() + 4, size);
        finishCheck(message.data(), message.data() + kHeaderSize, size);
        // Wave data goes to sound memory before the main CPU hears of it.
        if (p.entry.type == kWaveDataResourceType)
            WriteWaveData(p.entry.destination, message.data() + kHeaderSize, size, p.entry.flags);
        {
            // Counted before it goes: the main CPU may look as soon as the data has arrived.
            sdk::HostLock lock(m_mutex);
            ++m_stats.inlineDeliveries;
            Remember(m_stats.deliveredUnits, p.entry.unit);
        }
        // The module does not wait for the main CPU to take a delivery in: it reads on meanwhile.
        return CallEe(kResultServerId, p.entry.tag, message.data(), message.size(), 0, nullptr, false,
                      &m_inFlight) == 0;
    }

    uint8_t ask[16] = {};
    le::Put32(ask, size);
    std::vector<uint8_t> reply;
    if (CallEe(kAllocateServerId, p.entry.tag, ask, sizeof ask, sizeof ask, &reply, true) != 0 ||
        reply.size() < 16)
        return false;
    // In lockstep the rest of the delivery waits until the CPU has taken the answer in and idles
    // again, so that it never runs beside the CPU (bounded, for a program that ends meanwhile).
    for (int i = 0; sdk::Lockstep() && i < 200 && !sdk::WaitLockstepIdle(50); ++i) {
    }
    uint32_t granted = le::Get32(reply.data());
    uint8_t* buffer = granted >= size ? MainMemoryRange(le::Get32(reply.data() + 4), size) : nullptr;
    if (!buffer) return false;
    bool fatal = false;
    if (size && !Read(p.handle, offset, buffer, size, fatal)) return false;
    if (fatal) return true;
    uint8_t header[kHeaderSize] = {};
    le::Put32(header, le::Get32(reply.data() + 8));
    le::Put32(header + 4, size);
    finishCheck(header, buffer, size);
    if (p.entry.type == kWaveDataResourceType)
        WriteWaveData(p.entry.destination, buffer, size, p.entry.flags);
    {
        sdk::HostLock lock(m_mutex);
        ++m_stats.largeDeliveries;
        Remember(m_stats.deliveredUnits, p.entry.unit);
    }
    return CallEe(kResultServerId, p.entry.tag, header, sizeof header, 0, nullptr, false, &m_inFlight) == 0;
}

// ---- Test hooks ---------------------------------------------------------------------------------

void ResourceServer::HoldDeliveries(bool hold) {
    sdk::HostLock lock(m_mutex);
    m_hold = hold;
    m_wakeCount.fetch_add(1, std::memory_order_release);
    m_wake.notify_all();
}

size_t ResourceServer::QueuedCount() const {
    sdk::HostLock lock(m_mutex);
    return m_queue.size();
}

bool ResourceServer::IsIdle() const {
    sdk::HostLock lock(m_mutex);
    return m_queue.empty() && !m_busy && m_inFlight.load(std::memory_order_acquire) == 0;
}

void ResourceServer::SetDeliveryDelay(uint32_t microseconds) {
    sdk::HostLock lock(m_mutex);
    m_delayUs = microseconds;
}

void ResourceServer::CorruptNextCheckValues(int n) {
    sdk::HostLock lock(m_mutex);
    m_corrupt = n;
}

void ResourceServer::FailNextRequests(int n) {
    sdk::HostLock lock(m_mutex);
    m_fail = n;
}

void ResourceServer::FailNextReadFatally(uint32_t function) {
    sdk::HostLock lock(m_mutex);
    m_fatalRead = function;
}

void ResourceServer::ForceLargeDeliveries(bool force) {
    sdk::HostLock lock(m_mutex);
    m_forceLarge = force;
}

ResourceServer::Stats ResourceServer::GetStats() const {
    sdk::HostLock lock(m_mutex);
    return m_stats;
}

void ResourceServer::ResetStats() {
    sdk::HostLock lock(m_mutex);
    m_stats = Stats{};
}

void ResourceServer::ResetTestHooks() {
    HoldDeliveries(false);
    sdk::HostLock lock(m_mutex);
    m_delayUs = 0;
    m_corrupt = 0;
    m_fail = 0;
    m_forceLarge = false;
    m_fatalRead = 0;
    m_stats = Stats{};
}

}  // namespace sdk::iop
