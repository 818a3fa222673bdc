// texturetool: writes a texture database from a list of images.
//   texturetool <output base path> <database id> <list file>
//   texturetool font <glyph file> <output png>     renders the debug text font to a PNG
//   texturetool glyphs <glyph file> <output .cpp>  writes the engine's built-in font table
// Each line of the list: unit number, source, stored format, then options. A source is a PNG
// path (relative to the list file), or "font:<glyph file>", "checker:<size>:<cell>" or
// "gradient:<size>", which are drawn, written beside the output as a PNG and read back from it.
// Formats: p8 p8-16 rgb565 argb1555 argb4444 argb8332 rgb24 rgb32 rgba32 (an image without any
// translucent pixel is stored as rgb32 instead). Options: compress,
// mip=<distance in level units>, key=<palette index>, autokey, pad=<bytes>, rate=<frames/s>,
// material=<template id>,
// next, hq, raw (never converted).
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseWriter.h"
#include "Shared/TextureLimits.h"
#include "TextureWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: texturetool <output base path> <database id> <list file>\n"
    "       texturetool font <glyph file> <output png>\n"
    "       texturetool glyphs <glyph file> <output .cpp>\n"
    "       texturetool --help | --version\n"
    "Each line of the list: unit (1 to 65535), source, format, options; numbers are decimal.\n"
    "Sources: a PNG path, font:<glyph file>, checker:<size>:<cell>, gradient:<size> (sizes up to 4096).\n"
    "Formats: p8 p8-16 rgb565 argb1555 argb4444 argb8332 rgb24 rgb32 rgba32 (rgb32 when opaque).\n"
    "Options: compress mip=<distance> key=<0-255> autokey pad=<bytes> rate=<0-255> material=<template id>\n"
    "         next hq raw.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "texturetool: %s\n", message.c_str());
    return 1;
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

// "a:b:c" split at ':'.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ':')) out.push_back(part);
    if (!text.empty() && text.back() == ':') out.emplace_back();
    return out;
}

int Glyphs(const std::string& source, const std::string& output, bool png) {
    std::string glyphs, error;
    if (!tools::ReadHostText(source, &glyphs, &error)) return Fail(error);
    if (png) {
        tools::Image font;
        if (!tools::RenderFont(glyphs, &font, &error)) return Fail(source + ": " + error);
        if (!tools::WritePng(output, font, &error)) return Fail(error);
        return 0;
    }
    std::vector<uint8_t> rows;
    if (!tools::FontGlyphRows(glyphs, &rows, &error)) return Fail(source + ": " + error);
    if (!tools::WriteHostFileReplacing(output, tools::GlyphTableSource(rows), &error)) return Fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "texturetool", kUsage, 3, 3); done >= 0)
        return done;
    if (std::string(argv[1]) == "font") return Glyphs(argv[2], argv[3], true);
    if (std::string(argv[1]) == "glyphs") return Glyphs(argv[2], argv[3], false);
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("texturetool", argv[2], &id)) return 2;
    const std::string listPath = argv[3];
    std::string list, error;
    if (!tools::ReadHostText(listPath, &list, &error)) return Fail(error);
    const std::filesystem::path listDir = std::filesystem::path(listPath).parent_path();
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::map<uint64_t, int> units;  // unit -> the line that gave it
    std::istringstream in(list);
    std::string line;
    int lineNumber = 0;
    while (tools::NextListLine(in, line, lineNumber)) {
        std::istringstream f(line);
        std::string unitText, source, format;
        auto fail = [&](const std::string& what) {
            return Fail(listPath + ":" + std::to_string(lineNumber) + ": " + what);
        };
        uint64_t unit = 0;
        if (!(f >> unitText >> source >> format) || !tools::ParseDecimal(unitText, 0xFFFF, &unit) || unit < 1)
            return fail("expected a unit (1 to 65535), a source and a format");
        if (units.count(unit))
            return fail("unit " + unitText + " is given twice (first on line " + std::to_string(units[unit]) +
                        ")");
        units[unit] = lineNumber;
        tools::TextureOptions o;
        if (!tools::ParseTextureFormat(format, &o.format)) return fail("unknown format " + format);
        std::string word;
        while (f >> word) {
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
            const bool valued = eq != std::string::npos;
            uint64_t number = 0;
            if (!valued && key == "compress") {
                o.compress = true;
            } else if (valued && key == "mip") {
                o.mipmaps = true;
                if (!tools::ParseFinite(value, &o.mipDistance) || o.mipDistance <= 0.0f)
                    return fail("mip= takes a distance above 0, not '" + value + "'");
            } else if (valued && key == "key") {
                if (!tools::ParseDecimal(value, 255, &number))
                    return fail("key= takes a palette index from 0 to 255, not '" + value + "'");
                o.colorKey = static_cast<int>(number);
            } else if (!valued && key == "autokey") {
                o.autoColorKey = true;
            } else if (valued && key == "pad") {
                if (!tools::ParseDecimal(value, kTextureMaxRowBytes, &number))
                    return fail("pad= takes 0 to " + std::to_string(kTextureMaxRowBytes) + " bytes, not '" +
                                value + "'");
                o.rowPadding = static_cast<int>(number);
            } else if (valued && key == "rate") {
                if (!tools::ParseDecimal(value, 255, &number))
                    return fail("rate= takes 0 to 255 frames a second, not '" + value + "'");
                o.frameRate = static_cast<int>(number);
            } else if (valued && key == "material") {
                // The texture's material template (database << 16 | unit): a landscape texture set
                // gives it its splat tiling, weight and fade distances.
                if (!tools::ParseDecimal(value, 0xFFFFFFFFu, &number))
                    return fail("material= takes a template id, not '" + value + "'");
                o.classTemplate = static_cast<uint32_t>(number);
            } else if (!valued && key == "next") {
                o.nextFrame = true;
            } else if (!valued && key == "hq") {
                o.highQuality = true;
            } else if (!valued && key == "raw") {
                o.dontConvert = true;
            } else {
                return fail("unknown option " + word);
            }
        }
        if (!tools::CheckTextureOptions(o, &error)) return fail(error);
        tools::Image image;
        std::string png;
        const std::vector<std::string> parts = Fields(source);
        if (parts[0] == "font" || parts[0] == "checker" || parts[0] == "gradient") {
            uint64_t size = 0, cell = 0;
            if (parts[0] == "font") {
                const std::string glyphPath = (listDir / source.substr(5)).string();
                std::string glyphs;
                if (!tools::ReadHostText(glyphPath, &glyphs, &error)) return fail(error);
                if (!tools::RenderFont(glyphs, &image, &error)) return fail(glyphPath + ": " + error);
            } else if (parts[0] == "checker") {
                if (parts.size() != 3 || !tools::ParseDecimal(parts[1], kTextureMaxSide, &size) || size < 1 ||
                    !tools::ParseDecimal(parts[2], kTextureMaxSide, &cell) || cell < 1)
                    return fail("checker:<size>:<cell> takes sizes of 1 to " +
                                std::to_string(kTextureMaxSide) + ", not '" + source + "'");
                Checker(static_cast<int>(size), static_cast<int>(cell), &image);
            } else {
                if (parts.size() != 2 || !tools::ParseDecimal(parts[1], kTextureMaxSide, &size) || size < 2)
                    return fail("gradient:<size> takes a size of 2 to " + std::to_string(kTextureMaxSide) +
                                ", not '" + source + "'");
                Gradient(static_cast<int>(size), &image);
            }
            // A made picture is stored as it is: nothing but the database goes beside it.
        } else {
            png = (listDir / source).string();
            if (!tools::ReadPng(png, &image, &error)) return fail(error);
        }
        std::vector<uint8_t> bytes = tools::TextureResource(image, o, &error);
        if (bytes.empty()) return fail(png + ": " + error);
        // The console draws square textures whose side is a power of two and the loader refuses
        // any other: refused here with the reason, not written for the game to drop unseen.
        const auto pow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
        if (image.width != image.height || !pow2(image.width))
            return fail((png.empty() ? source : png) + ": " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) +
                        " is not a square whose side is a power of two, the only textures the console draws");
        db.AddResource(eDataTypeTexture, static_cast<uint16_t>(unit), tools::kTextureResourceType,
                       std::move(bytes));
    }
    if (!db.Write(&error)) return Fail(error);
    return 0;
}
