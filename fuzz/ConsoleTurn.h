// For fuzz targets whose units live on the console heap. The fuzzing thread is adopted as a console
// thread, so by default everything it allocates, libFuzzer's own corpus and buffers included, would
// come from the console's 28 MB heap and fill it in a few thousand runs. Between inputs the thread
// allocates from the host's heap; only the input's own run is console work.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ConsoleSdk/Exception/Exception.h"
#include "ConsoleSdk/KernelHost.h"

namespace fuzz {

inline std::optional<sdk::HostMemoryScope>& OutsideInputs() {
    static std::optional<sdk::HostMemoryScope> scope;
    return scope;
}

// Call from LLVMFuzzerInitialize. A console exception (an assertion, the heap running out) aborts,
// so libFuzzer keeps the input that raised it instead of the process ending under it. It must be
// abort, not a trap: the exception handler owns SIGILL, and a trap inside it, with SIGILL blocked,
// ends the process before libFuzzer can report.
inline void AdoptForInputs() {
    sdk::AdoptConsoleThread();
    sceExcepSetDebugEEHandler(
        [](unsigned, unsigned cause, unsigned epc, unsigned, unsigned, unsigned long long*) {
            std::fprintf(stderr, "console exception: cause 0x%x at 0x%x\n", cause, epc);
            std::abort();
        });
    OutsideInputs().emplace();
}

// Lives for one input's run: what the run allocates comes from the console heap.
class ConsoleTurn {
public:
    ConsoleTurn() { OutsideInputs().reset(); }
    ~ConsoleTurn() { OutsideInputs().emplace(); }
    ConsoleTurn(const ConsoleTurn&) = delete;
    ConsoleTurn& operator=(const ConsoleTurn&) = delete;
};

}  // namespace fuzz
