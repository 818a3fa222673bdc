// Inside the VU1 stand-in: the register entry points for the dispatcher and the channel-1 device.
#pragma once

#include <cstdint>

namespace sdk::dma {
class Peripheral;
}

namespace sdk::vu1::detail {

bool OwnsRegister(uint32_t address);
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);
sdk::dma::Peripheral* Vif1Peripheral();

}  // namespace sdk::vu1::detail
