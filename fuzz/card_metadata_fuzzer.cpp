// The memory card's metadata text, as the card reads it when a program first uses the card.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConsoleSdk/MemCard/MemCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t entries = 0;
    sdk::McCheckMetadata(std::string(reinterpret_cast<const char*>(data), size), &entries);
    return 0;
}
