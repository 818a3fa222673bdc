// moviegen: writes the demo's movie pictures as PNG sequences and the list movietool reads:
//   intro/frame000.png ...  a dawn over rolling hills: the sky brightens, the sun rises and the hills
//                          drift by, and a ring of light closes the clip (72 pictures, 2.4 s)
//   fall/frame000.png ...   the hero's end: the world fades to red and a ring sinks into the dark
//                          (45 pictures, 1.5 s)
//   movies.txt              movie 1 (intro) and movie 2 (fall), 256 x 160 at 30 a second
//   opening.txt             movie 1 (intro again), the front end's opening movie
// Everything is computed from the picture's number: the same bytes every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "TextureWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: moviegen <folder>\n"
    "       moviegen --help | --version\n"
    "Writes the demo's movie pictures (intro/, fall/), movies.txt and opening.txt for movietool.\n";

// Small enough that the object-surface method's 160 tile textures fit the GS texture area at once.
constexpr int kWidth = 256, kHeight = 160;
// The pictures are drawn on a 320 x 224 canvas, sampled at the movie's size.
constexpr double kSx = 320.0 / kWidth, kSy = 224.0 / kHeight;

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void Put(tools::Image& p, int x, int y, double r, double g, double b) {
    uint8_t* c = p.At(x, y);
    c[0] = Byte(r);
    c[1] = Byte(g);
    c[2] = Byte(b);
    c[3] = 255;
}

tools::Image Blank() {
    tools::Image p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgba.assign(size_t(kWidth) * kHeight * 4, 255);
    return p;
}

// Brightness of a ring of radius r around (cx, cy), `width` pixels wide.
double Ring(double x, double y, double cx, double cy, double r, double width) {
    const double d = std::abs(std::hypot(x - cx, y - cy) - r);
    return std::max(0.0, 1.0 - d / width);
}

tools::Image Intro(int k, int count) {
    const double t = double(k) / (count - 1);
    tools::Image p = Blank();
    const double sunX = 110 + 100 * t, sunY = 190 - 120 * t;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const double x = px * kSx, y = py * kSy;
            const double h = y / 224.0;
            // Sky from night blue to dawn orange near the horizon, brightening with time.
            double r = (20 + 200 * t) * (0.3 + h) + 30 * h, g = (20 + 120 * t) * (0.4 + 0.6 * h),
                   b = 90 + 80 * t - 40 * h;
            const double sun = std::max(0.0, 1.0 - std::hypot(x - sunX, y - sunY) / 22.0);
            const double glow = std::max(0.0, 1.0 - std::hypot(x - sunX, y - sunY) / 90.0);
            r += 255 * sun + 60 * glow;
            g += 230 * sun + 40 * glow;
            b += 150 * sun + 10 * glow;
            // Far hills drift slowly, near hills faster.
            const double far = 150 + 14 * std::sin((x + 40 * t) / 37.0) + 8 * std::sin((x + 40 * t) / 13.0);
            const double near =
                175 + 18 * std::sin((x + 120 * t) / 51.0 + 1.0) + 6 * std::sin((x + 120 * t) / 9.0);
            if (y > near) {
                r = 30 + 20 * t;
                g = 60 + 50 * t;
                b = 30 + 10 * t;
            } else if (y > far) {
                r = 60 + 60 * t;
                g = 70 + 60 * t;
                b = 90 + 40 * t;
            }
            // The ring of light comes in over the last third.
            const double ring = Ring(x, y, 160, 100, 46, 5) * std::clamp((t - 0.66) * 3, 0.0, 1.0);
            Put(p, px, py, r + 230 * ring, g + 210 * ring, b + 120 * ring);
        }
    return p;
}

tools::Image Fall(int k, int count) {
    const double t = double(k) / (count - 1);
    tools::Image p = Blank();
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const double x = px * kSx, y = py * kSy;
            const double edge = std::hypot((x - 160) / 160.0, (y - 112) / 112.0);
            const double dark = std::clamp(edge - 1.2 + 1.3 * t, 0.0, 1.0);
            double r = (140 + 60 * (1 - edge)) * (1 - dark), g = 40 * (1 - t) * (1 - dark),
                   b = 30 * (1 - t) * (1 - dark);
            const double ring = Ring(x, y, 160, 60 + 90 * t, 30 - 12 * t, 4) * (1 - t * 0.8);
            Put(p, px, py, r + 200 * ring, g + 170 * ring, b + 90 * ring);
        }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "moviegen", kUsage, 1, 1); done >= 0) return done;
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    for (const char* sub : {"intro", "fall"}) {
        std::filesystem::create_directories(dir / sub, ec);
        if (ec) {
            std::fprintf(stderr, "moviegen: %s: %s\n", (dir / sub).string().c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::string error;
    char name[32];
    for (int k = 0; k < 72; ++k) {
        std::snprintf(name, sizeof name, "frame%03d.png", k);
        if (!tools::WritePng((dir / "intro" / name).string(), Intro(k, 72), &error)) {
            std::fprintf(stderr, "moviegen: %s\n", error.c_str());
            return 1;
        }
    }
    for (int k = 0; k < 45; ++k) {
        std::snprintf(name, sizeof name, "frame%03d.png", k);
        if (!tools::WritePng((dir / "fall" / name).string(), Fall(k, 45), &error)) {
            std::fprintf(stderr, "moviegen: %s\n", error.c_str());
            return 1;
        }
    }
    const std::string list =
        "# The demo's movies: the cave screen's dawn and the hero's fall.\n"
        "movie 1 intro/frame%03d.png count=72 name=Dawn rate=30 quantiser=3\n"
        "movie 2 fall/frame%03d.png count=45 name=Fall rate=30 quantiser=3\n";
    // The front end's opening movie, in the interface database: the same dawn.
    const std::string opening =
        "# The front end's opening movie.\n"
        "movie 1 intro/frame%03d.png count=72 name=Opening rate=30 quantiser=3\n";
    for (const auto& [file, text] : {std::pair{"movies.txt", &list}, std::pair{"opening.txt", &opening}})
        if (!tools::WriteHostFileReplacing((dir / file).string(), *text, &error)) {
            std::fprintf(stderr, "moviegen: %s\n", error.c_str());
            return 1;
        }
    return 0;
}
