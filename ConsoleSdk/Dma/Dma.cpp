#include "ConsoleSdk/Dma/Dma.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "ConsoleSdk/Dma/DmaInternal.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"

using namespace sdk::hw;

struct sceDmaChan {
    int channel;
};

namespace sdk::dma {
namespace {

struct Channel {
    uint32_t chcr = 0, madr = 0, qwc = 0, tadr = 0, asr[2] = {0, 0};
    bool endAfterData = false;  // the tag now being moved ends the chain
    bool held = false;
    int stepBudget = 0;
    bool failNext = false;
    bool walking = false;
    bool again = false;
    Peripheral* device = nullptr;
    ChannelStats stats;
};

struct Controller {
    std::mutex m;  // guards the registers; never held across a device call or a kernel call
    // Bumped under m by everything that changes what a walk checks between a tag and its data
    // (registers, holds, test hooks, devices, resumes); read without it by the device (Unchanged).
    std::atomic<uint64_t> changes{0};
    void Changed() { changes.store(changes.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    Channel ch[kChannelCount];
    uint32_t dctrl = 0, dstat = 0, dpcr = 0, dsqwc = 0, drbsr = 0, drbor = 0, dstadr = 0;
    uint32_t enable = 0;  // D_ENABLER/W: bit 16 suspends
    sceDmaChan handles[kChannelCount];
    Controller() {
        for (int i = 0; i < kChannelCount; ++i) handles[i].channel = i;
        ch[kChannelGif].device = gif::detail::Path3Peripheral();
        ch[kChannelVif1].device = vu1::detail::Vif1Peripheral();
        ch[kChannelFromIpu].device = ipu::detail::FromIpuPeripheral();
        ch[kChannelToIpu].device = ipu::detail::ToIpuPeripheral();
    }
};

Controller& C() {
    static Controller c;
    return c;
}

// Resolves a console address for `bytes` bytes; null unless the whole range lies in main memory
// (any mirror) or in the scratchpad. `spr` selects the scratchpad (tag SPR bit, MADR/TADR bit 31).
const uint8_t* Resolve(uint32_t address, bool spr, uint32_t bytes) {
    if (spr || (address & 0x80000000u)) {
        uint32_t offset = address & 0x3FFFu;
        if ((address & 0x7FFFFFFFu) >= kScratchpadBase) offset = address - kScratchpadBase;
        if (offset + uint64_t(bytes) > kScratchpadSize) return nullptr;
        return Scratchpad() + offset;
    }
    if (address >= kScratchpadBase && address < kScratchpadBase + kScratchpadSize) {
        if (address - kScratchpadBase + uint64_t(bytes) > kScratchpadSize) return nullptr;
        return reinterpret_cast<const uint8_t*>(uintptr_t(address));
    }
    uint32_t cached = address & ~uint32_t(kUncachedAccelBits);
    uint32_t offset;
    if (cached < kMainMemorySize)
        offset = cached;
    else if (cached >= kMainMemoryBase && cached < kMainMemoryBase + kMainMemorySize)
        offset = cached - uint32_t(kMainMemoryBase);
    else
        return nullptr;
    if (offset + uint64_t(bytes) > kMainMemorySize) return nullptr;
    return MainMemory() + offset;
}

int ChannelOf(uint32_t address) {
    for (int i = 0; i < kChannelCount; ++i)
        if (address >= kDmaChannelBase[i] && address < kDmaChannelBase[i] + 0x100) return i;
    return -1;
}

bool Running(const Channel& c) { return (c.chcr & kChcrStr) != 0; }

// Ends a channel's transfer: STR off, its D_STAT bit set; true when its interrupt is unmasked.
bool Finish(Controller& k, int n) {
    Channel& c = k.ch[n];
    c.chcr &= ~kChcrStr;
    c.endAfterData = false;
    k.dstat |= 1u << n;
    return (k.dstat & (1u << (16 + n))) != 0;
}

void Fail(Controller& k, int n, const char* why) {
    Channel& c = k.ch[n];
    c.chcr &= ~kChcrStr;
    c.endAfterData = false;
    c.qwc = 0;
    k.dstat |= kDStatBusError;
    ++c.stats.errors;
    c.stats.lastError = why;
}

// Runs channel n until it ends, stalls, is held or suspended. Called without the lock.
void Walk(int n) {
    Controller& k = C();
    std::unique_lock lk(k.m);
    Channel& c = k.ch[n];
    if (c.walking) {
        c.again = true;
        k.Changed();
        return;
    }
    c.walking = true;
    bool raise = false;
    for (;;) {
        c.again = false;
        if (!Running(c) || (k.enable & kDmaSuspend)) break;
        if (c.failNext) {
            c.failNext = false;
            Fail(k, n, "chain failed by test hook");
            break;
        }
        // The image decoder's channels have one direction each, whatever CHCR's DIR says.
        bool toMemory = n == kChannelFromIpu || (n != kChannelToIpu && (c.chcr & kChcrDirFromMemory) == 0);
        bool chain = ((c.chcr >> kChcrModeShift) & 3) == 1;
        if (c.qwc > 0) {
            uint32_t want = c.qwc;
            const uint8_t* p = Resolve(c.madr, false, want * 16);
            if (!p) {
                Fail(k, n, "transfer address outside console memory");
                break;
            }
            Peripheral* dev = c.device;
            lk.unlock();
            uint32_t moved;
            if (!dev)
                moved = want;
            else if (toMemory)
                moved = dev->Send(const_cast<uint8_t*>(p), want);
            else
                moved = dev->Receive(p, want);
            lk.lock();
            if (moved > want) moved = want;
            c.madr += moved * 16;
            c.qwc -= moved;
            c.stats.quadwords += moved;
            if (moved < want) {
                if (c.again) continue;  // the device resumed us while we were in it
                break;                  // stalled: the device calls Resume
            }
            continue;
        }
        if (!chain || c.endAfterData) {
            raise = Finish(k, n) || raise;
            break;
        }
        if (c.held) {
            if (c.stepBudget <= 0) break;
            --c.stepBudget;
        }
        // Read the next tag.
        const uint8_t* t = Resolve(c.tadr, false, 16);
        if (!t || (c.tadr & 15)) {
            Fail(k, n, "tag address outside console memory");
            break;
        }
        uint64_t lo, hi;
        std::memcpy(&lo, t, 8);
        std::memcpy(&hi, t + 8, 8);
        ++c.stats.tags;
        uint32_t tqwc = uint32_t(lo & 0xFFFF);
        uint32_t id = uint32_t(lo >> 28) & 7;
        bool irq = (lo >> 31) & 1;
        uint32_t addr = uint32_t(lo >> 32) & 0x7FFFFFF0u;
        bool spr = (lo >> 63) & 1;
        if (spr) addr = uint32_t(kScratchpadBase) + (addr & 0x3FF0u);
        c.chcr = (c.chcr & 0xFFFF) | (uint32_t(lo & 0xFFFF0000u));
        uint32_t asp = (c.chcr >> kChcrAspShift) & 3;
        uint32_t next = c.tadr + 16;
        switch (id) {
            case 0:  // refe
                c.madr = addr;
                c.tadr = next;
                c.endAfterData = true;
                break;
            case 1:  // cnt
                c.madr = next;
                c.tadr = next + tqwc * 16;
                break;
            case 2:  // next
                c.madr = next;
                c.tadr = addr;
                break;
            case 3:  // ref
            case 4:  // refs
                c.madr = addr;
                c.tadr = next;
                break;
            case 5:  // call
                if (asp >= 2) {
                    Fail(k, n, "call tag with a full call stack");
                    goto done;
                }
                c.madr = next;
                c.asr[asp] = next + tqwc * 16;
                c.chcr = (c.chcr & ~(3u << kChcrAspShift)) | ((asp + 1) << kChcrAspShift);
                c.tadr = addr;
                break;
            case 6:  // ret
                c.madr = next;
                if (asp > 0) {
                    c.tadr = c.asr[asp - 1];
                    c.chcr = (c.chcr & ~(3u << kChcrAspShift)) | ((asp - 1) << kChcrAspShift);
                } else {
                    c.endAfterData = true;
                }
                break;
            case 7:  // end: TADR stays on the end tag
                c.madr = next;
                c.endAfterData = true;
                break;
        }
        if (irq && (c.chcr & kChcrTie)) c.endAfterData = true;
        c.qwc = tqwc;
        if (tqwc && !Resolve(c.madr, false, tqwc * 16)) {
            Fail(k, n, "tag data outside console memory");
            break;
        }
        if ((c.chcr & kChcrTte) && c.device) {
            Peripheral* dev = c.device;
            if (tqwc == 0 || toMemory) {
                lk.unlock();
                dev->ReceiveTagOf(id, hi);
                lk.lock();
                continue;
            }
            // The tag and its data in one device call, unless something touches the controller
            // in between: then the data waits for the checks at the top of the loop, as before.
            const uint8_t* p = Resolve(c.madr, false, tqwc * 16);
            const Unchanged unchanged(k.changes, k.changes.load(std::memory_order_relaxed));
            lk.unlock();
            uint32_t moved = dev->ReceiveTagAndData(id, hi, p, tqwc, unchanged);
            lk.lock();
            if (moved == Peripheral::kTagOnly) continue;
            if (moved > tqwc) moved = tqwc;
            c.madr += moved * 16;
            c.qwc -= moved;
            c.stats.quadwords += moved;
            if (moved < tqwc && !c.again) break;  // stalled: the device calls Resume
        }
    }
done:
    c.walking = false;
    lk.unlock();
    if (raise) intc::RaiseDmac(n);
}

void WalkAllRunning() {
    for (int i = 0; i < kChannelCount; ++i) {
        bool run;
        {
            std::lock_guard g(C().m);
            run = Running(C().ch[i]);
        }
        if (run) Walk(i);
    }
}

}  // namespace

void Attach(int channel, Peripheral* device) {
    if (channel < 0 || channel >= kChannelCount) return;
    if (!device && channel == kChannelGif) device = gif::detail::Path3Peripheral();
    if (!device && channel == kChannelVif1) device = vu1::detail::Vif1Peripheral();
    if (!device && channel == kChannelFromIpu) device = ipu::detail::FromIpuPeripheral();
    if (!device && channel == kChannelToIpu) device = ipu::detail::ToIpuPeripheral();
    std::lock_guard g(C().m);
    C().ch[channel].device = device;
    C().Changed();
}

void Resume(int channel) {
    if (channel < 0 || channel >= kChannelCount) return;
    Walk(channel);
}

void Hold(int channel, bool hold) {
    if (channel < 0 || channel >= kChannelCount) return;
    {
        std::lock_guard g(C().m);
        C().ch[channel].held = hold;
        C().ch[channel].stepBudget = 0;
        C().Changed();
    }
    if (!hold) Walk(channel);
}

void StepTags(int channel, int tags) {
    if (channel < 0 || channel >= kChannelCount) return;
    {
        std::lock_guard g(C().m);
        C().ch[channel].stepBudget = tags;
        C().Changed();
    }
    Walk(channel);
    std::lock_guard g(C().m);
    C().ch[channel].stepBudget = 0;
    C().Changed();
}

void Release(int channel) { Hold(channel, false); }

void FailNextChain(int channel) {
    if (channel < 0 || channel >= kChannelCount) return;
    std::lock_guard g(C().m);
    C().ch[channel].failNext = true;
    C().Changed();
}

ChannelStats Stats(int channel) {
    if (channel < 0 || channel >= kChannelCount) return {};
    std::lock_guard g(C().m);
    return C().ch[channel].stats;
}

void Reset() {
    Controller& k = C();
    std::lock_guard g(k.m);
    for (auto& c : k.ch) {
        Peripheral* dev = c.device;
        c = Channel{};
        c.device = dev;
    }
    k.dctrl = k.dstat = k.dpcr = k.dsqwc = k.drbsr = k.drbor = k.dstadr = k.enable = 0;
    k.Changed();
}

namespace detail {

bool Owns(uint32_t a) {
    return ChannelOf(a) >= 0 || (a >= D_CTRL && a < D_CTRL + 0x70) || a == D_ENABLER || a == D_ENABLEW;
}

uint32_t ReadRegister(uint32_t a) {
    Controller& k = C();
    std::lock_guard g(k.m);
    int n = ChannelOf(a);
    if (n >= 0) {
        Channel& c = k.ch[n];
        switch (a - kDmaChannelBase[n]) {
            case kChcrOffset:
                return c.chcr;
            case kMadrOffset:
                return c.madr;
            case kQwcOffset:
                return c.qwc;
            case kTadrOffset:
                return c.tadr;
            case kAsr0Offset:
                return c.asr[0];
            case kAsr1Offset:
                return c.asr[1];
            default:
                return 0;
        }
    }
    switch (a) {
        case D_CTRL:
            return k.dctrl;
        case D_STAT:
            return k.dstat;
        case D_PCR:
            return k.dpcr;
        case D_SQWC:
            return k.dsqwc;
        case D_RBSR:
            return k.drbsr;
        case D_RBOR:
            return k.drbor;
        case D_STADR:
            return k.dstadr;
        case D_ENABLER:
        case D_ENABLEW:
            return k.enable;
        default:
            return 0;
    }
}

void WriteRegister(uint32_t a, uint32_t v) {
    Controller& k = C();
    int n = ChannelOf(a);
    bool kick = false, resume = false;
    {
        std::lock_guard g(k.m);
        k.Changed();
        if (n >= 0) {
            Channel& c = k.ch[n];
            switch (a - kDmaChannelBase[n]) {
                case kChcrOffset: {
                    bool was = Running(c);
                    if (was) {
                        // While running only a stop is taken.
                        if (!(v & kChcrStr)) c.chcr &= ~kChcrStr;
                    } else {
                        c.chcr = v;
                        if (v & kChcrStr) {
                            c.endAfterData = false;
                            ++c.stats.chains;
                            kick = true;
                        }
                    }
                    break;
                }
                case kMadrOffset:
                    c.madr = v & ~15u;
                    break;
                case kQwcOffset:
                    c.qwc = v & 0xFFFF;
                    break;
                case kTadrOffset:
                    c.tadr = v & ~15u;
                    break;
                case kAsr0Offset:
                    c.asr[0] = v & ~15u;
                    break;
                case kAsr1Offset:
                    c.asr[1] = v & ~15u;
                    break;
                default:
                    break;
            }
        } else {
            switch (a) {
                case D_CTRL:
                    k.dctrl = v;
                    break;
                case D_STAT:
                    k.dstat &= ~(v & 0xFFFFu);
                    k.dstat ^= (v & 0xFFFF0000u);
                    break;
                case D_PCR:
                    k.dpcr = v;
                    break;
                case D_SQWC:
                    k.dsqwc = v;
                    break;
                case D_RBSR:
                    k.drbsr = v;
                    break;
                case D_RBOR:
                    k.drbor = v;
                    break;
                case D_STADR:
                    k.dstadr = v;
                    break;
                case D_ENABLEW:
                    resume = (k.enable & kDmaSuspend) && !(v & kDmaSuspend);
                    k.enable = v;
                    break;
                default:
                    break;
            }
        }
    }
    if (kick) Walk(n);
    if (resume) WalkAllRunning();
}

}  // namespace detail
}  // namespace sdk::dma

bool sdk::hw::DmaCondition() {
    auto& k = sdk::dma::C();
    std::lock_guard g(k.m);
    return ((~k.dpcr | k.dstat) & 0x3FFu) == 0x3FFu;
}

sceDmaChan* sceDmaGetChan(int channel) {
    if (channel < 0 || channel >= sdk::dma::kChannelCount) return nullptr;
    return &sdk::dma::C().handles[channel];
}
