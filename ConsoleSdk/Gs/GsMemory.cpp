#include "ConsoleSdk/Gs/GsMemory.h"

#include <cstdlib>
#include <cstring>

#include "ConsoleSdk/Gs/Gs.h"

namespace sdk::gs {
namespace {

// Block order within a page, by block row and column.
constexpr uint8_t kBlock32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                    {2, 3, 6, 7, 18, 19, 22, 23},
                                    {8, 9, 12, 13, 24, 25, 28, 29},
                                    {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr uint8_t kBlockZ32[4][8] = {{24, 25, 28, 29, 8, 9, 12, 13},
                                     {26, 27, 30, 31, 10, 11, 14, 15},
                                     {16, 17, 20, 21, 0, 1, 4, 5},
                                     {18, 19, 22, 23, 2, 3, 6, 7}};
constexpr uint8_t kBlock16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                                    {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr uint8_t kBlock16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26},  {9, 11, 25, 27},
                                     {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};
constexpr uint8_t kBlockZ16[8][4] = {{24, 26, 16, 18}, {25, 27, 17, 19}, {28, 30, 20, 22}, {29, 31, 21, 23},
                                     {8, 10, 0, 2},    {9, 11, 1, 3},    {12, 14, 4, 6},   {13, 15, 5, 7}};

// Pixel order within a block.
constexpr uint8_t kColumn32[8][8] = {{0, 1, 4, 5, 8, 9, 12, 13},       {2, 3, 6, 7, 10, 11, 14, 15},
                                     {16, 17, 20, 21, 24, 25, 28, 29}, {18, 19, 22, 23, 26, 27, 30, 31},
                                     {32, 33, 36, 37, 40, 41, 44, 45}, {34, 35, 38, 39, 42, 43, 46, 47},
                                     {48, 49, 52, 53, 56, 57, 60, 61}, {50, 51, 54, 55, 58, 59, 62, 63}};
constexpr uint8_t kColumn16[8][16] = {
    {0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27},
    {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31},
    {32, 34, 40, 42, 48, 50, 56, 58, 33, 35, 41, 43, 49, 51, 57, 59},
    {36, 38, 44, 46, 52, 54, 60, 62, 37, 39, 45, 47, 53, 55, 61, 63},
    {64, 66, 72, 74, 80, 82, 88, 90, 65, 67, 73, 75, 81, 83, 89, 91},
    {68, 70, 76, 78, 84, 86, 92, 94, 69, 71, 77, 79, 85, 87, 93, 95},
    {96, 98, 104, 106, 112, 114, 120, 122, 97, 99, 105, 107, 113, 115, 121, 123},
    {100, 102, 108, 110, 116, 118, 124, 126, 101, 103, 109, 111, 117, 119, 125, 127}};
constexpr uint8_t kColumn8Top[8][16] = {
    {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54},
    {8, 12, 24, 28, 40, 44, 56, 60, 10, 14, 26, 30, 42, 46, 58, 62},
    {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23},
    {41, 45, 57, 61, 9, 13, 25, 29, 43, 47, 59, 63, 11, 15, 27, 31},
    {96, 100, 112, 116, 64, 68, 80, 84, 98, 102, 114, 118, 66, 70, 82, 86},
    {104, 108, 120, 124, 72, 76, 88, 92, 106, 110, 122, 126, 74, 78, 90, 94},
    {65, 69, 81, 85, 97, 101, 113, 117, 67, 71, 83, 87, 99, 103, 115, 119},
    {73, 77, 89, 93, 105, 109, 121, 125, 75, 79, 91, 95, 107, 111, 123, 127}};
constexpr uint8_t kColumn4Top[8][32] = {
    {0, 8,  32, 40, 64, 72, 96,  104, 2, 10, 34, 42, 66, 74, 98,  106,
     4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110},
    {16, 24, 48, 56, 80, 88, 112, 120, 18, 26, 50, 58, 82, 90, 114, 122,
     20, 28, 52, 60, 84, 92, 116, 124, 22, 30, 54, 62, 86, 94, 118, 126},
    {65, 73, 97,  105, 1, 9,  33, 41, 67, 75, 99,  107, 3, 11, 35, 43,
     69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47},
    {81, 89, 113, 121, 17, 25, 49, 57, 83, 91, 115, 123, 19, 27, 51, 59,
     85, 93, 117, 125, 21, 29, 53, 61, 87, 95, 119, 127, 23, 31, 55, 63},
    {192, 200, 224, 232, 128, 136, 160, 168, 194, 202, 226, 234, 130, 138, 162, 170,
     196, 204, 228, 236, 132, 140, 164, 172, 198, 206, 230, 238, 134, 142, 166, 174},
    {208, 216, 240, 248, 144, 152, 176, 184, 210, 218, 242, 250, 146, 154, 178, 186,
     212, 220, 244, 252, 148, 156, 180, 188, 214, 222, 246, 254, 150, 158, 182, 190},
    {129, 137, 161, 169, 193, 201, 225, 233, 131, 139, 163, 171, 195, 203, 227, 235,
     133, 141, 165, 173, 197, 205, 229, 237, 135, 143, 167, 175, 199, 207, 231, 239},
    {145, 153, 177, 185, 209, 217, 241, 249, 147, 155, 179, 187, 211, 219, 243, 251,
     149, 157, 181, 189, 213, 221, 245, 253, 151, 159, 183, 191, 215, 223, 247, 255}};

constexpr SwizzleTables BuildSwizzle() {
    SwizzleTables t{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            t.ct32[y][x] = uint16_t(kBlock32[(y >> 3) & 3][(x >> 3) & 7] * 256 + kColumn32[y & 7][x & 7] * 4);
            t.z32[y][x] = uint16_t(kBlockZ32[(y >> 3) & 3][(x >> 3) & 7] * 256 + kColumn32[y & 7][x & 7] * 4);
        }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int col = kColumn16[y & 7][x & 15] * 2;
            t.ct16[y][x] = uint16_t(kBlock16[(y >> 3) & 7][(x >> 4) & 3] * 256 + col);
            t.ct16s[y][x] = uint16_t(kBlock16S[(y >> 3) & 7][(x >> 4) & 3] * 256 + col);
            t.z16[y][x] = uint16_t(kBlockZ16[(y >> 3) & 7][(x >> 4) & 3] * 256 + col);
        }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            t.t8[y][x] = uint16_t(kBlock32[(y >> 4) & 3][(x >> 4) & 7] * 256 + kColumn8Top[y & 7][x & 15] +
                                  ((y & 8) ? 128 : 0));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            t.t4[y][x] = uint16_t(kBlock16[(y >> 4) & 7][(x >> 5) & 3] * 512 + kColumn4Top[y & 7][x & 31] +
                                  ((y & 8) ? 256 : 0));
    return t;
}

}  // namespace

LocalMemory::LocalMemory() : m_bytes(static_cast<uint8_t*>(std::aligned_alloc(64, kSize))) { Clear(); }
LocalMemory::~LocalMemory() { std::free(m_bytes); }
void LocalMemory::Clear() { std::memset(m_bytes, 0, kSize); }

constexpr SwizzleTables kSwizzle = BuildSwizzle();

int BitsPerPixel(uint32_t psm) {
    switch (psm) {
        case PSMCT32:
        case PSMZ32:
        case PSMT8H:
        case PSMT4HL:
        case PSMT4HH:
            return 32;
        case PSMCT24:
        case PSMZ24:
            return 24;
        case PSMCT16:
        case PSMCT16S:
        case PSMZ16:
        case PSMZ16S:
            return 16;
        case PSMT8:
            return 8;
        case PSMT4:
            return 4;
        default:
            return 0;
    }
}

uint32_t LocalMemory::Read(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y) const {
    switch (psm) {
        case PSMCT32:
            return Read32(Offset32(bp, bw, x, y));
        case PSMCT24:
            return Read32(Offset32(bp, bw, x, y)) & 0xFFFFFF;
        case PSMZ32:
            return Read32(OffsetZ32(bp, bw, x, y));
        case PSMZ24:
            return Read32(OffsetZ32(bp, bw, x, y)) & 0xFFFFFF;
        case PSMCT16:
            return Read16(Offset16(bp, bw, x, y));
        case PSMCT16S:
            return Read16(Offset16S(bp, bw, x, y));
        case PSMZ16:
        case PSMZ16S:
            return Read16(OffsetZ16(bp, bw, x, y));
        case PSMT8:
            return m_bytes[Offset8(bp, bw, x, y)];
        case PSMT4: {
            uint32_t n = Nibble4(bp, bw, x, y);
            return (m_bytes[n >> 1] >> ((n & 1) * 4)) & 15;
        }
        case PSMT8H:
            return Read32(Offset32(bp, bw, x, y)) >> 24;
        case PSMT4HL:
            return (Read32(Offset32(bp, bw, x, y)) >> 24) & 15;
        case PSMT4HH:
            return Read32(Offset32(bp, bw, x, y)) >> 28;
        default:
            return 0;
    }
}

void LocalMemory::Write(uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, uint32_t v) {
    switch (psm) {
        case PSMCT32:
            Write32(Offset32(bp, bw, x, y), v);
            return;
        case PSMZ32:
            Write32(OffsetZ32(bp, bw, x, y), v);
            return;
        case PSMCT24:
        case PSMZ24: {
            uint32_t o = psm == PSMCT24 ? Offset32(bp, bw, x, y) : OffsetZ32(bp, bw, x, y);
            Write32(o, (Read32(o) & 0xFF000000u) | (v & 0xFFFFFF));
            return;
        }
        case PSMCT16:
            Write16(Offset16(bp, bw, x, y), uint16_t(v));
            return;
        case PSMCT16S:
            Write16(Offset16S(bp, bw, x, y), uint16_t(v));
            return;
        case PSMZ16:
        case PSMZ16S:
            Write16(OffsetZ16(bp, bw, x, y), uint16_t(v));
            return;
        case PSMT8:
            m_bytes[Offset8(bp, bw, x, y)] = uint8_t(v);
            return;
        case PSMT4: {
            uint32_t n = Nibble4(bp, bw, x, y);
            uint8_t& b = m_bytes[n >> 1];
            b = (n & 1) ? uint8_t((b & 0x0F) | ((v & 15) << 4)) : uint8_t((b & 0xF0) | (v & 15));
            return;
        }
        case PSMT8H: {
            uint32_t o = Offset32(bp, bw, x, y);
            Write32(o, (Read32(o) & 0x00FFFFFFu) | (v << 24));
            return;
        }
        case PSMT4HL: {
            uint32_t o = Offset32(bp, bw, x, y);
            Write32(o, (Read32(o) & 0xF0FFFFFFu) | ((v & 15) << 24));
            return;
        }
        case PSMT4HH: {
            uint32_t o = Offset32(bp, bw, x, y);
            Write32(o, (Read32(o) & 0x0FFFFFFFu) | ((v & 15) << 28));
            return;
        }
        default:
            return;
    }
}

}  // namespace sdk::gs
