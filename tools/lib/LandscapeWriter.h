// The landscape part of the level tool: resource 1 of a level (the landscape layers) from the
// "landscape" object of a level description. docs/landscape.md gives the description's form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tools {

// Writes the bytes of resource 1 from the description; PNG paths are relative to baseDir. False
// with a message naming the layer, the file and the reason.
bool BuildLandscapeResource(const nlohmann::json& landscape, const std::filesystem::path& baseDir,
                            std::vector<uint8_t>& out, std::string& error);

// A 16-bit grayscale image (8-bit gray is widened to 16 bits) or an 8-bit index image (gray values
// or palette indices), row by row.
struct GrayImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples;
};
bool ReadGrayPng(const std::filesystem::path& path, bool indices, GrayImage* image, std::string* error);
bool WriteGrayPng(const std::filesystem::path& path, const GrayImage& image, int bitDepth,
                  std::string* error);

}  // namespace tools
