// The scripted input file, as the host reads it before the console starts: the whole text, then
// every line it accepted written back and read again, which must give the same pad state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ConsoleSdk/Pad/PadHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sdk::pad;
    ScriptedPadSource script;
    std::string error;
    if (script.Parse(std::string(reinterpret_cast<const char*>(data), size), error)) {
        const uint32_t last = script.LastFrame();
        for (uint32_t frame : {0u, last / 2, last, last + 1})
            for (int port = 0; port < 2; ++port) {
                const PadInput in = script.Sample(port, frame);
                uint32_t readFrame = 0;
                int readPort = 0;
                PadInput again;
                std::string why;
                if (!ParseLine(FormatLine(frame, port, in), readFrame, readPort, again, why) ||
                    !(again == in) || readFrame != frame || readPort != port)
                    std::abort();
            }
    }
    return 0;
}
