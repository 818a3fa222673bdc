// PackedColor: a 32-bit colour in the form the graphics synthesizer takes directly, bytes red,
// green, blue, alpha in memory order, each at half intensity so that 0x80 is full.
#pragma once

#include <cstdint>

class PackedColor {
public:
    constexpr PackedColor() : r(0), g(0), b(0), a(0) {}
    // The word is already in stored form (little-endian: alpha in the top byte, red in the low one).
    constexpr PackedColor(unsigned int packed)
        : r(static_cast<unsigned char>(packed & 0xFF)),
          g(static_cast<unsigned char>((packed >> 8) & 0xFF)),
          b(static_cast<unsigned char>((packed >> 16) & 0xFF)),
          a(static_cast<unsigned char>((packed >> 24) & 0xFF)) {}

    // Takes 0-255 values and stores them halved. Alpha 254 and 255 become 0x80 (fully opaque);
    // values above 255 are not clamped and wrap in the byte.
    void Set(unsigned int red, unsigned int green, unsigned int blue, unsigned int alpha) {
        r = static_cast<unsigned char>((red >> 1) & 0xFF);
        g = static_cast<unsigned char>((green >> 1) & 0xFF);
        b = static_cast<unsigned char>((blue >> 1) & 0xFF);
        unsigned int half = alpha >> 1;
        a = static_cast<unsigned char>(half == 127 ? 128 : (half & 0xFF));
    }

    // The stored byte doubled: 0-254, or 256 for a stored 0x80.
    unsigned int Red() const { return static_cast<unsigned int>(r) * 2; }
    unsigned int Green() const { return static_cast<unsigned int>(g) * 2; }
    unsigned int Blue() const { return static_cast<unsigned int>(b) * 2; }

    // The stored form as a word.
    unsigned int GetPacked() const {
        return static_cast<unsigned int>(r) | (static_cast<unsigned int>(g) << 8) |
               (static_cast<unsigned int>(b) << 16) | (static_cast<unsigned int>(a) << 24);
    }

    bool operator==(const PackedColor& o) const { return GetPacked() == o.GetPacked(); }
    bool operator!=(const PackedColor& o) const { return !(*this == o); }

    // Stored bytes, half intensity.
    unsigned char r, g, b, a;
};

static_assert(sizeof(PackedColor) == 4, "PackedColor is one 32-bit word");
