// GS dump records (GIF packets on paths 2 and 3, privileged register writes, vertical blanks)
// played through the GS stand-in from its power-on state: what gsreplay reads after a dump's
// fixed start, and every GIF packet and register write the renderer could send.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sdk::gs::Reset();
    size_t at = 0;
    std::string error;
    int frames = 0;
    sdk::gs::PlayDumpRecords(
        data, size, &at, [&] { return ++frames < 64; }, &error);
    if (frames > 0) sdk::gs::HashPicture(sdk::gs::ReadDisplay());
    return 0;
}
