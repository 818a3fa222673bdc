// Pictures checked against hashes kept with the tests, in tests/fixtures/<set>/<name>.hash.
// TALVO_UPDATE_GOLDEN=1 rewrites the hashes; TALVO_GOLDEN_PNG_DIR=<dir> also writes each picture
// there, to look at what a hash holds. Each picture that matches is kept in the build folder as
// golden/<set>/<name>-<hash>.png; one that does not is written there too, and the failure names
// both files (the expected one when an earlier run kept it), so that a failing run shows what
// changed.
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

inline std::string GoldenHex(uint64_t hash) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// Writes a 640x448 picture of 0xAABBGGRR pixels as an opaque PNG; false when it cannot.
inline bool WriteGoldenPng(const std::filesystem::path& file, const std::vector<uint32_t>& pixels) {
    tools::Image image;
    image.width = 640;
    image.height = 448;
    image.rgba.resize(640 * 448 * 4);
    for (size_t i = 0; i < pixels.size() && i < 640 * 448; ++i) {
        for (int k = 0; k < 3; ++k) image.rgba[4 * i + k] = static_cast<uint8_t>(pixels[i] >> (8 * k));
        image.rgba[4 * i + 3] = 255;
    }
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::string error;
    return tools::WritePng(file.string(), image, &error);
}

// The picture kept in folder for a hash of the picture name.
inline std::filesystem::path GoldenPictureFile(const std::filesystem::path& folder, const std::string& name,
                                               uint64_t hash) {
    return folder / (name + "-" + GoldenHex(hash) + ".png");
}

// The check against the hash in hashFile, keeping pictures in folder.
inline void ExpectPictureHash(const std::vector<uint32_t>& pixels, const std::filesystem::path& hashFile,
                              const std::filesystem::path& folder, const std::string& name) {
    const uint64_t hash = sdk::gs::HashPicture(pixels);
    std::ifstream in(hashFile);
    uint64_t expected = 0;
    in >> std::hex >> expected;
    const std::filesystem::path picture = GoldenPictureFile(folder, name, hash);
    if (hash == expected) {
        if (!std::filesystem::exists(picture)) WriteGoldenPng(picture, pixels);
        return;
    }
    const std::filesystem::path kept = GoldenPictureFile(folder, name, expected);
    std::string shown = WriteGoldenPng(picture, pixels) ? "the picture: " + picture.string()
                                                        : "the picture could not be written";
    shown += std::filesystem::exists(kept) ? "\nthe expected one: " + kept.string()
                                           : "\nno picture of the expected hash was kept by an earlier run";
    ADD_FAILURE() << name << ": the picture's hash " << GoldenHex(hash) << " is not the expected "
                  << GoldenHex(expected) << "\n"
                  << shown;
}

// A 640x448 picture of the GS's 0xAABBGGRR pixels against its kept hash; the hash is recorded as
// the test's property `<name>_hash`.
inline void ExpectGoldenPicture(const std::vector<uint32_t>& pixels, const std::string& set,
                                const std::string& name) {
    const std::string path = std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/" + set + "/" + name + ".hash";
    const std::string hex = GoldenHex(sdk::gs::HashPicture(pixels));
    ::testing::Test::RecordProperty(name + "_hash", hex);
    if (const char* dir = std::getenv("TALVO_GOLDEN_PNG_DIR"))
        WriteGoldenPng(std::filesystem::path(dir) / (name + ".png"), pixels);
    if (std::getenv("TALVO_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << hex << "\n";
    }
    ExpectPictureHash(pixels, path, std::filesystem::path(TALVO_BINARY_DIR) / "golden" / set, name);
}
