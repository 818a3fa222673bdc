#include "ConsoleSdk/Gs/GsRegisters.h"

#include <mutex>

#include "ConsoleSdk/Gs/GsInternal.h"
#include "ConsoleSdk/Registers.h"

namespace sdk::gs {
namespace {
std::mutex g_lock;  // the vertical-blank thread reads while the CPU writes
PrivilegedRegisters g_regs;

uint64_t* Slot(uint32_t a) {
    using namespace sdk::hw;
    switch (a) {
        case GS_PMODE:
            return &g_regs.pmode;
        case GS_SMODE1:
            return &g_regs.smode1;
        case GS_SMODE2:
            return &g_regs.smode2;
        case GS_SRFSH:
            return &g_regs.srfsh;
        case GS_SYNCH1:
            return &g_regs.synch1;
        case GS_SYNCH2:
            return &g_regs.synch2;
        case GS_SYNCV:
            return &g_regs.syncv;
        case GS_DISPFB1:
            return &g_regs.dispfb1;
        case GS_DISPLAY1:
            return &g_regs.display1;
        case GS_DISPFB2:
            return &g_regs.dispfb2;
        case GS_DISPLAY2:
            return &g_regs.display2;
        case GS_EXTBUF:
            return &g_regs.extbuf;
        case GS_EXTDATA:
            return &g_regs.extdata;
        case GS_EXTWRITE:
            return &g_regs.extwrite;
        case GS_BGCOLOR:
            return &g_regs.bgcolor;
        case GS_CSR:
            return &g_regs.csr;
        case GS_IMR:
            return &g_regs.imr;
        case GS_BUSDIR:
            return &g_regs.busdir;
        case GS_SIGLBLID:
            return &g_regs.siglblid;
        default:
            return nullptr;
    }
}
}  // namespace

void WritePMODE(uint64_t value) { detail::WritePrivileged(hw::GS_PMODE, value); }
void WriteBGCOLOR(uint64_t value) { detail::WritePrivileged(hw::GS_BGCOLOR, value); }

PrivilegedRegisters Privileged() {
    std::lock_guard g(g_lock);
    return g_regs;
}

void ResetPrivileged() {
    std::lock_guard g(g_lock);
    g_regs = PrivilegedRegisters{};
}

namespace detail {

bool OwnsPrivileged(uint32_t a) { return Slot(a) != nullptr; }

uint64_t ReadPrivileged(uint32_t a) {
    std::lock_guard g(g_lock);
    uint64_t* s = Slot(a);
    return s ? *s : 0;
}

void WritePrivileged(uint32_t a, uint64_t v) {
    using namespace sdk::hw;
    DumpPrivileged(a, v);
    if (a != GS_CSR && a != GS_IMR && a != GS_BUSDIR && a != GS_SIGLBLID) BeforeDisplayWrite();
    std::lock_guard g(g_lock);
    uint64_t* s = Slot(a);
    if (!s) return;
    switch (a) {
        case GS_CSR:
            // Event bits clear when written with 1; FIELD and the rest are the GS's own.
            g_regs.csr &= ~(v & 0x1F);
            if (v & kCsrReset) g_regs.csr = 0;
            return;
        case GS_PMODE:
            ++g_regs.pmodeWrites;
            break;
        case GS_BGCOLOR:
            ++g_regs.bgcolorWrites;
            break;
        case GS_DISPFB1:
        case GS_DISPFB2:
            // A flip: the display reads another buffer from the next field on.
            if (*s != v) ++g_regs.flips;
            ++g_regs.displayWrites;
            break;
        case GS_SMODE2:
        case GS_DISPLAY1:
        case GS_DISPLAY2:
            ++g_regs.displayWrites;
            break;
        default:
            break;
    }
    *s = v;
}

// The GS itself sets CSR event bits and FIELD.
void SetCsrBits(uint64_t set, uint64_t clear) {
    std::lock_guard g(g_lock);
    g_regs.csr = (g_regs.csr & ~clear) | set;
}

}  // namespace detail
}  // namespace sdk::gs
