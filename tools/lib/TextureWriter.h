// Writers of the texture resource (type 64) and the waveform resource (0x60), the PNG reader and
// the colour quantiser the texture tool uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr uint16_t kTextureResourceType = 64;
constexpr uint16_t kWaveformResourceType = 0x60;

// An image as 8-bit RGBA, rows top-down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The stored pixel formats of a texture file.
enum class TextureFormat {
    P8,        // 8-bit indices, 256 palette entries of 32 bits
    P8_16,     // 8-bit indices, 256 palette entries of 16 bits (1-5-5-5)
    RGB565,    // 16 bits, no alpha
    ARGB1555,  // 16 bits, one-bit alpha
    ARGB4444,  // 16 bits, four-bit alpha
    ARGB8332,  // 16 bits, eight-bit alpha and 3-3-2 colour
    RGB24,     // 24 bits, blue in the lowest byte
    RGB32,     // 32 bits, no alpha
    RGBA32,    // 32 bits, eight-bit alpha
};

bool ParseTextureFormat(const std::string& name, TextureFormat* format);
const char* TextureFormatName(TextureFormat format);
int BitsOf(TextureFormat format);

struct TextureOptions {
    TextureFormat format = TextureFormat::RGBA32;
    bool compress = false;
    // A mip distance below 32 level units makes the engine build mip levels.
    bool mipmaps = false;
    float mipDistance = 32.0f;
    // Palette index shown transparent (palettised formats); with -1 a fully transparent pixel
    // gets one made for it when the image has any.
    int colorKey = -1;
    bool autoColorKey = false;
    int rowPadding = 0;  // bytes added to each file row
    int frameRate = 0;   // animation frames per second of the first frame of a run
    bool nextFrame = false;
    bool highQuality = false;
    bool dontConvert = false;
    uint32_t waveform = 0;
    uint32_t classTemplate = 0;
    uint32_t bumpMap = 0;
};

// A palette of at most 256 RGBA colours and one index per pixel.
struct PalettedImage {
    std::vector<uint32_t> colors;  // r | g << 8 | b << 16 | a << 24
    std::vector<uint8_t> indices;  // top-down
};

// The image's own colours when it has at most 256, else a median-cut palette of 256.
PalettedImage Quantise(const Image& image);

// False with a message when an option holds what the engine would refuse (a colour key outside
// the palette or on a format without one, a negative or too long row padding, a frame rate
// beyond 255, a mip distance that is not a finite number above 0).
bool CheckTextureOptions(const TextureOptions& options, std::string* error);
// The texture resource; empty with a message in *error when the image cannot be written (see
// CheckTextureOptions; sides beyond the engine's 4096, rows beyond its 16,384 bytes).
// rgba32 of an image opaque throughout is written as rgb32, which has no alpha depth.
std::vector<uint8_t> TextureResource(const Image& image, const TextureOptions& options, std::string* error);

// The debug text font from its glyph text (every character once, each with seven rows of five
// '.' or '#'; false naming the line otherwise): 95 glyphs in cells of 7 x 10, 18 cells to a row, the
// first row at the bottom of a 128 x 128 image; ink is white and opaque, the rest transparent.
bool RenderFont(const std::string& glyphs, Image* image, std::string* error);
// The same glyphs as the engine's built-in table: 95 x 7 rows of five bits (bit 4 leftmost),
// written as the C++ source of that table.
bool FontGlyphRows(const std::string& glyphs, std::vector<uint8_t>* rows, std::string* error);
std::string GlyphTableSource(const std::vector<uint8_t>& rows);

// A PNG file as RGBA (any colour type and depth); refused before decoding when its header claims
// sides beyond the engine's textures. WritePng replaces its file whole.
bool ReadPng(const std::string& path, Image* image, std::string* error);
bool WritePng(const std::string& path, const Image& image, std::string* error);

// Waveform samples from a text: lines "channels N", "rate N", "format s8|s16|s32|float", then
// sample rows of N comma- or blank-separated values; '#' starts a comment.
struct WaveformData {
    int channels = 1;
    int rate = 1;
    int format = 1;
    std::vector<double> values;  // interleaved
};
bool ParseWaveformText(const std::string& text, WaveformData* data, std::string* error);
// The waveform resource: the common unit header, then channels, rate, format, size and samples.
std::vector<uint8_t> WaveformResource(const std::string& name, const WaveformData& data);

}  // namespace tools
