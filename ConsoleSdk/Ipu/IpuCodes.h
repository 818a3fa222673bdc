// The code tables of the image decoder's intra macroblock stream, header only so that the movie
// tool's encoder writes exactly what the decoder stand-in reads: the DCT coefficient codes (run,
// level) of the first coefficient table, the DC size codes, the two scan orders, the default intra
// quantiser matrix, the non-linear quantiser scales and the integer inverse-DCT basis.
#pragma once

#include <cmath>
#include <cstdint>

namespace sdk::ipu::codes {

// A code as the stream holds it: `length` bits, the last bit of `bits` last. Coefficient codes are
// followed by a sign bit (1 negative).
struct RunLevelCode {
    uint16_t bits;
    uint8_t length;
    uint8_t run;
    uint8_t level;
};

// "11": run 0 level 1 (never the first coefficient of a non-intra block, which intra decode has
// none of); "10" ends the block; "000001" escapes: 6 bits run, 12 bits signed level.
constexpr uint16_t kEndOfBlockBits = 0x2;
constexpr int kEndOfBlockLength = 2;
constexpr uint16_t kEscapeBits = 0x1;
constexpr int kEscapeLength = 6;

constexpr RunLevelCode kCoefficientCodes[] = {
    {0x3, 2, 0, 1},    {0x3, 3, 1, 1},    {0x4, 4, 0, 2},    {0x5, 4, 2, 1},    {0x5, 5, 0, 3},
    {0x7, 5, 3, 1},    {0x6, 5, 4, 1},    {0x6, 6, 1, 2},    {0x7, 6, 5, 1},    {0x5, 6, 6, 1},
    {0x4, 6, 7, 1},    {0x6, 7, 0, 4},    {0x4, 7, 2, 2},    {0x7, 7, 8, 1},    {0x5, 7, 9, 1},
    {0x26, 8, 0, 5},   {0x21, 8, 0, 6},   {0x25, 8, 1, 3},   {0x24, 8, 3, 2},   {0x27, 8, 10, 1},
    {0x23, 8, 11, 1},  {0x22, 8, 12, 1},  {0x20, 8, 13, 1},  {0xA, 10, 0, 7},   {0xC, 10, 1, 4},
    {0xB, 10, 2, 3},   {0xF, 10, 4, 2},   {0x9, 10, 5, 2},   {0xE, 10, 14, 1},  {0xD, 10, 15, 1},
    {0x8, 10, 16, 1},  {0x1D, 12, 0, 8},  {0x18, 12, 0, 9},  {0x13, 12, 0, 10}, {0x10, 12, 0, 11},
    {0x1B, 12, 1, 5},  {0x14, 12, 2, 4},  {0x1C, 12, 3, 3},  {0x12, 12, 4, 3},  {0x1E, 12, 6, 2},
    {0x15, 12, 7, 2},  {0x11, 12, 8, 2},  {0x1F, 12, 17, 1}, {0x1A, 12, 18, 1}, {0x19, 12, 19, 1},
    {0x17, 12, 20, 1}, {0x16, 12, 21, 1}, {0x1A, 13, 0, 12}, {0x19, 13, 0, 13}, {0x18, 13, 0, 14},
    {0x17, 13, 0, 15}, {0x16, 13, 1, 6},  {0x15, 13, 1, 7},  {0x14, 13, 2, 5},  {0x13, 13, 3, 4},
    {0x12, 13, 5, 3},  {0x11, 13, 9, 2},  {0x10, 13, 10, 2}, {0x1F, 13, 22, 1}, {0x1E, 13, 23, 1},
    {0x1D, 13, 24, 1}, {0x1C, 13, 25, 1}, {0x1B, 13, 26, 1}, {0x1F, 14, 0, 16}, {0x1E, 14, 0, 17},
    {0x1D, 14, 0, 18}, {0x1C, 14, 0, 19}, {0x1B, 14, 0, 20}, {0x1A, 14, 0, 21}, {0x19, 14, 0, 22},
    {0x18, 14, 0, 23}, {0x17, 14, 0, 24}, {0x16, 14, 0, 25}, {0x15, 14, 0, 26}, {0x14, 14, 0, 27},
    {0x13, 14, 0, 28}, {0x12, 14, 0, 29}, {0x11, 14, 0, 30}, {0x10, 14, 0, 31}, {0x18, 15, 0, 32},
    {0x17, 15, 0, 33}, {0x16, 15, 0, 34}, {0x15, 15, 0, 35}, {0x14, 15, 0, 36}, {0x13, 15, 0, 37},
    {0x12, 15, 0, 38}, {0x11, 15, 0, 39}, {0x10, 15, 0, 40}, {0x1F, 15, 1, 8},  {0x1E, 15, 1, 9},
    {0x1D, 15, 1, 10}, {0x1C, 15, 1, 11}, {0x1B, 15, 1, 12}, {0x1A, 15, 1, 13}, {0x19, 15, 1, 14},
    {0x13, 16, 1, 15}, {0x12, 16, 1, 16}, {0x11, 16, 1, 17}, {0x10, 16, 1, 18}, {0x14, 16, 6, 3},
    {0x1A, 16, 11, 2}, {0x19, 16, 12, 2}, {0x18, 16, 13, 2}, {0x17, 16, 14, 2}, {0x16, 16, 15, 2},
    {0x15, 16, 16, 2}, {0x1F, 16, 27, 1}, {0x1E, 16, 28, 1}, {0x1D, 16, 29, 1}, {0x1C, 16, 30, 1},
    {0x1B, 16, 31, 1},
};

// DC size codes, indexed by size 0-11.
struct Code {
    uint16_t bits;
    uint8_t length;
};
constexpr Code kDcSizeLuma[12] = {{0x4, 3},  {0x0, 2},  {0x1, 2},  {0x5, 3},  {0x6, 3},   {0xE, 4},
                                  {0x1E, 5}, {0x3E, 6}, {0x7E, 7}, {0xFE, 8}, {0x1FE, 9}, {0x1FF, 9}};
constexpr Code kDcSizeChroma[12] = {{0x0, 2},  {0x1, 2},  {0x2, 2},  {0x6, 3},   {0xE, 4},    {0x1E, 5},
                                    {0x3E, 6}, {0x7E, 7}, {0xFE, 8}, {0x1FE, 9}, {0x3FE, 10}, {0x3FF, 10}};

// Scan position -> raster index of the 8 x 8 block.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr uint8_t kAlternate[64] = {0,  8,  16, 24, 1, 9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                    41, 33, 26, 18, 3, 11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                    51, 59, 20, 28, 5, 13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                    53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

// Raster order; the unit starts with it after a reset.
constexpr uint8_t kDefaultIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                             19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                             22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                             26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// Quantiser scale of a 5-bit code: linear (code x 2) or, with the control register's QST bit, this.
constexpr uint8_t kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
                                         24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

inline int QuantiserScale(int code, bool nonLinear) {
    return nonLinear ? kNonLinearScale[code & 31] : 2 * (code & 31);
}

// The inverse DCT is exact integer arithmetic: f[y][x] = (sum over v, u of B[v][y] B[u][x] F[v][u]
// + 2^25) >> 26, with B[k][n] = round(2^13 s(k) cos((2n + 1) k pi / 16)), s(0) = sqrt(1/8), else 1/2,
// and the result clamped to 0-255. The sum is the same in any order, so a fast separable form and
// a plain four-fold loop agree to the bit.
constexpr int kIdctShift = 26;
struct IdctBasis {
    int32_t b[8][8];
    IdctBasis() {
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n) {
                const double s = k == 0 ? std::sqrt(0.125) : 0.5;
                b[k][n] =
                    static_cast<int32_t>(std::lround(8192.0 * s * std::cos((2 * n + 1) * k * pi / 16.0)));
            }
    }
};

// Full-range YCbCr to RGB with 16-bit fixed-point factors (chroma shared by 2 x 2 pixels).
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline void YCbCrToRgb(int y, int cb, int cr, uint8_t* rgb) {
    cb -= 128;
    cr -= 128;
    rgb[0] = ClampByte(y + ((91881 * cr + 32768) >> 16));
    rgb[1] = ClampByte(y + ((-22554 * cb - 46802 * cr + 32768) >> 16));
    rgb[2] = ClampByte(y + ((116130 * cb + 32768) >> 16));
}

}  // namespace sdk::ipu::codes
