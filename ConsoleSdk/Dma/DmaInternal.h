// Register entry points of the DMA controller, for the register dispatcher.
#pragma once

#include <cstdint>

namespace sdk::dma::detail {
bool Owns(uint32_t address);
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);
}  // namespace sdk::dma::detail

namespace sdk::dma {
class Peripheral;
}
namespace sdk::gif::detail {
// The GIF's path 3: channel 2's device unless a test attaches another.
sdk::dma::Peripheral* Path3Peripheral();
}  // namespace sdk::gif::detail
namespace sdk::gs::detail {
// The GS side of VIF1's FIFO for local-to-host transfers: channel 1's device until VIF1 attaches.
sdk::dma::Peripheral* Vif1ReadbackPeripheral();
}  // namespace sdk::gs::detail
namespace sdk::vu1::detail {
// VIF1: channel 1's device.
sdk::dma::Peripheral* Vif1Peripheral();
}  // namespace sdk::vu1::detail
namespace sdk::ipu::detail {
// The image decoder: its registers, and the devices of channel 4 (into it) and channel 3 (out of it).
bool Owns(uint32_t address);
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);
sdk::dma::Peripheral* ToIpuPeripheral();
sdk::dma::Peripheral* FromIpuPeripheral();
}  // namespace sdk::ipu::detail
