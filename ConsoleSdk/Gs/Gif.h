// The GIF: the graphics synthesizer's interface unit. It takes GIF packets from three paths
// (path 1: VU1's XGKICK, path 2: VIF1's DIRECT/DIRECTHL, path 3: DMA channel 2), decodes their
// GIF tags (PACKED with A+D, REGLIST, IMAGE) and hands register writes and image data to the GS.
// A packet runs to its EOP tag before another path is served; path 3 yields at packet boundaries
// while MSKPATH3 (or GIF_MODE M3R) masks it.
#pragma once

#include <cstdint>

namespace sdk::gif {

// Path 1: the packet starting at quadword `address` of VU1 data memory (`vuQuadwords` long,
// wrapping) up to its EOP tag.
void Path1Kick(const uint8_t* vuData, uint32_t address, uint32_t vuQuadwords = 1024);

// Path 2: quadwords from VIF1's DIRECT (directHl: DIRECTHL, which waits for path 3 to finish its
// packet). Returns the quadwords taken (all of them in this stand-in).
uint32_t Path2Write(const uint8_t* data, uint32_t quadwords, bool directHl);

// VIF1's MSKPATH3: masking stops path 3 at its next packet boundary; unmasking resumes channel 2.
void SetMaskPath3(bool masked);

// Test hook: every GIF tag decoded, per path (index 1-3).
uint64_t TagsDecoded(int path);

// Power-on state.
void Reset();

}  // namespace sdk::gif

namespace sdk::gs {
class GsCore;
}

namespace sdk::gif {
namespace detail {
// The GS thread's side: quadwords of a path, as the sender's GIF passed them, decoded into the
// core's register writes.
void DecodeToCore(gs::GsCore& core, int path, const uint8_t* data, uint32_t quadwords);
}  // namespace detail
// Puts the GIF back behind DMA channel 2 (where it is from the start).
void Attach();
// Path 3 data fed directly, as channel 2 would (the dump replay tool). Returns quadwords taken.
uint32_t FeedPath3(const uint8_t* data, uint32_t quadwords);
}  // namespace sdk::gif
