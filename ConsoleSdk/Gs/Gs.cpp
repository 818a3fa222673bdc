#include "ConsoleSdk/Gs/Gs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Dma/DmaInternal.h"
#include "ConsoleSdk/Gs/GsCore.h"
#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/GsInternal.h"
#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Registers.h"

namespace sdk::gs {
namespace {

// The ring holds the GIF's quadwords as the paths passed them, in runs: a header quadword (how
// many follow, and the path) and the run's quadwords after it, never wrapping the ring's end.
// 4 MB: a frame of the demo level and its texture uploads, so that the CPU hands a whole frame
// over while the GS draws instead of waiting on it mid-frame.
constexpr uint32_t kRingSize = 1u << 18;  // quadwords
constexpr uint32_t kRunQuadwords = 512;   // a long transfer reaches the GS thread in pieces

struct Quad {
    uint64_t lo, hi;
};

struct State {
    GsCore core;
    std::mutex coreLock;  // held by whoever drives or reads the core

    // The ring: one producer at a time (the console CPU), one consumer (the GS thread). What one
    // side writes often sits on cache lines the other reads only when it must: sharing one line,
    // each run's head store and each batch's tail store took the line from the other core, a
    // round trip between cores several times a run.
    alignas(64) Quad* ring = new Quad[kRingSize];  // read-mostly
    std::atomic<bool> threaded{false};
    std::atomic<bool> stop{false};
    // The producer's.
    alignas(64) std::atomic<uint64_t> head{0};
    std::atomic<uint64_t> tailSeen{0};  // the tail at the producer's last look: room it can fill
    std::atomic<uint64_t> stallNs{0};   // time the senders waited for the worker (ring full, Sync)
    // The consumer's.
    alignas(64) std::atomic<uint64_t> tail{0};
    std::atomic<bool> working{false};  // the worker took a batch and has not raised its events yet
    std::atomic<uint64_t> busyNs{0};   // the worker's drawing time
    // Changed only when the worker sleeps or a sender waits, and read on every run or batch.
    alignas(64) std::atomic<bool> sleeping{false};
    std::atomic<uint32_t> wake{0};    // bumped to wake the GS thread
    std::atomic<int> tailWaiters{0};  // senders waiting on `tail` (Drain, a full ring)
    alignas(64) std::thread worker;

    Presenter presenter = nullptr;
    void* presenterUser = nullptr;
    std::mutex presenterLock;
    std::atomic<uint64_t> vblanks{0};
    std::thread clock;
    std::atomic<bool> clockRun{false};
    std::mutex clockLock;
    std::condition_variable clockCv;

    std::mutex dumpLock;
    FILE* dump = nullptr;
    std::atomic<bool> dumping{false};  // dump is set: the GIF's packets skip the lock without it

    std::atomic<bool> capture{false};
    std::atomic<bool> queueOn{false};
    std::mutex frameLock;
    std::vector<uint32_t> frame;
    bool frameNew = false;
    // Display register writes counted at the last kept picture; ~0 keeps the next one whatever.
    uint64_t keptWrites = ~0ull;
    // Flips counted at the last queued picture.
    uint64_t queuedFlips = 0;  // the flip whose picture is being queued (under latchLock)
    uint64_t pushedFlips = 0;  // the flip whose picture is in the queue
    // The display registers a blank latched for the queue, not yet merged into a picture. Held
    // only to copy them: the blank's interrupt takes it on the console's CPU.
    std::mutex latchLock;
    std::condition_variable latchCv;
    PrivilegedRegisters latched;
    bool latchPending = false;
    bool merging = false;  // a thread is merging the latched registers into a picture
    // The frame queue: every new picture in order, numbered from 1.
    std::deque<std::vector<uint32_t>> queue;
    uint64_t queued = 0, taken = 0;
    std::condition_variable queueCv;
};

// The frame queue holds at most this many pictures (about 1.1 MB each); the real-time clock
// waits for the host to take one rather than lose it.
constexpr size_t kQueueLimit = 32;

// 59.94 Hz: 1001/60000 of a second a field; unpaced, a field every millisecond.
constexpr int64_t kFieldNanoseconds = 16683333;
constexpr int64_t kUnpacedFieldNanoseconds = 1000000;
// Unpaced, the fields that pass while the program works on one frame: past these, they come at the
// console's rate until it flips or idles. Otherwise a host slowed by load lets the sound (mixed a
// field at a time) and the program's own clock run ever further ahead of its frames, and a
// streamed sound outruns the reads that refill its ring.
constexpr int kUnpacedFieldsPerFrame = 16;
std::atomic<int64_t (*)()> g_timeSource{nullptr};
std::atomic<bool> g_paced{true};
std::atomic<bool> g_lockstepPaced{false};
std::atomic<void (*)()> g_vblankHook{nullptr};
std::atomic<LockstepChipStep> g_lockstepChipStep{nullptr};

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

State& S() {
    // Never destroyed: the GS thread may outlive static teardown. A chip's state is the host's
    // memory, whoever touches the GS first.
    static State* s = [] {
        HostMemoryScope host;
        return new State;
    }();
    return *s;
}

void AfterEvents(uint64_t events) {
    if (!events) return;
    detail::SetCsrBits(events, 0);
    uint64_t imr = Privileged().imr;
    // IMR bit 8 masks SIGNAL, bit 9 FINISH.
    if (((events & 1) && !(imr & (1u << 8))) || ((events & 2) && !(imr & (1u << 9))))
        intc::Raise(intc::kCauseGs);
}

// Out of input, the GS thread waits a little for more before it hands the bands a part batch and
// sleeps: the sender is mostly between two small packets (a kick's), and waking this thread and
// the bands for each costs more than drawing it. True when input came (or the thread is to stop).
constexpr int64_t kLingerNanoseconds = 50000;
bool AwaitInput(State& s, uint64_t t) {
    const int64_t until = SteadyNanoseconds() + kLingerNanoseconds;
    for (int i = 1;; ++i) {
        if (s.head.load(std::memory_order_acquire) != t || s.stop.load(std::memory_order_relaxed))
            return true;
        __builtin_ia32_pause();
        if (i % 64 == 0 && SteadyNanoseconds() >= until) return false;
    }
}

void Worker() {
    MarkHostThread();
    State& s = S();
    for (;;) {
        uint64_t t = s.tail.load(std::memory_order_relaxed);
        uint64_t h = s.head.load(std::memory_order_acquire);
        if (t == h) {
            if (s.stop.load()) return;
            if (AwaitInput(s, t)) continue;
            {
                // Out of input: the bands draw what is queued while this thread sleeps.
                const int64_t t0 = SteadyNanoseconds();
                std::lock_guard lk(s.coreLock);
                s.core.Flush();
                s.busyNs.fetch_add(static_cast<uint64_t>(SteadyNanoseconds() - t0));
            }
            uint32_t w = s.wake.load();
            s.sleeping.store(true);
            if (s.head.load() == t && !s.stop.load()) s.wake.wait(w);
            s.sleeping.store(false);
            continue;
        }
        uint64_t events;
        s.working.store(true);
        const int64_t t0 = SteadyNanoseconds();
        {
            std::lock_guard lk(s.coreLock);
            // Runs are published whole: one that starts before `end` is all there.
            const uint64_t end = std::min(h, t + 4096);
            while (t < end) {
                const Quad& head = s.ring[t & (kRingSize - 1)];
                const uint32_t n = uint32_t(head.lo);
                gif::detail::DecodeToCore(
                    s.core, int(head.hi),
                    reinterpret_cast<const uint8_t*>(&s.ring[(t + 1) & (kRingSize - 1)]), n);
                t += 1 + n;
            }
            events = s.core.TakeEvents();
        }
        s.busyNs.fetch_add(static_cast<uint64_t>(SteadyNanoseconds() - t0));
        // Sequentially consistent: the store must be seen before the waiter count is read. Most
        // batches have no sender waiting, and waking nobody is still a call into the kernel.
        s.tail.store(t);
        if (s.tailWaiters.load()) s.tail.notify_all();
        AfterEvents(events);
        s.working.store(false);
    }
}

void Drain() {
    State& s = S();
    uint64_t target = s.head.load(std::memory_order_acquire);
    if (s.tail.load(std::memory_order_acquire) >= target) return;
    const int64_t t0 = SteadyNanoseconds();
    struct Stall {
        State& s;
        int64_t t0;
        ~Stall() { s.stallNs.fetch_add(static_cast<uint64_t>(SteadyNanoseconds() - t0)); }
    } stall{s, t0};
    for (int spin = 0; s.tail.load(std::memory_order_acquire) < target; ++spin) {
        if (spin < 64) {
            std::this_thread::yield();
        } else {
            s.tailWaiters.fetch_add(1);
            uint64_t t = s.tail.load();
            if (t < target) s.tail.wait(t);
            s.tailWaiters.fetch_sub(1);
        }
    }
}

// Pixel of a display circuit as RGBA8.
uint32_t DisplayPixel(const LocalMemory& m, uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) {
    uint32_t c = m.Read(psm, bp, bw, x, y);
    switch (psm) {
        case PSMCT32:
            return c;
        case PSMCT24:
            return c | 0xFF000000u;
        case PSMCT16:
        case PSMCT16S:
            return ((c & 31) << 3) | (((c >> 5) & 31) << 11) | (((c >> 10) & 31) << 19) |
                   ((c & 0x8000) ? 0x80000000u : 0u);
        default:
            return c;
    }
}

struct Circuit {
    bool on = false;
    uint32_t bp, bw, psm;
    int dbx, dby;
    int dx, dw, magh;  // video clocks
    int dy, dh, magv;  // lines in the units below
    bool fieldLines;   // vertical positions count field lines, each on two picture lines
    bool frameMode;    // both fields read the same buffer lines

    // The buffer pixel shown at picture pixel (x, y), if the circuit covers it. A picture pixel
    // is 4 video clocks wide, the picture starting at clock 640 and frame line 50.
    bool Locate(int x, int y, int* bx, int* by) const {
        int clock = x * 4 + 640 - dx;
        if (clock < 0 || clock >= dw) return false;
        int line = fieldLines ? y / 2 + 25 - dy : y + 50 - dy;
        if (line < 0 || line >= dh) return false;
        *bx = clock / magh + dbx;
        *by = (frameMode ? line / 2 : line) / magv + dby;
        return true;
    }
};

// A read circuit from its registers. Interlaced (SMODE2 INT), vertical positions count frame
// lines: field mode (FFMD 0) reads every other buffer line in each field, so the two fields weave
// the whole buffer; frame mode (FFMD 1) reads the same lines in both fields, each buffer line
// showing on two picture lines. Progressive, they count field lines.
Circuit ReadCircuit(uint64_t dispfb, uint64_t display, uint64_t smode2, bool on) {
    Circuit c;
    c.on = on;
    c.bp = uint32_t(dispfb & 0x1FF) * 32;
    c.bw = uint32_t((dispfb >> 9) & 0x3F);
    c.psm = uint32_t((dispfb >> 15) & 0x1F);
    c.dbx = int((dispfb >> 32) & 0x7FF);
    c.dby = int((dispfb >> 43) & 0x7FF);
    c.dx = int(display & 0xFFF), c.dy = int((display >> 12) & 0x7FF);
    c.magh = int((display >> 23) & 0xF) + 1, c.magv = int((display >> 27) & 3) + 1;
    c.dw = int((display >> 32) & 0xFFF) + 1, c.dh = int((display >> 44) & 0x7FF) + 1;
    const bool interlaced = smode2 & 1;
    c.fieldLines = !interlaced;
    c.frameMode = interlaced && ((smode2 >> 1) & 1);
    return c;
}

}  // namespace

// ---- GIF entry ----------------------------------------------------------------------------------

namespace detail {

bool GsQueueGif(int path, const uint8_t* data, uint32_t quadwords) {
    State& s = S();
    if (!s.threaded.load(std::memory_order_relaxed)) return false;
    for (uint32_t i = 0; i < quadwords;) {
        const uint64_t h = s.head.load(std::memory_order_relaxed);
        const uint64_t straight = kRingSize - ((h + 1) & (kRingSize - 1));  // up to the ring's end
        const uint64_t want = std::min<uint64_t>({straight, kRunQuadwords, quadwords - i});
        // The consumer's tail is read only when the room last seen is short of this run.
        uint64_t t = s.tailSeen.load(std::memory_order_relaxed);
        if (kRingSize - (h - t) < want + 1) {
            t = s.tail.load(std::memory_order_acquire);
            // Room for the header and one quadword at least.
            if (kRingSize - (h - t) < 2) {
                const int64_t t0 = SteadyNanoseconds();
                for (;;) {
                    s.tailWaiters.fetch_add(1);
                    t = s.tail.load();
                    if (kRingSize - (h - t) >= 2) {
                        s.tailWaiters.fetch_sub(1);
                        break;
                    }
                    s.tail.wait(t);
                    s.tailWaiters.fetch_sub(1);
                }
                s.stallNs.fetch_add(static_cast<uint64_t>(SteadyNanoseconds() - t0));
            }
            s.tailSeen.store(t, std::memory_order_relaxed);
        }
        const uint32_t n = uint32_t(std::min<uint64_t>(kRingSize - (h - t) - 1, want));
        s.ring[h & (kRingSize - 1)] = Quad{n, uint64_t(path)};
        std::memcpy(&s.ring[(h + 1) & (kRingSize - 1)], data + size_t(16) * i, size_t(16) * n);
        // Sequentially consistent, so that this store and the exchange of `sleeping` below cannot
        // pass each other: else the GS thread can see the old head after saying it sleeps while
        // this side sees it awake, and neither wakes the other. The exchange wakes it once: the
        // runs sent while it is still waking up make no more calls into the kernel.
        s.head.store(h + 1 + n);
        if (s.sleeping.load() && s.sleeping.exchange(false)) {
            s.wake.fetch_add(1);
            s.wake.notify_one();
        }
        i += n;
    }
    return true;
}

void GsWriteMany(const uint8_t* regs, const uint64_t* values, uint32_t count) {
    State& s = S();
    // One lock for the run; it is let go only to raise what SIGNAL or FINISH asked for.
    for (uint32_t i = 0; i < count;) {
        uint64_t events = 0;
        {
            std::lock_guard lk(s.coreLock);
            for (; i < count && !events; ++i) {
                s.core.Write(regs[i], values[i]);
                if (s.core.HasEvents()) events = s.core.TakeEvents();
            }
        }
        AfterEvents(events);
    }
}

void GsWriteImage(const uint8_t* words, uint32_t count) {
    State& s = S();
    std::lock_guard lk(s.coreLock);
    s.core.WriteImageWords(words, count);
}

void DumpGif(int path, const uint8_t* data, uint32_t quadwords) {
    State& s = S();
    if (!s.dumping.load(std::memory_order_acquire)) return;
    std::lock_guard lk(s.dumpLock);
    if (!s.dump) return;
    uint8_t head[6] = {'G',
                       uint8_t(path),
                       uint8_t(quadwords),
                       uint8_t(quadwords >> 8),
                       uint8_t(quadwords >> 16),
                       uint8_t(quadwords >> 24)};
    std::fwrite(head, 1, 6, s.dump);
    std::fwrite(data, 16, quadwords, s.dump);
}

void DumpPrivileged(uint32_t address, uint64_t value) {
    State& s = S();
    if (!s.dumping.load(std::memory_order_acquire)) return;
    std::lock_guard lk(s.dumpLock);
    if (!s.dump) return;
    uint8_t rec[13] = {'P'};
    for (int i = 0; i < 4; ++i) rec[1 + i] = uint8_t(address >> (8 * i));
    for (int i = 0; i < 8; ++i) rec[5 + i] = uint8_t(value >> (8 * i));
    std::fwrite(rec, 1, 13, s.dump);
}

}  // namespace detail

// ---- Read-back through VIF1's FIFO --------------------------------------------------------------

uint32_t ReadTransfer(uint8_t* out, uint32_t quadwords) {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    return s.core.ReadTransfer(out, quadwords);
}

namespace {
struct Vif1Readback : dma::Peripheral {
    uint32_t Receive(const uint8_t*, uint32_t quadwords) override { return quadwords; }
    uint32_t Send(uint8_t* out, uint32_t quadwords) override {
        if (!(Privileged().busdir & 1)) return 0;
        return ReadTransfer(out, quadwords);
    }
};
}  // namespace

dma::Peripheral* detail::Vif1ReadbackPeripheral() {
    static Vif1Readback d;
    return &d;
}

// ---- Accessors ----------------------------------------------------------------------------------

void ReadPixels(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h, void* out) {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    int bpp = BitsPerPixel(psm);
    uint8_t* o = static_cast<uint8_t*>(out);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint32_t v = s.core.ReadMemory().Read(psm, bp, bw, x + i, y + j);
            size_t k = size_t(j) * size_t(w) + size_t(i);
            if (bpp >= 24)
                std::memcpy(o + 4 * k, &v, 4);
            else if (bpp == 16) {
                uint16_t h16 = uint16_t(v);
                std::memcpy(o + 2 * k, &h16, 2);
            } else
                o[k] = uint8_t(v);
        }
}

void WritePixels(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h, const void* in) {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    int bpp = BitsPerPixel(psm);
    const uint8_t* p = static_cast<const uint8_t*>(in);
    LocalMemory& m = s.core.Memory();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            size_t k = size_t(j) * size_t(w) + size_t(i);
            uint32_t v = 0;
            if (bpp >= 24)
                std::memcpy(&v, p + 4 * k, 4);
            else if (bpp == 16) {
                uint16_t h16;
                std::memcpy(&h16, p + 2 * k, 2);
                v = h16;
            } else
                v = p[k];
            m.Write(psm, bp, bw, x + i, y + j, v);
        }
}

uint32_t ReadPixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y) {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    return s.core.ReadMemory().Read(psm, bp, bw, x, y);
}

const uint8_t* LocalMemoryBytes() {
    Sync();
    return S().core.ReadMemory().Bytes();
}

uint64_t RegisterValue(uint8_t reg) {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    return s.core.Reg(reg);
}

uint64_t PixelsDrawn() {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    return s.core.PixelsDrawn();
}

// ---- Threading ----------------------------------------------------------------------------------

void SetThreaded(bool threaded) {
    State& s = S();
    if (threaded == s.threaded.load()) return;
    if (threaded) {
        s.stop.store(false);
        s.worker = std::thread(Worker);
        s.threaded.store(true);
    } else {
        Drain();
        s.threaded.store(false);
        s.stop.store(true);
        s.wake.fetch_add(1);
        s.wake.notify_all();
        s.worker.join();
    }
}

void Sync() {
    if (S().threaded.load()) Drain();
}

void SetRasterThreads(int threads) {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    s.core.SetBands(threads);
}

// ---- Display ------------------------------------------------------------------------------------

namespace {

// The merged picture of what local memory holds now.
// Rows `first` to `last` of the merged picture, every `step`th (the rows one after the other).
std::vector<uint32_t> MergeDisplay(const PrivilegedRegisters& r, int first = 0, int last = kDisplayHeight - 1,
                                   int step = 1) {
    State& s = S();
    uint32_t bg = uint32_t(r.bgcolor & 0xFFFFFF) | 0xFF000000u;
    const int rows = (last - first) / step + 1;
    std::vector<uint32_t> out(size_t(kDisplayWidth) * size_t(rows), bg);
    Circuit c1 = ReadCircuit(r.dispfb1, r.display1, r.smode2, r.pmode & 1);
    Circuit c2 = ReadCircuit(r.dispfb2, r.display2, r.smode2, (r.pmode >> 1) & 1);
    bool mmod = (r.pmode >> 5) & 1, slbg = (r.pmode >> 7) & 1;
    uint32_t alp = uint32_t((r.pmode >> 8) & 0xFF);
    std::lock_guard lk(s.coreLock);
    const LocalMemory& m = s.core.ReadMemory();
    auto fetch = [&](const Circuit& c, int x, int y, uint32_t* px) {
        if (!c.on) return false;
        int bx, by;
        if (!c.Locate(x, y, &bx, &by)) return false;
        *px = DisplayPixel(m, c.psm, c.bp, c.bw, bx, by);
        return true;
    };
    for (int row = 0; row < rows; ++row)
        for (int x = 0, y = first + row * step; x < kDisplayWidth; ++x) {
            uint32_t p1 = 0, p2 = 0;
            bool h1 = fetch(c1, x, y, &p1);
            bool h2 = !slbg && fetch(c2, x, y, &p2);
            uint32_t back = h2 ? p2 : bg;
            uint32_t result = back;
            if (h1) {
                uint32_t a = mmod ? alp : std::min(255u, (p1 >> 24) * 2);
                result = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    uint32_t f = (p1 >> sh) & 255, b = (back >> sh) & 255;
                    result |= ((f * a + b * (255 - a) + 127) / 255) << sh;
                }
            }
            out[size_t(row) * kDisplayWidth + size_t(x)] = (result & 0xFFFFFF) | 0xFF000000u;
        }
    return out;
}

}  // namespace

std::vector<uint32_t> ReadDisplay(int* width, int* height) {
    if (width) *width = kDisplayWidth;
    if (height) *height = kDisplayHeight;
    Sync();
    return MergeDisplay(Privileged());
}

std::vector<uint32_t> ReadDisplayRows(int step) {
    Sync();
    if (step < 1) step = 1;
    return MergeDisplay(Privileged(), 0, (kDisplayHeight - 1) / step * step, step);
}

uint64_t HashPicture(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

void SetPresenter(Presenter presenter, void* user) {
    State& s = S();
    std::lock_guard lk(s.presenterLock);
    s.presenter = presenter;
    s.presenterUser = user;
}

namespace {

// Latches the display registers for the frame queue when the display flipped since the last
// picture. The clock raises it as an interrupt, so it runs on the console's CPU between two of the
// program's runs: never halfway through a flip's register writes (a flip writes both circuits'
// buffer registers, and a picture taken between the two would be a frame that never was), and in
// order with the blank's own interrupts, so a flip the program makes in answer to one blank is
// latched by the next blank before the program can flip again. It only copies registers; the
// picture is merged outside the CPU (MergeLatched).
void LatchDisplay(void*) {
    State& s = S();
    if (!s.queueOn.load()) return;
    const PrivilegedRegisters regs = Privileged();
    std::lock_guard lk(s.latchLock);
    if (regs.flips == s.queuedFlips) return;
    s.queuedFlips = regs.flips;
    s.latched = regs;
    s.latchPending = true;
}

// Merges latched registers into the queue's next picture. The next blank on the clock's thread
// does it, or the program's next display write, whichever comes first; the other waits for it.
void MergeLatched() {
    State& s = S();
    std::unique_lock lk(s.latchLock);
    while (s.merging) s.latchCv.wait(lk);
    if (!s.latchPending) return;
    const PrivilegedRegisters regs = s.latched;
    s.latchPending = false;
    s.merging = true;
    lk.unlock();
    {
        HostMemoryScope host;  // the queue is the host's: a picture is no console memory
        std::vector<uint32_t> pic = MergeDisplay(regs);
        std::lock_guard fl(s.frameLock);
        if (s.queueOn.load()) {
            s.queue.push_back(std::move(pic));
            s.pushedFlips = regs.flips;
            ++s.queued;
            s.queueCv.notify_all();
        }
    }
    lk.lock();
    s.merging = false;
    s.latchCv.notify_all();
}

// One vertical blank. On the clock's thread the frame queue's registers are latched on the
// console's CPU (see LatchDisplay); a caller that steps the blank itself is that CPU's program,
// between two of its own runs, and takes the picture at once.
void Blank(bool fromClock) {
    State& s = S();
    uint64_t field = s.vblanks.fetch_add(1) + 1;
    detail::SetCsrBits(hw::kCsrVsync | ((field & 1) ? hw::kCsrField : 0), (field & 1) ? 0 : hw::kCsrField);
    {
        std::lock_guard lk(s.dumpLock);
        if (s.dump) std::fputc('V', s.dump);
    }
    Presenter p;
    void* user;
    {
        std::lock_guard lk(s.presenterLock);
        p = s.presenter;
        user = s.presenterUser;
    }
    // The window's picture of the field that ends here, taken before the blank's interrupt lets
    // the program flip. The vertical blank does not wait for the GS: a flip waited for the frame it
    // shows (see BeforeDisplayWrite), and what is drawn after it goes to the other buffer. The
    // host keeps a picture only when the display changed since the last one.
    const PrivilegedRegisters regs = Privileged();
    bool capture = s.capture.load();
    if (capture) {
        const uint64_t writes = uint64_t(regs.displayWrites) + regs.pmodeWrites + regs.bgcolorWrites;
        std::lock_guard lk(s.frameLock);
        capture = writes != s.keptWrites;
        if (capture) s.keptWrites = writes;
    }
    if (p || capture) {
        std::vector<uint32_t> pic = MergeDisplay(regs);
        if (p) p(pic.data(), kDisplayWidth, kDisplayHeight, field, user);
        if (capture) {
            std::lock_guard lk(s.frameLock);
            s.frame.swap(pic);
            s.frameNew = true;
        }
    }
    if (s.queueOn.load()) {
        MergeLatched();  // the last blank's
        if (fromClock) {
            {
                // The real-time clock waits for the host to take a picture rather than lose one.
                std::unique_lock lk(s.frameLock);
                while (s.queue.size() >= kQueueLimit && s.clockRun.load() && s.queueOn.load())
                    s.queueCv.wait_for(lk, std::chrono::milliseconds(5));
            }
            RaiseInterrupt(&LatchDisplay, nullptr);
        } else {
            LatchDisplay(nullptr);
            MergeLatched();
        }
    }
    if (!(regs.imr & (1u << 11))) intc::Raise(intc::kCauseGs);
    intc::Raise(intc::kCauseVblankStart);
    intc::Raise(intc::kCauseVblankEnd);
    if (auto* hook = g_vblankHook.load()) hook();
}

}  // namespace

void StepVblank() { Blank(false); }

namespace detail {

void BeforeDisplayWrite() {
    Sync();
    // A blank latched the display the program is about to change: its picture is made first,
    // before anything is drawn into the buffer it shows.
    MergeLatched();
}

}  // namespace detail

void SetVblankHook(void (*hook)()) { g_vblankHook.store(hook); }

void EnableFrameCapture(bool on) {
    State& s = S();
    std::lock_guard lk(s.frameLock);
    if (on && !s.capture.load()) s.keptWrites = ~0ull;
    s.capture.store(on);
}

void EnableFrameQueue(bool on) {
    State& s = S();
    const uint64_t flips = Privileged().flips;
    HostMemoryScope host;                       // the queue's records are the host's
    std::deque<std::vector<uint32_t>> dropped;  // freed outside the locks
    {
        std::lock_guard lk(s.frameLock);
        std::lock_guard ll(s.latchLock);
        // Only flips from now on make frames.
        if (on && !s.queueOn.load()) {
            s.queuedFlips = s.pushedFlips = flips;
            s.latchPending = false;
        }
        if (!on) {
            dropped.swap(s.queue);
            s.latchPending = false;
        }
        s.queueOn.store(on);
        s.queueCv.notify_all();
    }
}

bool TakeQueuedFrame(std::vector<uint32_t>& pixels, uint64_t* number) {
    State& s = S();
    std::vector<uint32_t> old;  // the caller's buffer, freed outside the lock
    old.swap(pixels);
    std::lock_guard lk(s.frameLock);
    if (s.queue.empty()) {
        pixels.swap(old);
        return false;
    }
    pixels = std::move(s.queue.front());
    s.queue.pop_front();
    ++s.taken;
    if (number) *number = s.taken;
    s.queueCv.notify_all();
    return true;
}

void WaitForLastFlip() {
    State& s = S();
    // A console thread holds the CPU the picture is taken on: it lets the blank's interrupt run.
    const bool console = IsConsoleContext() && !InInterruptContext();
    // Bounded only against a clock that stopped without saying so: a loaded machine can keep the
    // blank's thread off the processor for far longer than a field, and the last frame must come.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        MergeLatched();  // the picture need not wait for another blank
        {
            std::unique_lock lk(s.frameLock);
            if (!s.queueOn.load() || !s.clockRun.load() || Privileged().flips == s.pushedFlips ||
                std::chrono::steady_clock::now() >= until)
                return;
            if (!console) {
                s.queueCv.wait_for(lk, std::chrono::milliseconds(5));
                continue;
            }
        }
        KernelYield();
    }
}

uint64_t FramesQueued() {
    State& s = S();
    std::lock_guard lk(s.frameLock);
    return s.queued;
}

bool TakeFrame(std::vector<uint32_t>& pixels, int* width, int* height) {
    State& s = S();
    std::lock_guard lk(s.frameLock);
    if (!s.frameNew) return false;
    HostMemoryScope host;  // the copy is the host's picture
    pixels = s.frame;
    s.frameNew = false;
    if (width) *width = kDisplayWidth;
    if (height) *height = kDisplayHeight;
    return true;
}

uint64_t VblankCount() { return S().vblanks.load(); }

ThreadTimes Times() {
    State& s = S();
    return ThreadTimes{s.busyNs.load(), s.stallNs.load()};
}

uint64_t CpuWaitNs() { return Lockstep() ? 0 : S().stallNs.load(); }

void SetVblankTimeSource(int64_t (*now)()) { g_timeSource.store(now); }

void SetVblankPaced(bool paced) { g_paced.store(paced); }

void SetLockstepPaced(bool paced) { g_lockstepPaced.store(paced); }

void SetLockstepChipStep(LockstepChipStep step) { g_lockstepChipStep.store(step); }

bool Idle() {
    State& s = S();
    // The tail first: a batch's events are raised before the worker stops working.
    return s.tail.load() == s.head.load() && !s.working.load();
}

namespace {

// Fields at 59.94 Hz on the emulated clock, counted exactly: field n ends at n * 1001 / 60000 s.
int64_t LockstepFieldEnd(uint64_t field) { return static_cast<int64_t>(field * 1001000000000ull / 60000ull); }

void LockstepClock() {
    MarkHostThread();
    State& s = S();
    uint64_t field = 0;
    const int64_t origin = LockstepNanoseconds();
    bool ended = false;
    // The ring's tail at the CPU's last look. A CPU that idles in a wait on the GS must look again
    // before any chip step or time passes, whether or not the GS finished before this thread saw
    // it idle: else a delivery falls inside that wait or after it as the host's threads happen to run.
    uint64_t seenTail = s.tail.load();
    // Paced: the host's time at which field 0 began. Moved on when the host falls behind by more
    // than a few fields, so that a slow stretch is not followed by a burst.
    const bool paced = g_lockstepPaced.load();
    int64_t hostOrigin = SteadyNanoseconds();
    uint64_t hostField = 0;
    while (s.clockRun.load()) {
        uint64_t epoch = 0;
        if (!WaitLockstepIdle(5, &epoch)) {
            // No time passes once the program has ended; its last flip is shown as the next
            // blank would show it, without the blank.
            if (!ended && WaitConsoleMain(0, nullptr)) {
                ended = true;
                LatchDisplay(nullptr);
                MergeLatched();
            }
            continue;
        }
        if (!Idle()) {
            Drain();
            seenTail = s.tail.load();
            NudgeCpu(epoch);  // a busy wait may poll what the GS finished
            continue;
        }
        if (const uint64_t tail = s.tail.load(); tail != seenTail) {
            seenTail = tail;
            NudgeCpu(epoch);  // it finished before this thread looked: the CPU looks all the same
            continue;
        }
        if (LockstepChipStep step = g_lockstepChipStep.load(); step && step()) {
            NudgeCpu(epoch);  // a busy wait may poll what the chip wrote
            continue;
        }
        const int64_t fieldEnd = origin + LockstepFieldEnd(field + 1);
        const int64_t next = std::min(fieldEnd, NextLockstepAlarm());
        if (paced && next == fieldEnd) {
            constexpr int64_t kMostBehind = 4 * kFieldNanoseconds;
            const int64_t due = hostOrigin + LockstepFieldEnd(field + 1 - hostField);
            const int64_t now = SteadyNanoseconds();
            if (due > now) {
                std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
            } else if (now - due > kMostBehind) {
                hostOrigin = now;
                hostField = field + 1;
            }
        }
        {
            // The blank's interrupts, the sound's report and the alarms reach the CPU together.
            RaiseBatch batch;
            AdvanceLockstep(next);
            if (next == fieldEnd) {
                ++field;
                Blank(true);
            }
        }
        NudgeCpu(epoch);  // a busy wait may poll the time
    }
}

}  // namespace

void StartVblankClock() {
    State& s = S();
    if (s.clockRun.exchange(true)) return;
    if (Lockstep()) {
        s.clock = std::thread(LockstepClock);
        return;
    }
    // Fields count from now, not from when the thread gets to run.
    int64_t (*source)() = g_timeSource.load();
    const int64_t start = source ? source() : SteadyNanoseconds();
    const bool paced = g_paced.load();
    const int64_t period = paced ? kFieldNanoseconds : kUnpacedFieldNanoseconds;
    s.clock = std::thread([source, start, period, paced] {
        MarkHostThread();
        State& st = S();
        auto now = [source] { return source ? source() : SteadyNanoseconds(); };
        int64_t next = start + period;
        int64_t lastBlank = start;
        uint64_t flips = Privileged().flips;
        int sinceFlip = 0;
        std::unique_lock lk(st.clockLock);
        while (st.clockRun.load()) {
            int64_t t = now();
            if (!paced && t >= next) {
                if (const uint64_t f = Privileged().flips; f != flips) {
                    flips = f;
                    sinceFlip = 0;
                }
                if (sinceFlip >= kUnpacedFieldsPerFrame && t < lastBlank + kFieldNanoseconds && CpuBusy())
                    next = lastBlank + kFieldNanoseconds;
            }
            if (t < next) {
                // An injected clock is polled; the real one is slept on until the deadline.
                auto wait = source ? std::chrono::nanoseconds(200000) : std::chrono::nanoseconds(next - t);
                st.clockCv.wait_for(lk, wait, [&] { return !st.clockRun.load(); });
                continue;
            }
            lk.unlock();
            Blank(true);
            lk.lock();
            lastBlank = t;
            ++sinceFlip;
            next += period;
            // A stall: do not catch up in a burst.
            if (t > next + 4 * period) next = t + period;
        }
    });
}

void StopVblankClock() {
    State& s = S();
    {
        std::lock_guard lk(s.clockLock);
        if (!s.clockRun.exchange(false)) return;
    }
    s.clockCv.notify_all();
    {
        std::lock_guard lk(s.frameLock);
        s.queueCv.notify_all();
    }
    s.clock.join();
}

// ---- Recording ----------------------------------------------------------------------------------

bool StartDump(const std::string& path) {
    StopDump();
    Sync();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    State& s = S();
    std::fwrite("GSDUMP01", 1, 8, f);
    {
        std::lock_guard lk(s.coreLock);
        std::fwrite(s.core.ReadMemory().Bytes(), 1, LocalMemory::kSize, f);
        for (int i = 0; i < 256; ++i) {
            uint64_t v = s.core.Reg(uint8_t(i));
            std::fwrite(&v, 8, 1, f);
        }
    }
    PrivilegedRegisters r = Privileged();
    const uint64_t pv[] = {r.pmode, r.smode2, r.dispfb1, r.display1, r.dispfb2, r.display2, r.bgcolor};
    std::fwrite(pv, 8, 7, f);
    std::lock_guard lk(s.dumpLock);
    s.dump = f;
    s.dumping.store(true, std::memory_order_release);
    return true;
}

bool StopDump() {
    State& s = S();
    std::lock_guard lk(s.dumpLock);
    if (!s.dump) return true;
    bool ok = std::ferror(s.dump) == 0;
    ok = std::fclose(s.dump) == 0 && ok;
    s.dump = nullptr;
    s.dumping.store(false, std::memory_order_release);
    return ok;
}

void RestoreState(const uint8_t* memory, const uint64_t (&regs)[256]) {
    Sync();
    State& s = S();
    std::lock_guard lk(s.coreLock);
    std::memcpy(s.core.Memory().Bytes(), memory, LocalMemory::kSize);
    s.core.RestoreRegisters(regs);
}

void Reset() {
    Sync();
    SetPrimitiveRecorder(nullptr, nullptr);
    State& s = S();
    {
        std::lock_guard lk(s.coreLock);
        s.core.Reset();
    }
    ResetPrivileged();
    gif::Reset();
    std::lock_guard lk(s.frameLock);
    s.frameNew = false;
    s.keptWrites = ~0ull;
    s.queuedFlips = s.pushedFlips = 0;
    s.queue.clear();
    s.queued = s.taken = 0;
}

}  // namespace sdk::gs
