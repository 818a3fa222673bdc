// fonttool: renders one of the game's bitmap fonts from a TrueType font into a glyph sheet PNG
// (the marker grid the engine's font reader measures), for texturetool to store.
//   fonttool [--width N] <TrueType font> <pixel size> <output PNG>
// Exit status: 0 done, 1 a font that cannot be read or laid out or a failed write, 2 a usage
// error.
#include <cstdio>
#include <string>

#include "FontSheet.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: fonttool [--width N] <TrueType font> <pixel size> <output PNG>\n"
    "       fonttool --help | --version\n"
    "Renders the 225 glyphs of the game's character set (Windows-1252 and the pad symbols) at the\n"
    "pixel size (6 to 128) into a sheet N pixels wide (a power of two, 64 to 4096; default 512).\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "fonttool: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::StandardOptions(argc, argv, "fonttool", kUsage); done >= 0) return done;
    tools::FontSheetOptions options;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--width") {
        uint64_t width = 0;
        if (argc < 3 || !tools::ParseDecimal(argv[2], 4096, &width) || width < 64 ||
            (width & (width - 1)) != 0)
            return Usage("--width takes a power of two from 64 to 4096");
        options.width = static_cast<int>(width);
        first = 3;
    }
    if (const int refused = tools::RefuseOptions(argc, argv, first, "fonttool", kUsage); refused >= 0)
        return refused;
    if (argc - first != 3) return Usage("expected a TrueType font, a pixel size and an output PNG");
    uint64_t size = 0;
    if (!tools::ParseDecimal(argv[first + 1], 128, &size) || size < 6)
        return Usage("the pixel size is a number from 6 to 128, not '" + std::string(argv[first + 1]) + "'");
    options.pixelSize = static_cast<int>(size);
    const std::string font = argv[first];
    std::string error;
    if (!tools::CheckInputFile(font, uint64_t(64) << 20, &error)) {
        std::fprintf(stderr, "fonttool: %s\n", error.c_str());
        return 1;
    }
    tools::Image sheet;
    tools::FontSheetMetrics metrics;
    if (!tools::RenderFontSheet(font, options, &sheet, &metrics, &error)) {
        std::fprintf(stderr, "fonttool: %s\n", error.c_str());
        return 1;
    }
    if (!tools::WritePng(argv[first + 2], sheet, &error)) {
        std::fprintf(stderr, "fonttool: %s\n", error.c_str());
        return 1;
    }
    for (const uint32_t cp : metrics.missing)
        std::fprintf(stderr, "fonttool: %s has no glyph for U+%04X; its box stands in\n", font.c_str(), cp);
    return 0;
}
