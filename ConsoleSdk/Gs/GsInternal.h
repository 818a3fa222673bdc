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

namespace sdk::gs::detail {
// Register writes from the GIF, drawn now, in order (unthreaded).
void GsWriteMany(const uint8_t* regs, const uint64_t* values, uint32_t count);
// HWREG writes of `count` 64-bit words of image data, drawn now (unthreaded).
void GsWriteImage(const uint8_t* words, uint32_t count);
// Threaded: queues quadwords of GIF path `path` for the GS thread to decode, and returns true.
// Unthreaded: false, and the caller decodes them.
bool GsQueueGif(int path, const uint8_t* data, uint32_t quadwords);
// Records GIF data to the open dump (no-op without one).
void DumpGif(int path, const uint8_t* data, uint32_t quadwords);
// Before a display register changes: the GS draws everything queued so far, as the hardware's
// small GIF FIFO has drawn a frame by the time its transfer ends and the program flips.
void BeforeDisplayWrite();
}  // namespace sdk::gs::detail

namespace sdk::gs::detail {
void DumpPrivileged(uint32_t address, uint64_t value);
}  // namespace sdk::gs::detail
