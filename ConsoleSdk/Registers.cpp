#include "ConsoleSdk/Registers.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "ConsoleSdk/Dma/DmaInternal.h"
#include "ConsoleSdk/Gs/GsInternal.h"
#include "ConsoleSdk/Vu/VuInternal.h"

namespace sdk::hw {
namespace {

struct Mapping {
    uint32_t begin = 0, end = 0;
    RegisterRead read = nullptr;
    RegisterWrite write = nullptr;
};

constexpr int kMaxMappings = 8;
Mapping g_maps[kMaxMappings];
std::mutex g_mapLock;
std::atomic<uint32_t> g_unmapped{0};

bool Mapped(uint32_t a, Mapping* out) {
    std::lock_guard g(g_mapLock);
    for (const Mapping& m : g_maps)
        if ((m.read || m.write) && a >= m.begin && a < m.end) {
            *out = m;
            return true;
        }
    return false;
}

void Unmapped(const char* what, uint32_t a) {
    if (g_unmapped.fetch_add(1) < 8)
        std::fprintf(stderr, "hardware registers: %s of unmapped address 0x%08x\n", what, a);
}

}  // namespace

void MapRegisters(uint32_t begin, uint32_t end, RegisterRead read, RegisterWrite write) {
    std::lock_guard g(g_mapLock);
    for (Mapping& m : g_maps)
        if (m.begin == begin && m.end == end) {
            m.read = read;
            m.write = write;
            return;
        }
    for (Mapping& m : g_maps)
        if (!m.read && !m.write) {
            m = Mapping{begin, end, read, write};
            return;
        }
}

uint32_t Read32(uint32_t a) {
    if (dma::detail::Owns(a)) return dma::detail::ReadRegister(a);
    if (ipu::detail::Owns(a)) return ipu::detail::ReadRegister(a);
    if (gs::detail::OwnsGif(a)) return gs::detail::ReadGif(a);
    if (gs::detail::OwnsPrivileged(a)) return uint32_t(gs::detail::ReadPrivileged(a));
    Mapping m;
    if (Mapped(a, &m)) return m.read ? m.read(a) : 0;
    if (vu1::detail::OwnsRegister(a)) return vu1::detail::ReadRegister(a);
    Unmapped("read", a);
    return 0;
}

void Write32(uint32_t a, uint32_t v) {
    if (dma::detail::Owns(a)) return dma::detail::WriteRegister(a, v);
    if (ipu::detail::Owns(a)) return ipu::detail::WriteRegister(a, v);
    if (gs::detail::OwnsGif(a)) return gs::detail::WriteGif(a, v);
    if (gs::detail::OwnsPrivileged(a)) return gs::detail::WritePrivileged(a, v);
    Mapping m;
    if (Mapped(a, &m)) {
        if (m.write) m.write(a, v);
        return;
    }
    if (vu1::detail::OwnsRegister(a)) return vu1::detail::WriteRegister(a, v);
    Unmapped("write", a);
}

uint64_t Read64(uint32_t a) {
    if (gs::detail::OwnsPrivileged(a)) return gs::detail::ReadPrivileged(a);
    return Read32(a);
}

void Write64(uint32_t a, uint64_t v) {
    if (gs::detail::OwnsPrivileged(a)) return gs::detail::WritePrivileged(a, v);
    Write32(a, uint32_t(v));
}

void SyncL() { std::atomic_thread_fence(std::memory_order_seq_cst); }

uint32_t UnmappedAccesses() { return g_unmapped.load(); }

}  // namespace sdk::hw
