// Small helpers on 3x3 row-major matrices shared by the frame types.
#pragma once

// out = a * b; out may alias a or b.
inline void MatMul3x3(float out[3][3], const float a[3][3], const float b[3][3]) {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}
