// Comparing a picture of ours with the peer's: where each drew (a pixel that is not the clear
// colour), the box around it, and whether both cover the same pixels within a tolerance.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct Box {
    int x0 = 640, y0 = 448, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
};
inline Box Bounds(const std::vector<uint32_t>& px) {
    Box b;
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x)
            if (px[size_t(y) * 640 + size_t(x)] & 0xFFFFFF)
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x + 1), b.y0 = std::min(b.y0, y),
                b.y1 = std::max(b.y1, y + 1);
    return b;
}

// Coverage: a pixel is drawn when it is not the clear colour. Small primitives put many pixels on
// edges, so a drawn pixel counts as covered by the other side when the
// other side drew it or a pixel next to it, and at most 1% of the pixels either side drew may
// have no such pixel on the other.
inline bool SameCoverage(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool print = true) {
    auto drawn = [](const std::vector<uint32_t>& p, int x, int y) {
        return x >= 0 && y >= 0 && x < 640 && y < 448 && (p[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) != 0;
    };
    auto near = [&](const std::vector<uint32_t>& p, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (drawn(p, x + dx, y + dy)) return true;
        return false;
    };
    size_t da = 0, db = 0, differ = 0, exact = 0;
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) {
            bool pa = drawn(a, x, y), pb = drawn(b, x, y);
            da += pa, db += pb, exact += pa != pb;
            differ += (pa && !near(b, x, y)) || (pb && !near(a, x, y));
        }
    bool ok = da > 0 && differ * 100 <= std::max(da, db);
    if (print)
        std::printf(
            "  pixels drawn: ours %zu, llvmpipe %zu; differ on %zu, %zu with no drawn neighbour on the other "
            "side"
            " (tolerance 1%%): %s\n",
            da, db, exact, differ, ok ? "match" : "MISMATCH");
    return ok;
}
