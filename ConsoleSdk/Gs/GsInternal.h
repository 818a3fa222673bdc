// Register entry points of the GIF and the GS privileged registers, for the register dispatcher.
#pragma once

#include <cstdint>

namespace sdk::gs::detail {
bool OwnsGif(uint32_t address);
uint32_t ReadGif(uint32_t address);
void WriteGif(uint32_t address, uint32_t value);
bool OwnsPrivileged(uint32_t address);
uint64_t ReadPrivileged(uint32_t address);
void WritePrivileged(uint32_t address, uint64_t value);
}  // namespace sdk::gs::detail

namespace sdk::gs::detail {
void SetCsrBits(uint64_t set, uint64_t clear);
}  // namespace sdk::gs::detail
