// The largest texture the engine's loader takes: a side beyond this is not a texture of this
// console, and a stored row (pixels and padding) is at most a 32-bit row of that side. Header-only:
// the texture tool refuses what the loader would.
#pragma once

constexpr int kTextureMaxSide = 4096;
constexpr int kTextureMaxRowBytes = kTextureMaxSide * 4;
