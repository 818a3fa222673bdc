// VECTOR4D: the four-float form the skinning and vector-unit code fill; 16-byte aligned so that the
// whole vector moves in one 128-bit load or store.
#pragma once

#include "Engine/Math/VECTOR3D.h"

struct alignas(16) VECTOR4D {
    float x, y, z, w;

    constexpr VECTOR4D() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr VECTOR4D(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    VECTOR4D(const VECTOR4D&) = default;
    VECTOR4D& operator=(const VECTOR4D&) = default;

    // Takes x, y, z from v. All four lanes are written at once; w gets 0 (callers set it when it
    // matters).
    VECTOR4D& operator=(const VECTOR3D& v) {
        *this = VECTOR4D(v.x, v.y, v.z, 0.0f);
        return *this;
    }

    bool operator==(const VECTOR4D& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const VECTOR4D& b) const { return !(*this == b); }
};

static_assert(sizeof(VECTOR4D) == 16 && alignof(VECTOR4D) == 16, "VECTOR4D is one 128-bit quantity");
