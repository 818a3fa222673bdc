// Pictures checked against hashes kept with the tests, in tests/fixtures/<set>/<name>.hash.
// TALVO_UPDATE_GOLDEN=1 rewrites the hashes; TALVO_GOLDEN_PNG_DIR=<dir> also writes each picture
// there, to look at what a hash holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "tools/lib/TextureWriter.h"

// A 640x448 picture of the GS's 0xAABBGGRR pixels against its kept hash; the hash is recorded as
// the test's property `<name>_hash`.
inline void ExpectGoldenPicture(const std::vector<uint32_t>& pixels, const std::string& set,
                                const std::string& name) {
    const std::string path = std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/" + set + "/" + name + ".hash";
    const uint64_t hash = sdk::gs::HashPicture(pixels);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    ::testing::Test::RecordProperty(name + "_hash", hex);
    if (const char* dir = std::getenv("TALVO_GOLDEN_PNG_DIR")) {
        tools::Image image;
        image.width = 640;
        image.height = 448;
        image.rgba.resize(640 * 448 * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            for (int k = 0; k < 3; ++k) image.rgba[4 * i + k] = static_cast<uint8_t>(pixels[i] >> (8 * k));
            image.rgba[4 * i + 3] = 255;
        }
        std::string error;
        tools::WritePng(std::string(dir) + "/" + name + ".png", image, &error);
    }
    if (std::getenv("TALVO_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << hex << "\n";
    }
    std::ifstream in(path);
    uint64_t expected = 0;
    in >> std::hex >> expected;
    EXPECT_EQ(hash, expected) << name << " " << hex;
}
