// g_ScratchPad keeps the books of the 16 KB scratchpad, which the skinning borrows for its
// matrices during a pass.
#pragma once

#include "Shared/CacheManager.h"

extern CacheManager g_ScratchPad;
