// A small PNG writer (8-bit RGBA, zlib-compressed) for headless frames and screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdk::host {

// Encodes pixels 0xAABBGGRR as a PNG file image.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int width, int height);
// Writes the PNG to `path`; false when the file cannot be written.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height);

}  // namespace sdk::host
