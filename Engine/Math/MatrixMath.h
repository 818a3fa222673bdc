// Small helpers on 3x3 row-major matrices shared by the frame types.
#pragma once

#include "Engine/Math/MathLanes.h"

// out = a * b; out may alias a or b. Each row of the product is worked out in lanes, every element
// with the scalar form's multiplies and adds in its order ((a0 b0 + a1 b1) + a2 b2), so results
// are bit for bit the scalar ones.
inline void MatMul3x3(float out[3][3], const float a[3][3], const float b[3][3]) {
    using MathLanes::V4;
    const V4 b0 = MathLanes::Load(b, 0);  // b[0][0..2], then b[1][0]
    const V4 b1 = MathLanes::Load(b, 3);  // b[1][0..2], then b[2][0]
    const V4 b2 = __builtin_shufflevector(MathLanes::Load(b, 5), V4{}, 1, 2, 3, 4);  // b[2][0..2], 0
    V4 r[3];
    for (int i = 0; i < 3; ++i) {
        const float x = a[i][0], y = a[i][1], z = a[i][2];
        r[i] = V4{x, x, x, x} * b0 + V4{y, y, y, y} * b1 + V4{z, z, z, z} * b2;
    }
    // Rows 0 and 1 by whole lanes (row 1 then overwrites the spare lane of row 0); row 2 by the
    // four floats ending the matrix, its first lane carrying row 1's last element.
    MathLanes::Store(out, 0, r[0]);
    MathLanes::Store(out, 3, r[1]);
    MathLanes::Store(out, 5, __builtin_shufflevector(r[1], r[2], 2, 4, 5, 6));
}
