#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Math/PackedColor.h"

namespace {
namespace packedcolortest_cpp {

struct Bytes {
    unsigned char r, g, b, a;
};

Bytes StoredBytes(const PackedColor& c) {
    Bytes out;
    std::memcpy(&out, &c, 4);
    return out;
}

TEST(PackedColor, SetHalvesAndRoundsOpaqueAlpha) {
    struct Case {
        unsigned int r, g, b, a;
        Bytes stored;
    } cases[] = {
        {255, 255, 255, 255, {0x7F, 0x7F, 0x7F, 0x80}},
        {0, 0, 0, 255, {0, 0, 0, 0x80}},
        {255, 0, 0, 253, {0x7F, 0, 0, 0x7E}},
        {0, 0, 0, 254, {0, 0, 0, 0x80}},
        {256, 0, 0, 0, {0x80, 0, 0, 0}},  // not clamped
        {512, 0, 0, 0, {0, 0, 0, 0}},     // wraps in the byte
        {10, 21, 100, 1, {5, 10, 50, 0}},
    };
    for (const Case& c : cases) {
        PackedColor col;
        col.Set(c.r, c.g, c.b, c.a);
        Bytes got = StoredBytes(col);
        EXPECT_EQ(got.r, c.stored.r);
        EXPECT_EQ(got.g, c.stored.g);
        EXPECT_EQ(got.b, c.stored.b);
        EXPECT_EQ(got.a, c.stored.a) << "alpha " << c.a;
    }
}

TEST(PackedColor, ChannelsReturnDoubledBytes) {
    PackedColor c;
    c.Set(255, 128, 7, 255);
    EXPECT_EQ(c.Red(), 254u);
    EXPECT_EQ(c.Green(), 128u);
    EXPECT_EQ(c.Blue(), 6u);
    // A stored 0x80 reads back as 256.
    PackedColor full(0x00808080u);
    EXPECT_EQ(full.Red(), 256u);
    EXPECT_EQ(full.Green(), 256u);
    EXPECT_EQ(full.Blue(), 256u);
}

TEST(PackedColor, WordIsLittleEndianRgba) {
    PackedColor c(0x80102030u);
    Bytes b = StoredBytes(c);
    EXPECT_EQ(b.r, 0x30);
    EXPECT_EQ(b.g, 0x20);
    EXPECT_EQ(b.b, 0x10);
    EXPECT_EQ(b.a, 0x80);
    EXPECT_EQ(c.GetPacked(), 0x80102030u);
}

}  // namespace packedcolortest_cpp
}  // namespace
