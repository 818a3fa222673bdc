// Four-float lanes for the hot 3x3 products. Each lane does the same multiplies and adds, in the
// same order, as the scalar form, so results are bit for bit the same; only the loads and stores
// are shared. Loads never read past the nine (or twelve) floats they are given.
#pragma once

#include <cstring>

namespace MathLanes {

typedef float V4 __attribute__((vector_size(16)));

// Four floats from float index i of an object's bytes.
inline V4 Load(const void* base, int i) {
    V4 v;
    std::memcpy(&v, static_cast<const char*>(base) + 4 * i, sizeof v);
    return v;
}
inline void Store(void* base, int i, V4 v) { std::memcpy(static_cast<char*>(base) + 4 * i, &v, sizeof v); }
typedef int I4 __attribute__((vector_size(16)));

// v with lane 0 replaced by f.
inline V4 WithLane0(V4 v, float f) { return __builtin_shufflevector(v, V4{f, f, f, f}, 4, 1, 2, 3); }
// v with lane 3 replaced by -0.0f (bits only: an add of -0 is exact for every value).
inline V4 WithNegZero3(V4 v) {
    I4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits & I4{-1, -1, -1, 0}) | I4{0, 0, 0, static_cast<int>(0x80000000u)};
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A row-major 3x3 matrix's columns in lanes (row 0, row 0, row 1, row 2): one shuffle each.
inline void Columns(const float (&m)[3][3], V4& c0, V4& c1, V4& c2) {
    const V4 a = Load(m, 0), b = Load(m, 3), c = Load(m, 4), d = Load(m, 5);
    c0 = __builtin_shufflevector(a, b, 0, 0, 4, 7);
    c1 = __builtin_shufflevector(a, c, 1, 1, 4, 7);
    c2 = __builtin_shufflevector(a, d, 2, 2, 4, 7);
}

}  // namespace MathLanes
