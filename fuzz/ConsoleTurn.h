// For fuzz targets whose units live on the console heap. The fuzzing thread is adopted as a console
// thread, so by default everything it allocates, libFuzzer's own corpus and buffers included, would
// come from the console's 28 MB heap and fill it in a few thousand runs. Between inputs the thread
// allocates from the host's heap; only the input's own run is console work.
#pragma once

#include <optional>

#include "ConsoleSdk/Exception/Exception.h"
#include "ConsoleSdk/KernelHost.h"

namespace fuzz {

inline std::optional<sdk::HostMemoryScope>& OutsideInputs() {
    static std::optional<sdk::HostMemoryScope> scope;
    return scope;
}

// Call from LLVMFuzzerInitialize. A console exception (an assertion, the heap running out) aborts,
// so libFuzzer keeps the input that raised it instead of the process ending under it.
inline void AdoptForInputs() {
    sdk::AdoptConsoleThread();
    sceExcepSetDebugEEHandler(
        [](unsigned, unsigned, unsigned, unsigned, unsigned, unsigned long long*) { __builtin_trap(); });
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
