// icongen: writes the save folder's icon, the console's 3-D memory-card icon that the front-end
// resource file carries (type 1025, id 12288) and every save copies as "FolderIcon.ico": a small
// wooden chest with a gold band, turning slowly in the card browser.
//   icongen OUT.ico
// The file: a 20-byte header (0x00010000, one shape, texture type 7 = an uncompressed texture,
// 1.0, the vertex count), each vertex's position, normal (4 x 16 bits, 1.0 = 4096), texture
// co-ordinates (2 x 16 bits, 4096 = the whole texture) and colour (4 bytes), one animation
// segment of one frame without keys, and the 128 x 128 texture in 16-bit colour (5:5:5:1).
// Everything is computed: the same bytes every run.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: icongen <out.ico>\n"
    "       icongen --help | --version\n"
    "Writes the save folder's 3-D memory-card icon (a chest).\n";

constexpr int kTextureSide = 128;

struct Vertex {
    std::array<float, 3> p, n;
    float u, v;
};

int16_t Fixed(float v) { return static_cast<int16_t>(std::lround(v * 4096.0f)); }

// A box from (x0, y0, z0) to (x1, y1, z1), two triangles a side, its faces mapped to the texture
// row [v0, v1].
void Box(std::vector<Vertex>& out, std::array<float, 3> lo, std::array<float, 3> hi, float v0, float v1) {
    const std::array<std::array<int, 3>, 6> axes = {
        {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}}};
    for (int f = 0; f < 6; ++f) {
        const int a = axes[f][0], b = axes[f][1], c = axes[f][2];
        const bool high = f % 2 == 1;
        std::array<float, 3> n{0, 0, 0};
        n[static_cast<size_t>(c)] = high ? 1.0f : -1.0f;
        const float fixedC = high ? hi[static_cast<size_t>(c)] : lo[static_cast<size_t>(c)];
        const auto corner = [&](int i, int j) {
            Vertex v{};
            v.p[static_cast<size_t>(a)] = i ? hi[static_cast<size_t>(a)] : lo[static_cast<size_t>(a)];
            v.p[static_cast<size_t>(b)] = j ? hi[static_cast<size_t>(b)] : lo[static_cast<size_t>(b)];
            v.p[static_cast<size_t>(c)] = fixedC;
            v.n = n;
            v.u = static_cast<float>(i);
            v.v = j ? v1 : v0;
            return v;
        };
        const Vertex q[4] = {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)};
        // Wound outward: the low face's order is mirrored.
        const int order[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
        for (int k : order[high ? 1 : 0]) out.push_back(q[k]);
    }
}

// Planks of two browns with dark seams in the texture's upper part, a gold band below.
uint16_t Texel(int x, int y) {
    float r, g, b;
    if (y < 96) {
        const bool seam = y % 24 == 0 || x % 43 == 0;
        const float grain =
            0.85f + 0.15f * std::sin(static_cast<float>(x) * 0.31f + static_cast<float>(y / 24));
        r = seam ? 60.0f : 150.0f * grain;
        g = seam ? 35.0f : 95.0f * grain;
        b = seam ? 20.0f : 50.0f * grain;
    } else {
        const float shine = 0.8f + 0.2f * std::cos(static_cast<float>(x) * 0.2f);
        r = 230.0f * shine;
        g = 190.0f * shine;
        b = 60.0f * shine;
    }
    const auto five = [](float c) { return static_cast<uint16_t>(std::lround(std::fmin(c, 255.0f)) >> 3); };
    return static_cast<uint16_t>(five(r) | five(g) << 5 | five(b) << 10 | 0x8000);
}

std::vector<uint8_t> Icon() {
    std::vector<Vertex> vertices;
    Box(vertices, {-1.0f, -0.9f, -0.7f}, {1.0f, 0.3f, 0.7f}, 0.0f, 0.7f);     // the chest
    Box(vertices, {-1.05f, 0.3f, -0.75f}, {1.05f, 0.8f, 0.75f}, 0.0f, 0.7f);  // its lid
    Box(vertices, {-0.2f, -0.1f, 0.7f}, {0.2f, 0.5f, 0.78f}, 0.78f, 1.0f);    // the gold lock
    std::vector<uint8_t> out;
    tools::PutU32(out, 0x00010000u);
    tools::PutU32(out, 1);  // shapes
    tools::PutU32(out, 7);  // an uncompressed texture
    tools::PutF32(out, 1.0f);
    tools::PutU32(out, static_cast<uint32_t>(vertices.size()));
    for (const Vertex& v : vertices) {
        // The icon's y runs down the screen.
        for (float c : {v.p[0], -v.p[1], v.p[2], 0.0f}) tools::PutU16(out, static_cast<uint16_t>(Fixed(c)));
        for (float c : {v.n[0], -v.n[1], v.n[2], 0.0f}) tools::PutU16(out, static_cast<uint16_t>(Fixed(c)));
        tools::PutU16(out, static_cast<uint16_t>(Fixed(v.u)));
        tools::PutU16(out, static_cast<uint16_t>(Fixed(v.v)));
        for (int k = 0; k < 4; ++k) out.push_back(0x80);  // lit as it stands
    }
    // The animation segment: one frame of the one shape, no keys.
    tools::PutU32(out, 1);     // its tag
    tools::PutU32(out, 1);     // frame length
    tools::PutF32(out, 1.0f);  // speed
    tools::PutU32(out, 0);     // play offset
    tools::PutU32(out, 1);     // frames
    tools::PutU32(out, 0);     // the frame's shape
    tools::PutU32(out, 0);     // its keys
    tools::PutU32(out, 0);
    tools::PutU32(out, 0);
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x) tools::PutU16(out, Texel(x, y));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "icongen", kUsage, 1, 1); done >= 0) return done;
    const std::vector<uint8_t> icon = Icon();
    std::string error;
    if (!tools::WriteHostFileReplacing(argv[1], icon.data(), icon.size(), &error)) {
        std::fprintf(stderr, "icongen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
