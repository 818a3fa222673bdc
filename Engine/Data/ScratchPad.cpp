#include "Engine/Data/ScratchPad.h"

#include <cstdint>

#include "ConsoleSdk/MemoryMap.h"

CacheManager g_ScratchPad(static_cast<uint32_t>(sdk::kScratchpadBase),
                          static_cast<unsigned int>(sdk::kScratchpadSize));
