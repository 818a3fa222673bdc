// The resources of one type in the fuzzer's bytes read as a resource container: the first 256
// entries, each of at most 1 MiB, copied out whole.
#pragma once

#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"

namespace fuzz {

inline std::vector<std::vector<uint8_t>> ResourcesOfType(int type) {
    std::vector<std::vector<uint8_t>> chunks;
    RsrcFileBase<FuzzFile> c("fuzz");
    if (c.Open() != 0) return chunks;
    for (int i = 0; i < c.NumResources() && i < 256; ++i) {
        if (c.ResourceType(i) != type) continue;
        if (c.OpenResourceByIndex(static_cast<unsigned int>(i)) != 0) continue;
        const int bytes = c.ResourceSize(i);
        if (bytes < 0 || bytes > (1 << 20)) {
            c.CloseResource();
            continue;
        }
        std::vector<uint8_t> b(static_cast<size_t>(bytes));
        unsigned int n = static_cast<unsigned int>(bytes);
        if (bytes == 0 || c.ReadData(b.data(), &n) == 0) chunks.push_back(b);
        c.CloseResource();
    }
    c.Close();
    return chunks;
}

}  // namespace fuzz
