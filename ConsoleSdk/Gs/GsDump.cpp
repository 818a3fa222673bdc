#include "ConsoleSdk/Gs/GsDump.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Registers.h"

namespace sdk::gs {
namespace {

// A dump records writes of the GS's privileged registers only; any other address (a DMA
// channel's, say) would make the stand-in act on memory a replay does not have.
constexpr uint32_t kPrivilegedBegin = hw::GS_PMODE;
constexpr uint32_t kPrivilegedEnd = hw::GS_PMODE + 0x2000;

uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

}  // namespace

bool RestoreDumpStart(const uint8_t* data, size_t size) {
    if (size < kDumpHeaderBytes || std::memcmp(data, "GSDUMP01", 8) != 0) return false;
    const uint8_t* memory = data + 8;
    const uint8_t* regBytes = memory + kLocalMemorySize;
    const uint8_t* privBytes = regBytes + 256 * 8;
    uint64_t regs[256];
    for (int i = 0; i < 256; ++i) regs[i] = Get64(regBytes + 8 * i);
    Reset();
    RestoreState(memory, regs);
    using namespace hw;
    const uint32_t privAddr[7] = {GS_PMODE,   GS_SMODE2,   GS_DISPFB1, GS_DISPLAY1,
                                  GS_DISPFB2, GS_DISPLAY2, GS_BGCOLOR};
    for (int i = 0; i < 7; ++i) Write64(privAddr[i], Get64(privBytes + 8 * i));
    return true;
}

bool PlayDumpRecords(const uint8_t* data, size_t size, size_t* at, const std::function<bool()>& frame,
                     std::string* error) {
    size_t& pos = *at;
    auto take = [&](size_t n) -> const uint8_t* {
        if (size - pos < n) return nullptr;
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    };
    auto damaged = [&](const std::string& what) {
        if (error) *error = what + " at byte " + std::to_string(pos);
        return false;
    };
    std::vector<uint8_t> packet;
    while (pos < size) {
        const uint8_t type = data[pos++];
        if (type == 'G') {
            const uint8_t* h = take(5);
            if (!h) return damaged("a cut packet record");
            const uint32_t qwc =
                uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
            // The quadwords must be in the data before anything is made for them.
            if (qwc > (size - pos) / 16)
                return damaged("a packet of " + std::to_string(qwc) +
                               " quadwords, more than the file holds,");
            // The GIF reads whole quadwords from an aligned copy, as it would from memory.
            packet.assign(data + pos, data + pos + size_t(qwc) * 16);
            pos += size_t(qwc) * 16;
            if (h[0] == 3)
                gif::FeedPath3(packet.data(), qwc);
            else
                gif::Path2Write(packet.data(), qwc, false);
        } else if (type == 'P') {
            const uint8_t* r = take(12);
            if (!r) return damaged("a cut register record");
            uint32_t a = 0;
            for (int i = 0; i < 4; ++i) a |= uint32_t(r[i]) << (8 * i);
            if (a < kPrivilegedBegin || a >= kPrivilegedEnd) {
                char text[64];
                std::snprintf(text, sizeof text, "a write of address 0x%08x, not a GS register,", a);
                pos -= 12;
                return damaged(text);
            }
            hw::Write64(a, Get64(r + 4));
        } else if (type == 'V') {
            if (frame && !frame()) return false;
        } else {
            --pos;
            return damaged("an unknown record");
        }
    }
    return true;
}

}  // namespace sdk::gs
