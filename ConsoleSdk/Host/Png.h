// A small PNG writer (8-bit RGBA, zlib-compressed) for headless frames and screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdk::host {

// Encodes pixels 0xAABBGGRR as a PNG file image.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int width, int height);
// Writes the PNG to `path` whole or not at all (a temporary file renamed into place); false, with
// the system's reason in `error`, when it cannot be written.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error = nullptr);

}  // namespace sdk::host
