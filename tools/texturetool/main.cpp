// texturetool: writes a texture database from a list of images.
//   texturetool <output base path> <database id> <list file>
//   texturetool font <glyph file> <output png>     renders the debug text font to a PNG
//   texturetool glyphs <glyph file> <output .cpp>  writes the engine's built-in font table
// Each line of the list: unit number, source, stored format, then options. A source is a PNG
// path (relative to the list file), or "font:<glyph file>", "checker:<size>:<cell>" or
// "gradient:<size>", which are drawn, written beside the output as a PNG and read back from it.
// Formats: p8 p8-16 rgb565 argb1555 argb4444 argb8332 rgb24 rgb32 rgba32. Options: compress,
// mip=<distance in level units>, key=<palette index>, autokey, pad=<bytes>, rate=<frames/s>,
// next, hq, raw (never converted).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseWriter.h"
#include "TextureWriter.h"

namespace {

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

void Checker(int size, int cell, tools::Image* image) {
    image->width = image->height = size;
    image->rgba.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = image->At(x, y);
            bool on = ((x / cell) + (y / cell)) % 2 == 0;
            p[0] = on ? 230 : 40;
            p[1] = on ? 200 : 60;
            p[2] = on ? 40 : 160;
            p[3] = 255;
        }
}

void Gradient(int size, tools::Image* image) {
    image->width = image->height = size;
    image->rgba.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = image->At(x, y);
            p[0] = static_cast<uint8_t>(255 * x / (size - 1));
            p[1] = static_cast<uint8_t>(255 * y / (size - 1));
            p[2] = static_cast<uint8_t>(255 - 255 * x / (size - 1));
            p[3] = static_cast<uint8_t>(255 - 200 * y / (size - 1));
        }
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: texturetool <output base path> <database id> <list file>\n"
        "       texturetool font <glyph file> <output png>\n"
        "       texturetool glyphs <glyph file> <output .cpp>\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("%s", usage);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    std::string error;
    if (std::string(argv[1]) == "font") {
        tools::Image font;
        std::string glyphs;
        if (!ReadText(argv[2], &glyphs) || !tools::RenderFont(glyphs, &font, &error) ||
            !tools::WritePng(argv[3], font, &error)) {
            std::fprintf(stderr, "texturetool: %s\n", error.empty() ? argv[2] : error.c_str());
            return 1;
        }
        return 0;
    }
    if (std::string(argv[1]) == "glyphs") {
        std::string glyphs;
        std::vector<uint8_t> rows;
        if (!ReadText(argv[2], &glyphs) || !tools::FontGlyphRows(glyphs, &rows, &error)) {
            std::fprintf(stderr, "texturetool: %s\n", error.empty() ? argv[2] : error.c_str());
            return 1;
        }
        std::ofstream out(argv[3], std::ios::binary);
        out << tools::GlyphTableSource(rows);
        if (!out) {
            std::fprintf(stderr, "texturetool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    char* end = nullptr;
    long id = std::strtol(argv[2], &end, 0);
    if (*end || id < 1 || id > 0xFFFF) {
        std::fprintf(stderr, "texturetool: the database id must be 1 to 65535\n");
        return 2;
    }
    std::string list;
    if (!ReadText(argv[3], &list)) {
        std::fprintf(stderr, "texturetool: cannot read %s\n", argv[3]);
        return 1;
    }
    const std::filesystem::path listDir = std::filesystem::path(argv[3]).parent_path();
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::istringstream in(list);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        long unit = 0;
        std::string source, format;
        auto fail = [&](const std::string& what) {
            std::fprintf(stderr, "texturetool: %s:%d: %s\n", argv[3], lineNumber, what.c_str());
            return 1;
        };
        if (!(f >> unit >> source >> format) || unit < 1 || unit > 0xFFFF)
            return fail("expected unit, source, format");
        tools::TextureOptions o;
        if (!tools::ParseTextureFormat(format, &o.format)) return fail("unknown format " + format);
        std::string option;
        while (f >> option) {
            const std::string value = option.substr(option.find('=') + 1);
            if (option == "compress") {
                o.compress = true;
            } else if (option.rfind("mip=", 0) == 0) {
                o.mipmaps = true;
                o.mipDistance = std::strtof(value.c_str(), nullptr);
            } else if (option.rfind("key=", 0) == 0) {
                o.colorKey = std::atoi(value.c_str());
            } else if (option == "autokey") {
                o.autoColorKey = true;
            } else if (option.rfind("pad=", 0) == 0) {
                o.rowPadding = std::atoi(value.c_str());
            } else if (option.rfind("rate=", 0) == 0) {
                o.frameRate = std::atoi(value.c_str());
            } else if (option == "next") {
                o.nextFrame = true;
            } else if (option == "hq") {
                o.highQuality = true;
            } else if (option == "raw") {
                o.dontConvert = true;
            } else {
                return fail("unknown option " + option);
            }
        }
        tools::Image image;
        std::string png;
        if (source.rfind("font:", 0) == 0 || source.rfind("checker:", 0) == 0 ||
            source.rfind("gradient:", 0) == 0) {
            bool ok = true;
            if (source.rfind("font:", 0) == 0) {
                std::string glyphs;
                ok = ReadText((listDir / source.substr(5)).string(), &glyphs) &&
                     tools::RenderFont(glyphs, &image, &error);
            } else if (source.rfind("checker:", 0) == 0) {
                int size = 0, cell = 0;
                ok = std::sscanf(source.c_str(), "checker:%d:%d", &size, &cell) == 2 && size > 0 && cell > 0;
                if (ok) Checker(size, cell, &image);
            } else {
                int size = 0;
                ok = std::sscanf(source.c_str(), "gradient:%d", &size) == 1 && size > 1;
                if (ok) Gradient(size, &image);
            }
            // A made picture is stored as it is: nothing but the database goes beside it.
            if (!ok) return fail(error.empty() ? "bad source " + source : error);
        } else {
            png = (listDir / source).string();
            if (!tools::ReadPng(png, &image, &error)) return fail(error);
        }
        std::vector<uint8_t> bytes = tools::TextureResource(image, o, &error);
        if (bytes.empty()) return fail(error);
        db.AddResource(eDataTypeTexture, static_cast<uint16_t>(unit), tools::kTextureResourceType,
                       std::move(bytes));
    }
    if (!db.Write()) {
        std::fprintf(stderr, "texturetool: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
