// Reading GS dumps (written by StartDump): the state at the dump's start, then its records of GIF
// packets, privileged register writes and vertical blanks, played through the GS stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ConsoleSdk/Gs/Gs.h"

namespace sdk::gs {

// "GSDUMP01", local memory, the 256 general registers, the 7 privileged ones.
constexpr size_t kDumpHeaderBytes = 8 + kLocalMemorySize + 256 * 8 + 7 * 8;

// Resets the GS and sets it to the state at the start of a dump; false when `data` is not one.
bool RestoreDumpStart(const uint8_t* data, size_t size);

// Plays the records from `*at` to `size`, advancing `*at`; calls `frame` at each vertical-blank
// record. False for a damaged record, with "what at byte N" in `error`, and when `frame` returns
// false (it says why). Every length is checked against the data before anything is made for it.
bool PlayDumpRecords(const uint8_t* data, size_t size, size_t* at, const std::function<bool()>& frame,
                     std::string* error);

}  // namespace sdk::gs
