#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"

// A unit normal in four signed bytes: each component times 127, truncated; the fourth is 127.
struct CompressedNormal {
    int8_t x, y, z, w;

    static int8_t FromFloat(float f) { return static_cast<int8_t>(static_cast<int>(f * 127.0f)); }
    static float ToFloat(int8_t b) { return static_cast<float>(b) * 0.007874016f; }
    void Pack(const VECTOR3D& n) {
        x = FromFloat(n.x);
        y = FromFloat(n.y);
        z = FromFloat(n.z);
        w = 127;
    }
    VECTOR3D Unpack() const { return VECTOR3D(ToFloat(x), ToFloat(y), ToFloat(z)); }
};
static_assert(sizeof(CompressedNormal) == 4, "a compressed normal is four bytes");
