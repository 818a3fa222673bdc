// Register entry points of the DMA controller, for the register dispatcher.
#pragma once

#include <cstdint>

namespace sdk::dma::detail {
bool Owns(uint32_t address);
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);
}  // namespace sdk::dma::detail
