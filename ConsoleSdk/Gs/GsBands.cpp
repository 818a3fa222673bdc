// Bands: the queue of primitives, binned by groups of scanlines and drawn by the band threads or
// by the driving thread, and the waits that keep reads and conflicting writes in order.
#include "ConsoleSdk/Gs/GsCore.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Gs/GsCoreInternal.h"

namespace sdk::gs {

using namespace core;

namespace {

inline bool Overlap(uint32_t alo, uint32_t ahi, uint32_t blo, uint32_t bhi) { return alo < bhi && blo < ahi; }

// Sleeps while `word` holds `value`. Unlike std::atomic::wait it does not spin and yield first:
// an idle band leaves its core at once, and the feeding thread is woken only by a band that
// finished what it waits for.
void Park(std::atomic<uint32_t>& word, uint32_t value) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}
void WakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
void WakeOne(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
}  // namespace

GsCore::DrawState& GsCore::CurrentState() {
    if (!m_dirty) return m_states[m_slot];
    uint32_t slot = (m_slot + 1) % kSlots;
    if (m_slotUsed[slot]) {
        // Mostly long drawn: the lanes were last seen past it.
        if (int32_t(m_slotLast[slot] + 1 - m_room) > 0) WaitBands(m_slotLast[slot] + 1);
        m_slotUsed[slot] = false;
    }
    PrepareState(m_states[slot]);
    m_slot = slot;
    m_dirty = false;
    m_tracked = false;
    return m_states[slot];
}

bool GsCore::Conflicts(const DrawState& s) const {
    if (m_nwrites + 2 > kRanges || m_nreads + 1 > kRanges) return true;
    for (int i = 0; i < m_nwrites; ++i) {
        const Range& w = m_writes[i];
        if (s.tme && Overlap(s.texRange.lo, s.texRange.hi, w.lo, w.hi)) return true;
        if (Overlap(s.fbRange.lo, s.fbRange.hi, w.lo, w.hi) && w.key != s.fbRange.key) return true;
        if (s.zte && Overlap(s.zRange.lo, s.zRange.hi, w.lo, w.hi) && w.key != s.zRange.key) return true;
    }
    for (int i = 0; i < m_nreads; ++i) {
        const Range& r = m_reads[i];
        if (Overlap(s.fbRange.lo, s.fbRange.hi, r.lo, r.hi)) return true;
        if (s.zte && Overlap(s.zRange.lo, s.zRange.hi, r.lo, r.hi)) return true;
    }
    return false;
}

uint64_t GsCore::RunBatch(uint32_t from, uint32_t to, int band, int bands, std::vector<uint32_t>& items,
                          std::vector<uint32_t>& hits) {
    // Bin the commands by the 8-row groups this band owns, then draw group by group: a group's
    // frame and depth rows stay in the cache through every primitive over them. Batches are often
    // a few small triangles, so only the groups the batch spans are walked.
    constexpr int kCoarse = 2;  // 8-row groups a bin of one band holds, as a shift
    if (to - from == 1) {
        // One primitive: no order to keep between groups, so draw its rows in one go.
        const Cmd& c = m_cmds[from % kCmds];
        uint32_t gr = m_groups[from % kCmds];
        int g0 = FirstGroup(gr), g1 = LastGroup(gr);
        if (bands == 1) {
            Vertex v[3];
            c.Unpack(v);
            return Rasterize(m_mem, m_states[c.slot], v, c.n, c.kind, g0 * 8, g1 * 8 + 7);
        }
    }
    // The band's first group from g0 on. Every band looks this up for every command of a batch,
    // so the lane of each group comes from a table rather than a division.
    auto first = [&](int g0) {
        const int d = band - int(m_groupLane[g0]);
        return g0 + (d < 0 ? d + bands : d);
    };
    int lo = kGroups, hi = -1, cs = 0;
    uint32_t start[kGroups + 1];
    uint32_t fill[kGroups];
    if (bands > 1) {
        // One pass over the batch picks this band's (group, command) pairs, in order; a counting
        // sort of those few orders them by group. Every band reads every command's groups, so
        // that pass is the one to keep short.
        static_assert(kBatch <= 0x10000, "a batch's commands are numbered in 16 bits");
        hits.resize(std::max<size_t>(hits.size(), to - from + 16));
        uint32_t nhits = 0;
        std::memset(start, 0, sizeof start);
        for (uint32_t t = from; t != to; ++t) {
            const uint32_t gr = m_groups[t % kCmds];
            for (int g = first(FirstGroup(gr)), g1 = LastGroup(gr); g <= g1; g += bands) {
                if (nhits == hits.size()) hits.resize(2 * hits.size());
                hits[nhits++] = uint32_t(g) << 16 | (t - from);
                ++start[g + 1];
                lo = std::min(lo, g), hi = std::max(hi, g);
            }
        }
        if (hi < lo) return 0;
        for (int g = lo; g <= hi; ++g) start[g + 1] += start[g];
        items.resize(nhits);
        std::memcpy(fill + lo, start + lo, sizeof(uint32_t) * size_t(hi - lo + 1));
        for (uint32_t i = 0; i < nhits; ++i) items[fill[hits[i] >> 16]++] = from + (hits[i] & 0xFFFF);
    } else {
        uint32_t spans = 0;
        for (uint32_t t = from; t != to; ++t) {
            uint32_t gr = m_groups[t % kCmds];
            const int g0 = FirstGroup(gr), g1 = LastGroup(gr);
            lo = std::min(lo, g0), hi = std::max(hi, g1);
            spans += uint32_t(std::max(0, g1 - g0 + 1));
        }
        // One band bins small primitives by 32 rows, a page's height: a small triangle then mostly
        // falls in one bin and is set up once, and a bin's frame and depth rows still stay in the
        // cache. Large ones keep bins of 8 rows, whose rows stay in the nearest cache.
        cs = spans <= 4 * (to - from) ? kCoarse : 0;
        lo >>= cs, hi >>= cs;
        if (hi < lo) return 0;
        std::memset(start + lo, 0, sizeof(uint32_t) * size_t(hi - lo + 2));
        for (uint32_t t = from; t != to; ++t) {
            uint32_t gr = m_groups[t % kCmds];
            for (int g = FirstGroup(gr) >> cs, g1 = LastGroup(gr) >> cs; g <= g1; ++g) ++start[g + 1];
        }
        for (int g = lo; g <= hi; ++g) start[g + 1] += start[g];
        items.resize(start[hi + 1]);
        std::memcpy(fill + lo, start + lo, sizeof(uint32_t) * size_t(hi - lo + 1));
        for (uint32_t t = from; t != to; ++t) {
            uint32_t gr = m_groups[t % kCmds];
            for (int g = FirstGroup(gr) >> cs, g1 = LastGroup(gr) >> cs; g <= g1; ++g) items[fill[g]++] = t;
        }
    }
    const int rows = 8 << cs;
    uint64_t n = 0;
    for (int g = lo; g <= hi; ++g)
        for (uint32_t i = start[g]; i < start[g + 1]; ++i) {
            if (i + 1 < start[g + 1]) {
                // The next small triangle's lines, fetched while this one draws.
                const Cmd& next = m_cmds[items[i + 1] % kCmds];
                if (next.n == 3 && next.kind >= kTriangle && next.kind <= kTriangleFan) {
                    const PackedVertex* pv = next.v;
                    const int x0 = std::min({pv[0].x, pv[1].x, pv[2].x}) >> 4;
                    const int x1 = std::max({pv[0].x, pv[1].x, pv[2].x}) >> 4;
                    const int y0 = std::min({pv[0].y, pv[1].y, pv[2].y}) >> 4;
                    const int y1 = std::max({pv[0].y, pv[1].y, pv[2].y}) >> 4;
                    if (x0 >= 0 && x1 - x0 < 32 && y1 - y0 < 16)
                        Prefetch(m_mem, m_states[next.slot], x0, x1, y0, y1, g * rows, g * rows + rows - 1);
                }
            }
            const Cmd& c = m_cmds[items[i] % kCmds];
            Vertex v[3];
            c.Unpack(v);
            n += Rasterize(m_mem, m_states[c.slot], v, c.n, c.kind, g * rows, g * rows + rows - 1);
        }
    return n;
}

void GsCore::Publish(bool force, bool all) {
    if (m_band.empty() || (m_hold && !force)) return;
    m_unpublished = 0;
    m_head.store(m_next);
    if (m_sleepers.load()) {
        // One worker is woken here, and each worker woken wakes the next (WorkerLoop): the driver
        // makes one wake-up call a batch, not one a worker. A large primitive wakes them all.
        m_signal.fetch_add(1);
        if (all)
            WakeAll(m_signal);
        else
            WakeOne(m_signal);
    }
}

void GsCore::WaitBands(uint32_t seq) {
    if (m_band.empty()) {
        // No bands: the driving thread draws the queue itself.
        if (m_done != m_next) m_pixels += RunBatch(m_done, m_next, 0, 1, m_items, m_hits);
        m_done = m_room = m_next;
        return;
    }
    if (int32_t(seq - m_head.load(std::memory_order_relaxed)) > 0) Publish(true);
    // The least tail seen, every lane at or past it: the room the next waits can skip.
    uint32_t least = m_next;
    for (auto& bp : m_band) {
        Band& b = *bp;
        for (int spin = 0;; ++spin) {
            uint32_t t = b.tail.load(std::memory_order_acquire);
            if (int32_t(t - seq) >= 0) {
                if (int32_t(t - least) < 0) least = t;
                break;
            }
            if (spin < 256) {
                __builtin_ia32_pause();
                continue;
            }
            m_waiters.fetch_add(1);
            t = b.tail.load();
            if (int32_t(t - seq) < 0) Park(b.tail, t);
            m_waiters.fetch_sub(1);
        }
    }
    if (int32_t(least - m_room) > 0) m_room = least;
}

void GsCore::Fence() {
    m_fenceNext = true;
    ++m_fences;
    m_nwrites = m_nreads = 0;
    // What comes before the fence goes to the bands now, while the driver queues what follows.
    Publish();
}

bool GsCore::FencePassed(uint32_t seq) const {
    for (const auto& b : m_band)
        if (int32_t(b->tail.load() - seq) < 0) return false;
    return true;
}

uint32_t GsCore::MemoryNeed(const Range& r, bool write) const {
    // Past the last queued primitive whose state touches r; slots still marked used hold the
    // states of every command since the last drain.
    uint32_t need = m_room;
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (!m_slotUsed[i]) continue;
        const DrawState& s = m_states[i];
        const bool touches = Overlap(r.lo, r.hi, s.fbRange.lo, s.fbRange.hi) ||
                             (s.zte && Overlap(r.lo, r.hi, s.zRange.lo, s.zRange.hi)) ||
                             (write && s.tme && Overlap(r.lo, r.hi, s.texRange.lo, s.texRange.hi));
        if (touches && int32_t(m_slotLast[i] + 1 - need) > 0) need = m_slotLast[i] + 1;
    }
    return need;
}

void GsCore::WaitForMemory(const Range& r, bool write) {
    if (!m_queued) return;
    const uint32_t need = MemoryNeed(r, write);
    if (need != m_room) WaitBands(need);
}

bool GsCore::MemoryQuiet(const Range& r) const {
    if (!m_queued) return true;
    const uint32_t need = MemoryNeed(r, false);
    return need == m_room || (!m_band.empty() && FencePassed(need));
}

void GsCore::Drain() {
    if (!m_queued) return;
    WaitBands(m_next);
    m_fenceNext = false;
    for (auto& b : m_band) {
        m_pixels += b->pixels - b->taken;
        b->taken = b->pixels;
    }
    m_queued = false;
    m_nwrites = m_nreads = 0;
    m_tracked = false;
    // Everything is drawn: no slot waits for the lanes, however long ago it was last used.
    std::memset(m_slotUsed, 0, sizeof m_slotUsed);
}

// Lanes a worker owns, as a shift: more lanes than workers, so that when one worker is held up
// (its core busy, or slow to wake) the others take its lanes a few groups at a time.
constexpr int kLaneShift = 1;

bool GsCore::LaneWaiting() const {
    const uint32_t h = m_head.load();
    for (const auto& b : m_band) {
        // The groups words are read only by a worker holding the lane: a slot may be the driver's
        // to write again as soon as the lane has let it go.
        const uint32_t t = b->tail.load(std::memory_order_relaxed);
        if (int32_t(h - t) > 0 && !b->busy.load(std::memory_order_relaxed) &&
            (b->fence.load(std::memory_order_relaxed) != t || FencePassed(t)))
            return true;
    }
    return false;
}

void GsCore::WorkerLoop(int worker, int workers) {
    MarkHostThread();  // a chip's helper: never console code
    const int lanes = m_bands;
    // Its own lanes (every workers-th from its index) first, then the next worker's, and so on:
    // each worker keeps its rows in its own cache unless another falls behind.
    std::vector<int> order;
    for (int j = 0; j < workers; ++j)
        for (int l = (worker + j) % workers; l < lanes; l += workers) order.push_back(l);
    for (;;) {
        bool drew = false;
        for (int l : order) {
            Band& b = *m_band[size_t(l)];
            if (b.tail.load(std::memory_order_relaxed) == m_head.load(std::memory_order_relaxed) ||
                b.busy.load(std::memory_order_relaxed) || b.busy.exchange(1, std::memory_order_acquire))
                continue;
            // The head read once the lane is held: a worker that held it since the look above may
            // have drawn past a head read before, and the lane must not run beyond the queue.
            const uint32_t h = m_head.load(std::memory_order_acquire);
            const uint32_t t = b.tail.load(std::memory_order_relaxed);
            // At a fence the lane waits for the others; the last to reach it wakes the workers.
            if (t == h || ((m_groups[t % kCmds] & kFenceBit) && !FencePassed(t))) {
                if (t != h) b.fence.store(t, std::memory_order_relaxed);
                b.busy.store(0, std::memory_order_release);
                continue;
            }
            uint32_t end = h - t > kBatch ? t + kBatch : h;
            // A batch stops short of the next fence.
            if (int32_t(m_lastFence.load(std::memory_order_relaxed) - t) > 0)
                for (uint32_t i = t + 1; i != end; ++i)
                    if (m_groups[i % kCmds] & kFenceBit) {
                        end = i;
                        break;
                    }
            // Read while the lane is held: once it is let go the slot may be the driver's again.
            const bool fenceAtEnd = end != h && (m_groups[end % kCmds] & kFenceBit);
            b.pixels += RunBatch(t, end, l, lanes, b.items, b.hits);
            if (l % workers != worker) m_takenOver.fetch_add(1, std::memory_order_relaxed);
            b.tail.store(end);
            b.busy.store(0, std::memory_order_release);
            if (m_waiters.load()) WakeAll(b.tail);
            if (fenceAtEnd && m_sleepers.load() && FencePassed(end)) {
                m_signal.fetch_add(1);
                WakeAll(m_signal);
            }
            drew = true;
        }
        if (drew) continue;
        // Nothing to take: parked at once, so that waiting workers leave the cores to the threads
        // feeding them. A worker holding a lane looks again when it lets go, so no work is left.
        if (m_stop.load()) return;
        uint32_t sig = m_signal.load();
        m_sleepers.fetch_add(1);
        if (!LaneWaiting() && !m_stop.load()) Park(m_signal, sig);
        m_sleepers.fetch_sub(1);
        if (m_sleepers.load() && LaneWaiting()) WakeOne(m_signal);
    }
}

void GsCore::Flush() {
    if (m_unpublished) Publish();
}

void GsCore::StopBands() {
    Drain();
    if (m_band.empty()) return;
    m_stop.store(true);
    m_signal.fetch_add(1);
    WakeAll(m_signal);
    for (auto& w : m_workers) w.join();
    m_workers.clear();
    m_band.clear();
    m_stop.store(false);
}

void GsCore::SetBands(int threads) {
    int n = std::clamp(threads, 1, 16);
    StopBands();
    m_bands = n == 1 ? 1 : n << kLaneShift;
    for (int g = 0; g < kGroups; ++g) m_groupLane[g] = uint8_t(g % m_bands);
    m_done = m_room = m_next;
    m_head.store(m_next);
    m_lastFence.store(m_next);
    m_unpublished = 0;
    if (n == 1) return;
    for (int i = 0; i < m_bands; ++i) {
        auto b = std::make_unique<Band>();
        b->tail.store(m_next);
        m_band.push_back(std::move(b));
    }
    m_workers.resize(size_t(n));
    for (int i = 0; i < n; ++i) m_workers[size_t(i)] = std::thread([this, i, n] { WorkerLoop(i, n); });
}
}  // namespace sdk::gs
