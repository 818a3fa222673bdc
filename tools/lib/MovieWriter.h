// Movie units (".vdu"): the encoder of the image decoder's intra pictures (colour conversion, 4:2:0,
// forward DCT, quantisation and the codes of ConsoleSdk/Ipu/IpuCodes.h), the movie header (0x342)
// with the picture offsets and the picture stream (0x343). docs/formats.md describes both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TextureWriter.h"

namespace tools {

constexpr uint16_t kMovieHeaderType = 0x342;
constexpr uint16_t kMovieStreamType = 0x343;
// The engine streams a movie in records of at most this many bytes from a picture's start: a
// single picture must be smaller.
constexpr uint32_t kMovieRecordBytes = 131072;
constexpr int kMovieMaxSide = 1024;
constexpr uint8_t kMoviePictureFlags = 0x80;  // an intra picture, 8-bit DC, zig-zag scan, linear scale
constexpr uint32_t kMovieStartCode = 0x00000100;
constexpr uint32_t kMovieEndCode = 0x000001B7;

struct MovieDesc {
    std::string name;
    uint32_t frameRate = 30;  // pictures a second, used at the engine's full rate
    int quantiser = 4;        // quantiser scale code 1 (finest) to 31
    uint32_t a = 0, b = 0;    // carried in the header only
};

// The macroblocks of one picture, width and height multiples of 16, RGBA top-down (alpha
// ignored). With `slices` (the standard elementary stream's form) every macroblock row opens with
// a slice start code and its DC predictors start afresh; otherwise the picture is one run of
// macroblocks, as the unit's IDEC reads it. The bits end on a byte boundary.
std::vector<uint8_t> EncodeIntraPicture(const Image& picture, int quantiser, bool slices = false);

// Header and stream resources of a movie; false with a message (sides not multiples of 16, of 0
// or beyond 1024, pictures of different sizes, no pictures, a quantiser outside 1-31, a frame
// rate outside 1-1000, or a picture of 131,072 bytes or more).
struct MovieUnit {
    std::vector<uint8_t> header;
    std::vector<uint8_t> stream;
    std::vector<uint32_t> offsets;  // picture count + 1
};
bool MovieResources(const MovieDesc& d, const std::vector<Image>& pictures, MovieUnit* out,
                    std::string* error);

// The same, a picture at a time, so that a long movie is never held as pictures.
class MovieEncoder {
public:
    explicit MovieEncoder(MovieDesc d) : m_desc(std::move(d)) {}
    bool Add(const Image& picture, std::string* error);
    bool Finish(MovieUnit* out, std::string* error);

private:
    MovieDesc m_desc;
    MovieUnit m_unit;
    int m_width = 0, m_height = 0;
    size_t m_count = 0;
};

// The same pictures as a standard intra-only elementary video stream (sequence header with the
// unit's default intra matrix, sequence and picture coding extensions, slices) that common video
// decoders read: a peer decoder's reference for the benchmarks.
std::vector<uint8_t> ElementaryStream(const std::vector<Image>& pictures, int quantiser,
                                      uint32_t frameRateCode = 5);

}  // namespace tools
