// The content tools' container reader: parses the bytes, finds overlapping entries and inflates
// every resource within a small bound, as rsrctool list and extract do.
#include <cstddef>
#include <cstdint>

#include "RsrcContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tools::RsrcContainerReader reader;
    if (!reader.Parse(tools::Bytes(data, data + size), nullptr)) return 0;
    reader.Overlaps();
    for (size_t i = 0; i < reader.Entries().size() && i < 64; ++i) {
        const tools::Bytes raw = reader.Raw(i);
        tools::Bytes plain;
        uint64_t plainSize = 0;
        tools::InflateBounded(raw.data(), raw.size(), 1 << 20, &plain, &plainSize);
        reader.Find(reader.Entries()[i].type, reader.Entries()[i].id);
    }
    return 0;
}
