// Decodes the program's own PNG files (one IDAT, filter 0 rows) back to pixels 0xAABBGGRR.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ConsoleSdk/KernelHost.h"

namespace testsupport {

// The file and its pixels are the test's, not the console program's: they come from the host's heap,
// so that reading frames in a loop neither takes nor splits the console heap the frames are drawn
// from.
inline std::vector<uint32_t> ReadPng(const std::string& path, int* w, int* h) {
    sdk::HostMemoryScope host;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), {});
    *w = *h = 0;
    if (d.size() < 33) return {};
    auto be = [&](size_t o) {
        return uint32_t(d[o]) << 24 | uint32_t(d[o + 1]) << 16 | uint32_t(d[o + 2]) << 8 | d[o + 3];
    };
    *w = int(be(16)), *h = int(be(20));
    size_t o = 33;
    std::vector<uint8_t> idat;
    while (o + 12 <= d.size()) {
        uint32_t len = be(o);
        if (o + 12 + len > d.size()) break;
        if (std::memcmp(&d[o + 4], "IDAT", 4) == 0)
            idat.assign(d.begin() + long(o + 8), d.begin() + long(o + 8 + len));
        o += 12 + len;
    }
    std::vector<uint8_t> raw(size_t(*h) * (size_t(*w) * 4 + 1));
    uLongf n = uLongf(raw.size());
    if (uncompress(raw.data(), &n, idat.data(), uLong(idat.size())) != Z_OK) return {};
    std::vector<uint32_t> px;
    px.reserve(size_t(*w) * size_t(*h));
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            const uint8_t* p = &raw[size_t(y) * (size_t(*w) * 4 + 1) + 1 + size_t(x) * 4];
            px.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        }
    return px;
}

}  // namespace testsupport
