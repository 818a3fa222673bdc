#include "TextureWriter.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "ConsoleSdk/ByteOrder.h"
#include "DatabaseWriter.h"
#include "Shared/TextureLimits.h"
#include "ToolSupport.h"

namespace tools {

namespace {

struct FormatInfo {
    TextureFormat format;
    const char* name;
    int bits;
    int alphaDepth;  // 0: none
};

const FormatInfo kFormats[] = {
    {TextureFormat::P8, "p8", 8, 0},
    {TextureFormat::P8_16, "p8-16", 8, 0},
    {TextureFormat::RGB565, "rgb565", 16, 0},
    {TextureFormat::ARGB1555, "argb1555", 16, 1},
    {TextureFormat::ARGB4444, "argb4444", 16, 4},
    {TextureFormat::ARGB8332, "argb8332", 16, 8},
    {TextureFormat::RGB24, "rgb24", 24, 0},
    {TextureFormat::RGB32, "rgb32", 32, 0},
    {TextureFormat::RGBA32, "rgba32", 32, 8},
};

const FormatInfo& Info(TextureFormat f) {
    for (const FormatInfo& i : kFormats)
        if (i.format == f) return i;
    return kFormats[0];
}

int Channel(uint32_t c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); }

bool IsOpaque(const Image& image) {
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        if (image.rgba[i] != 0xFF) return false;
    return true;
}

}  // namespace

bool ParseTextureFormat(const std::string& name, TextureFormat* format) {
    for (const FormatInfo& i : kFormats) {
        if (name == i.name) {
            *format = i.format;
            return true;
        }
    }
    return false;
}

const char* TextureFormatName(TextureFormat format) { return Info(format).name; }
int BitsOf(TextureFormat format) { return Info(format).bits; }

// ---- Quantiser ------------------------------------------------------------------------------------

PalettedImage Quantise(const Image& image) {
    PalettedImage out;
    const size_t n = static_cast<size_t>(image.width) * image.height;
    std::unordered_map<uint32_t, uint32_t> counts;
    for (size_t i = 0; i < n; ++i) ++counts[le::Get32(&image.rgba[i * 4])];
    std::unordered_map<uint32_t, uint8_t> index;
    if (counts.size() <= 256) {
        // The image's own colours, in order of first appearance.
        for (size_t i = 0; i < n; ++i) {
            uint32_t c = le::Get32(&image.rgba[i * 4]);
            if (index.emplace(c, static_cast<uint8_t>(out.colors.size())).second) out.colors.push_back(c);
        }
    } else {
        // Median cut over red, green, blue and alpha, weighted by how often each colour occurs.
        struct Entry {
            uint32_t color, count;
        };
        std::vector<Entry> all;
        all.reserve(counts.size());
        for (auto& kv : counts) all.push_back({kv.first, kv.second});
        std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.color < b.color; });
        struct Box {
            size_t begin, end;
        };
        std::vector<Box> boxes{{0, all.size()}};
        auto range = [&](const Box& b, int k) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, Channel(all[i].color, k));
                hi = std::max(hi, Channel(all[i].color, k));
            }
            return hi - lo;
        };
        while (boxes.size() < 256) {
            int best = -1, bestRange = 0, bestChannel = 0;
            for (size_t b = 0; b < boxes.size(); ++b) {
                if (boxes[b].end - boxes[b].begin < 2) continue;
                for (int k = 0; k < 4; ++k) {
                    int r = range(boxes[b], k);
                    if (r > bestRange) {
                        bestRange = r;
                        best = static_cast<int>(b);
                        bestChannel = k;
                    }
                }
            }
            if (best < 0) break;
            Box box = boxes[static_cast<size_t>(best)];
            std::sort(all.begin() + static_cast<long>(box.begin), all.begin() + static_cast<long>(box.end),
                      [&](const Entry& a, const Entry& b) {
                          return Channel(a.color, bestChannel) < Channel(b.color, bestChannel);
                      });
            uint64_t total = 0;
            for (size_t i = box.begin; i < box.end; ++i) total += all[i].count;
            uint64_t half = 0;
            size_t cut = box.begin + 1;
            for (size_t i = box.begin; i < box.end - 1; ++i) {
                half += all[i].count;
                cut = i + 1;
                if (half * 2 >= total) break;
            }
            boxes[static_cast<size_t>(best)] = {box.begin, cut};
            boxes.push_back({cut, box.end});
        }
        for (const Box& b : boxes) {
            double sum[4] = {0, 0, 0, 0};
            double weight = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                for (int k = 0; k < 4; ++k) sum[k] += Channel(all[i].color, k) * double(all[i].count);
                weight += all[i].count;
            }
            uint32_t c = 0;
            for (int k = 0; k < 4; ++k) c |= static_cast<uint32_t>(std::lround(sum[k] / weight)) << (8 * k);
            out.colors.push_back(c);
        }
    }
    out.indices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = le::Get32(&image.rgba[i * 4]);
        auto it = index.find(c);
        if (it == index.end()) {
            int best = 0;
            long bestDistance = -1;
            for (size_t p = 0; p < out.colors.size(); ++p) {
                long d = 0;
                for (int k = 0; k < 4; ++k) {
                    long e = Channel(c, k) - Channel(out.colors[p], k);
                    d += e * e;
                }
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = static_cast<int>(p);
                }
            }
            it = index.emplace(c, static_cast<uint8_t>(best)).first;
        }
        out.indices[i] = it->second;
    }
    return out;
}

// ---- Texture resource -----------------------------------------------------------------------------

bool CheckTextureOptions(const TextureOptions& o, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const bool palettised = Info(o.format).bits == 8;
    if (o.colorKey < -1 || o.colorKey > 255) return fail("a colour key is a palette index, 0 to 255");
    if (o.colorKey >= 0 && !palettised) return fail("only a palettised format (p8, p8-16) has a colour key");
    if (o.rowPadding < 0 || o.rowPadding > kTextureMaxRowBytes)
        return fail("a row padding is 0 to " + std::to_string(kTextureMaxRowBytes) + " bytes");
    if (o.frameRate < 0 || o.frameRate > 255) return fail("a frame rate is 0 to 255 frames a second");
    if (o.mipmaps && (!std::isfinite(o.mipDistance) || o.mipDistance <= 0.0f))
        return fail("a mip distance is a finite number above 0");
    return true;
}

std::vector<uint8_t> TextureResource(const Image& image, const TextureOptions& o, std::string* error) {
    if (image.width < 1 || image.height < 1 || image.rgba.size() != size_t(image.width) * image.height * 4) {
        if (error) *error = "empty or malformed image";
        return {};
    }
    if (!CheckTextureOptions(o, error)) return {};
    // The loader's limits: what it would refuse is not written.
    if (image.width > kTextureMaxSide || image.height > kTextureMaxSide) {
        if (error)
            *error = std::to_string(image.width) + " x " + std::to_string(image.height) +
                     " is larger than the engine's textures (" + std::to_string(kTextureMaxSide) + " x " +
                     std::to_string(kTextureMaxSide) + ")";
        return {};
    }
    if (static_cast<int64_t>(image.width) * Info(o.format).bits / 8 + o.rowPadding > kTextureMaxRowBytes) {
        if (error)
            *error = "a row of " + std::to_string(image.width * Info(o.format).bits / 8 + o.rowPadding) +
                     " bytes is longer than the engine's " + std::to_string(kTextureMaxRowBytes);
        return {};
    }
    // An image opaque throughout is stored without its alpha depth: the engine holds every model
    // with an 8-bit alpha texture for the translucent pass, whatever its texels, and a 32-bit
    // texture without alpha depth loads opaque.
    TextureFormat format = o.format;
    if (format == TextureFormat::RGBA32 && IsOpaque(image)) format = TextureFormat::RGB32;
    const FormatInfo& info = Info(format);
    const int bits = info.bits;
    const int rowBytes = image.width * bits / 8 + o.rowPadding;
    const bool palettised = bits == 8;
    PalettedImage pal;
    int colorKey = o.colorKey;
    int alphaDepth = info.alphaDepth;
    if (palettised) {
        pal = Quantise(image);
        if (o.autoColorKey && colorKey < 0) {
            for (size_t i = 0; i < pal.colors.size(); ++i)
                if ((pal.colors[i] >> 24) == 0) colorKey = static_cast<int>(i);
        }
        for (uint32_t c : pal.colors)
            if ((c >> 24) != 0xFF) alphaDepth = o.format == TextureFormat::P8 ? 8 : 1;
    }
    uint32_t flags = 0;
    if (alphaDepth) flags |= 0x200;
    if (o.mipmaps) flags |= 0x800;
    flags |= static_cast<uint32_t>(o.frameRate) & 0xFF;
    if (o.nextFrame) flags |= 0x2000;
    if (o.highQuality) flags |= 0x8000;
    if (o.dontConvert) flags |= 0x400000;

    ResourceBytes r;
    r.U32(static_cast<uint32_t>(image.width)).U32(static_cast<uint32_t>(image.height));
    r.U32(static_cast<uint32_t>(rowBytes)).U32(static_cast<uint32_t>(bits));
    r.U32(static_cast<uint32_t>(alphaDepth))
        .U32(colorKey < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(colorKey));
    r.U32(o.waveform).U32(0).U32(o.bumpMap).U32(flags).U32(o.classTemplate);
    float distance = o.mipmaps ? o.mipDistance : 32.0f;
    uint32_t distanceBits;
    std::memcpy(&distanceBits, &distance, 4);
    r.U32(distanceBits).U32(0).U32(o.compress ? 1u : 0u).U32(0);
    if (palettised) {
        const bool p16 = o.format == TextureFormat::P8_16;
        r.U32(p16 ? 2u : 1u).U32(static_cast<uint32_t>(pal.colors.size())).U32(0).U32(0);
        std::vector<uint8_t> table;
        for (size_t i = 0; i < 256; ++i) {
            uint32_t c = i < pal.colors.size() ? pal.colors[i] : 0;
            uint32_t cr = c & 0xFF, cg = (c >> 8) & 0xFF, cb = (c >> 16) & 0xFF, ca = c >> 24;
            if (p16) {
                le::Append16(table, ((ca >= 128) << 15) | ((cb >> 3) << 10) | ((cg >> 3) << 5) | (cr >> 3));
            } else {
                // Blue lowest; alpha 0x7F is opaque.
                uint32_t a = (ca * 127 + 127) / 255;
                uint32_t v = cb | (cg << 8) | (cr << 16) | (a << 24);
                for (int k = 0; k < 4; ++k) table.push_back(static_cast<uint8_t>(v >> (8 * k)));
            }
        }
        r.Raw(table.data(), table.size());
    }
    // Rows bottom-up.
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(rowBytes) * image.height);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            uint32_t cr = p[0], cg = p[1], cb = p[2], ca = p[3];
            switch (format) {
                case TextureFormat::P8:
                case TextureFormat::P8_16:
                    pixels.push_back(pal.indices[static_cast<size_t>(y) * image.width + x]);
                    break;
                case TextureFormat::RGB565:
                    le::Append16(pixels, ((cr >> 3) << 11) | ((cg >> 2) << 5) | (cb >> 3));
                    break;
                case TextureFormat::ARGB1555:
                    le::Append16(pixels,
                                 ((ca >= 128) << 15) | ((cr >> 3) << 10) | ((cg >> 3) << 5) | (cb >> 3));
                    break;
                case TextureFormat::ARGB4444:
                    le::Append16(pixels, ((ca >> 4) << 12) | ((cr >> 4) << 8) | ((cg >> 4) << 4) | (cb >> 4));
                    break;
                case TextureFormat::ARGB8332:
                    le::Append16(pixels, (ca << 8) | ((cr >> 5) << 5) | ((cg >> 5) << 2) | (cb >> 6));
                    break;
                case TextureFormat::RGB24:
                    pixels.insert(pixels.end(), {static_cast<uint8_t>(cb), static_cast<uint8_t>(cg),
                                                 static_cast<uint8_t>(cr)});
                    break;
                case TextureFormat::RGB32:
                    pixels.insert(pixels.end(), {static_cast<uint8_t>(cb), static_cast<uint8_t>(cg),
                                                 static_cast<uint8_t>(cr), 0});
                    break;
                case TextureFormat::RGBA32:
                    pixels.insert(pixels.end(), {static_cast<uint8_t>(cb), static_cast<uint8_t>(cg),
                                                 static_cast<uint8_t>(cr), static_cast<uint8_t>(ca)});
                    break;
            }
        }
        pixels.insert(pixels.end(), static_cast<size_t>(o.rowPadding), 0);
    }
    if (o.compress) {
        uLongf size = compressBound(static_cast<uLong>(pixels.size()));
        std::vector<uint8_t> packed(size);
        if (compress2(packed.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()), 9) != Z_OK) {
            if (error) *error = "compression failed";
            return {};
        }
        r.U32(static_cast<uint32_t>(size)).Raw(packed.data(), size);
    } else {
        r.Raw(pixels.data(), pixels.size());
    }
    return r.Bytes();
}

// ---- Debug font -----------------------------------------------------------------------------------

bool RenderFont(const std::string& glyphs, Image* image, std::string* error) {
    image->width = 128;
    image->height = 128;
    image->rgba.assign(128 * 128 * 4, 0);
    std::istringstream in(glyphs);
    std::string line;
    int number = 0;
    std::vector<int> seen(95, 0);
    auto fail = [&](const std::string& why) {
        if (error) *error = (number ? "line " + std::to_string(number) + ": " : std::string()) + why;
        return false;
    };
    while (NextListLine(in, line, number)) {
        std::istringstream f(line);
        std::string word;
        uint64_t code = 0;
        if (!(f >> word) || !ParseDecimal(word, 126, &code) || code < 32)
            return fail("a glyph starts with its character code, 32 to 126");
        const int i = static_cast<int>(code) - 32;
        if (seen[static_cast<size_t>(i)])
            return fail("character " + word + " was drawn on line " +
                        std::to_string(seen[static_cast<size_t>(i)]));
        seen[static_cast<size_t>(i)] = number;
        const int left = 7 * (i % 18) + 1;
        const int top = 128 - 10 * (i / 18 + 1) + 1;
        std::vector<std::string> rows;
        while (f >> word) rows.push_back(word);
        if (rows.size() != 7) return fail("a glyph has seven rows of five '.' or '#'");
        for (int y = 0; y < 7; ++y) {
            const std::string& row = rows[static_cast<size_t>(y)];
            if (row.size() != 5 || row.find_first_not_of(".#") != std::string::npos)
                return fail("a glyph has seven rows of five '.' or '#'");
            for (int x = 0; x < 5; ++x)
                if (row[static_cast<size_t>(x)] == '#') {
                    uint8_t* p = image->At(left + x, top + y);
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
        }
    }
    number = 0;
    for (int i = 0; i < 95; ++i)
        if (!seen[static_cast<size_t>(i)]) return fail("no glyph for character " + std::to_string(32 + i));
    return true;
}

bool FontGlyphRows(const std::string& glyphs, std::vector<uint8_t>* rows, std::string* error) {
    Image image;
    if (!RenderFont(glyphs, &image, error)) return false;
    rows->assign(95 * 7, 0);
    for (int i = 0; i < 95; ++i) {
        const int left = 7 * (i % 18) + 1;
        const int top = 128 - 10 * (i / 18 + 1) + 1;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (image.At(left + x, top + y)[3]) (*rows)[static_cast<size_t>(i * 7 + y)] |= 0x10 >> x;
    }
    return true;
}

std::string GlyphTableSource(const std::vector<uint8_t>& rows) {
    std::string out =
        "// Written by \"texturetool glyphs data/textures/debugfont.txt\" from the glyph text; regenerate\n"
        "// rather than edit.\n"
        "#include \"Engine/Texture/TextBitmap.h\"\n\n"
        "const uint8_t kTextBitmapGlyphs[95][7] = {\n";
    char line[96];
    for (size_t i = 0; i + 7 <= rows.size(); i += 7) {
        std::snprintf(line, sizeof line,
                      "    {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X},  // '%c'\n", rows[i],
                      rows[i + 1], rows[i + 2], rows[i + 3], rows[i + 4], rows[i + 5], rows[i + 6],
                      static_cast<char>(32 + i / 7));
        out += line;
    }
    out += "};\n";
    return out;
}

// ---- PNG ------------------------------------------------------------------------------------------

bool ReadPng(const std::string& path, Image* image, std::string* error) {
    std::vector<uint8_t> file;
    if (!ReadHostFile(path, &file, error, kMaxTextBytes)) return false;
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
        if (error) *error = path + ": " + png.message;
        return false;
    }
    // The header's size is checked before a buffer is made for it.
    if (png.width < 1 || png.height < 1 || png.width > kTextureMaxSide || png.height > kTextureMaxSide) {
        if (error)
            *error = path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                     " is larger than the engine's textures (" + std::to_string(kTextureMaxSide) + " x " +
                     std::to_string(kTextureMaxSide) + ")";
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        if (error) *error = path + ": " + png.message;
        png_image_free(&png);
        image->rgba.clear();
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr)) {
        if (error) *error = path + ": " + png.message;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
        if (error) *error = path + ": " + png.message;
        return false;
    }
    return WriteHostFileReplacing(path, bytes.data(), size, error);
}

// ---- Waveforms ------------------------------------------------------------------------------------

bool ParseWaveformText(const std::string& text, WaveformData* data, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    *data = WaveformData();
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        auto bad = [&](const std::string& what) {
            if (error) *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        auto count = [&](uint64_t* value) {
            std::string word, extra;
            return static_cast<bool>(words >> word) && !(words >> extra) &&
                   ParseDecimal(word, INT32_MAX, value) && *value >= 1;
        };
        uint64_t value = 0;
        if (first == "channels") {
            if (!data->values.empty()) return bad("channels come before the samples");
            if (!count(&value)) return bad("channels must be a decimal number from 1");
            data->channels = static_cast<int>(value);
        } else if (first == "rate") {
            if (!count(&value)) return bad("rate must be a decimal number from 1");
            data->rate = static_cast<int>(value);
        } else if (first == "format") {
            std::string f;
            words >> f;
            if (f == "s8")
                data->format = 0;
            else if (f == "s16")
                data->format = 1;
            else if (f == "s32")
                data->format = 2;
            else if (f == "float")
                data->format = 3;
            else
                return bad("unknown format " + f);
        } else {
            std::istringstream values(line);
            std::string word;
            int n = 0;
            while (values >> word) {
                double v = 0.0;
                if (!ParseFinite(word, &v) || (data->format == 3 && std::fabs(v) > double(FLT_MAX)))
                    return bad("not a finite number: '" + word + "'");
                data->values.push_back(v);
                ++n;
            }
            if (n != data->channels) return bad("a sample row needs one number per channel");
        }
    }
    if (data->values.empty()) {
        if (error) *error = "no samples";
        return false;
    }
    return true;
}

std::vector<uint8_t> WaveformResource(const std::string& name, const WaveformData& d) {
    std::vector<uint8_t> samples;
    for (double v : d.values) {
        switch (d.format) {
            case 0: {
                long s = std::clamp(std::lround(v), -128L, 127L);
                samples.push_back(static_cast<uint8_t>(s));
                break;
            }
            case 1: {
                long s = std::clamp(std::lround(v), -32768L, 32767L);
                le::Append16(samples, static_cast<uint32_t>(s));
                break;
            }
            case 2: {
                long long s = std::clamp(std::llround(v), -2147483648LL, 2147483647LL);
                uint32_t u = static_cast<uint32_t>(s);
                for (int k = 0; k < 4; ++k) samples.push_back(static_cast<uint8_t>(u >> (8 * k)));
                break;
            }
            default: {
                float f = static_cast<float>(v);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                for (int k = 0; k < 4; ++k) samples.push_back(static_cast<uint8_t>(u >> (8 * k)));
                break;
            }
        }
    }
    ResourceBytes r;
    r.Text(name).Text("").U32(0).U32(0).Text("");
    r.U32(static_cast<uint32_t>(d.channels))
        .U32(static_cast<uint32_t>(d.rate))
        .U32(static_cast<uint32_t>(d.format));
    r.U32(static_cast<uint32_t>(samples.size())).Raw(samples.data(), samples.size());
    return r.Bytes();
}

}  // namespace tools
