#include "ConsoleSdk/MemoryMap.h"

#include <sys/mman.h>
#include <sys/personality.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#if defined(TALVO_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace sdk {
namespace {

constexpr const char* kReexecGuard = "TALVO_FIXED_LAYOUT";

// The host kernel may place the randomised start of the C heap (brk) over our low addresses.
// The console has no address randomisation either: run the program again without it.
[[noreturn]] void ReexecWithoutRandomisation() {
    // No heap here: the program's operator new maps console memory, which is what failed.
    static char cmdline[65536];
    static char* argv[1024];
    size_t length = 0;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        length = std::fread(cmdline, 1, sizeof cmdline - 1, f);
        std::fclose(f);
    }
    cmdline[length] = '\0';
    size_t argc = 0;
    for (size_t at = 0; at < length && argc + 1 < sizeof argv / sizeof argv[0];
         at += std::strlen(cmdline + at) + 1)
        argv[argc++] = cmdline + at;
    argv[argc] = nullptr;
    setenv(kReexecGuard, "1", 1);
    personality(static_cast<unsigned long>(personality(0xffffffff)) | ADDR_NO_RANDOMIZE);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "console memory: cannot run the program again: %s\n", std::strerror(errno));
    std::abort();
}

void* MapAt(uintptr_t address, size_t size, int fd) {
    int flags = MAP_FIXED_NOREPLACE | (fd >= 0 ? MAP_SHARED : (MAP_PRIVATE | MAP_ANONYMOUS));
    void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE, flags, fd, 0);
    if ((p == MAP_FAILED && errno == EEXIST) && !std::getenv(kReexecGuard)) ReexecWithoutRandomisation();
    if (p == MAP_FAILED || p != reinterpret_cast<void*>(address)) {
        std::fprintf(stderr, "console memory: cannot map 0x%08lx (%zu bytes): %s\n",
                     static_cast<unsigned long>(address), size, std::strerror(errno));
        if (FILE* f = std::fopen("/proc/self/maps", "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
            std::fclose(f);
        }
        std::abort();
    }
    return p;
}

void DoMap() {
    int fd = memfd_create("console-main-memory", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(kMainMemorySize)) != 0) {
        std::fprintf(stderr, "console memory: cannot create the main-memory block\n");
        std::abort();
    }
    MapAt(kMainMemoryBase, kMainMemorySize, fd);
    MapAt(kMainMemoryBase | kUncachedBit, kMainMemorySize, fd);
    MapAt(kMainMemoryBase | kUncachedAccelBits, kMainMemorySize, fd);
    close(fd);
    MapAt(kScratchpadBase, kScratchpadSize, -1);
#if defined(TALVO_ASAN)
    // Console memory holds the only pointers to some host blocks (chip records, console objects'
    // host-side parts): the leak checker must look there for them.
    __lsan_register_root_region(reinterpret_cast<void*>(kMainMemoryBase), kMainMemorySize);
    __lsan_register_root_region(reinterpret_cast<void*>(kScratchpadBase), kScratchpadSize);
#endif
}

}  // namespace

void MapConsoleMemory() {
    static std::once_flag once;
    std::call_once(once, DoMap);
}

namespace {

// Main memory is mapped plain and at the two uncached mirrors; the accelerator bit alone is no
// mirror (it is I/O-register space), so nothing is mapped there.
bool NoMirror(uintptr_t a) { return (a & kUncachedAccelBits) == (kUncachedAccelBits & ~kUncachedBit); }

}  // namespace

bool IsConsoleAddress(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (NoMirror(a)) return false;
    uintptr_t cached = a & ~kUncachedAccelBits;
    if (cached >= kMainMemoryBase && cached < kMainMemoryBase + kMainMemorySize) return true;
    return a >= kScratchpadBase && a < kScratchpadBase + kScratchpadSize;
}

void* ConsoleAddressToPointer(uint32_t address) {
    uintptr_t a = address;
    if (a >= kScratchpadBase && a < kScratchpadBase + kScratchpadSize) return reinterpret_cast<void*>(a);
    if (NoMirror(a)) return nullptr;
    uintptr_t cached = a & ~kUncachedAccelBits;
    if (cached < kMainMemorySize) return reinterpret_cast<void*>(a | kMainMemoryBase);  // physical
    if (cached >= kMainMemoryBase && cached < kMainMemoryBase + kMainMemorySize)
        return reinterpret_cast<void*>(a);
    return nullptr;
}

void* ConsoleRangeToPointer(uint32_t address, uint32_t count) {
    if (count == 0 || address + (count - 1) < address) return nullptr;
    auto* first = static_cast<uint8_t*>(ConsoleAddressToPointer(address));
    auto* last = static_cast<uint8_t*>(ConsoleAddressToPointer(address + (count - 1)));
    if (!first || !last || last - first != static_cast<ptrdiff_t>(count - 1)) return nullptr;
    // Main memory and its mirrors each fill a 32 MB block, so two ends in two of them can still lie
    // count - 1 apart, with unmapped memory between.
    const uintptr_t block = ~uintptr_t(kMainMemorySize - 1);
    if ((reinterpret_cast<uintptr_t>(first) & block) != (reinterpret_cast<uintptr_t>(last) & block))
        return nullptr;
    return first;
}

uint32_t PointerToConsoleAddress(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a > 0xFFFFFFFFu) {
        std::fprintf(stderr, "console memory: pointer %p does not fit a 32-bit console word\n", p);
        std::abort();
    }
    return static_cast<uint32_t>(a);
}

}  // namespace sdk
