// GS dump records (GIF packets on paths 2 and 3, privileged register writes, vertical blanks)
// played through the GS stand-in from its power-on state: what gsreplay reads after a dump's
// fixed start, and every GIF packet and register write the renderer could send.
//
// What an input costs is the pixels it draws and merges, which the coverage and sanitizer checks
// of every pixel make some fifty times dearer than in the game: a dump of the front end's first
// frames (the seed) clears the screen five times, and one merge of the display reads 286,720 of
// its pixels twice over. So each primitive is drawn over at most 8 of its rows (its setup and
// spans run as they would), and the picture is merged every 32nd row, which keeps the code an
// input reaches and bounds its time to a few milliseconds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sdk::gs::SetRowsPerPrimitive(8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sdk::gs::Reset();
    size_t at = 0;
    std::string error;
    int frames = 0;
    sdk::gs::PlayDumpRecords(
        data, size, &at, [&] { return ++frames < 64; }, &error);
    if (frames > 0) sdk::gs::HashPicture(sdk::gs::ReadDisplayRows(32));
    return 0;
}
