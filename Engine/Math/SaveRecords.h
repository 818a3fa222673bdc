// Field-by-field forms of the math records that saved games carry raw: floats in order, never a
// host struct copied whole. Each writer returns the stream's first error, each reader true when
// every field was read.
#pragma once

#include <cmath>

#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/RotMat.h"
#include "Engine/Math/SimpleFrame.h"
#include "Shared/DataResource.h"

namespace saverecord {

inline int WriteFloats(DataResource* s, const float* f, int n) {
    for (int i = 0; i < n; ++i)
        if (const int r = s->Write(f[i])) return r;
    return 0;
}
inline bool ReadFloats(DataResource* s, float* f, int n) {
    for (int i = 0; i < n; ++i)
        if (s->Read(&f[i]) != 0) return false;
    return true;
}

inline int Write(DataResource* s, const VECTOR3D& v) {
    const float f[3] = {v.x, v.y, v.z};
    return WriteFloats(s, f, 3);
}
inline bool Read(DataResource* s, VECTOR3D& v) {
    float f[3];
    if (!ReadFloats(s, f, 3)) return false;
    v = VECTOR3D(f[0], f[1], f[2]);
    return true;
}

// 36 bytes: the matrix row by row.
inline int WriteMatrix(DataResource* s, const float m[3][3]) { return WriteFloats(s, &m[0][0], 9); }
inline bool ReadMatrix(DataResource* s, float m[3][3]) { return ReadFloats(s, &m[0][0], 9); }

// 48 bytes: position, then the matrix.
inline int Write(DataResource* s, const SimpleFrame& f) {
    const int r = Write(s, f.position);
    return r ? r : WriteMatrix(s, f.m);
}
inline bool Read(DataResource* s, SimpleFrame& f) { return Read(s, f.position) && ReadMatrix(s, f.m); }

// 60 bytes: the simple frame and the inverse axis lengths.
inline int Write(DataResource* s, const Frame& f) {
    const int r = Write(s, static_cast<const SimpleFrame&>(f));
    return r ? r : Write(s, f.invLength);
}
inline bool Read(DataResource* s, Frame& f) {
    return Read(s, static_cast<SimpleFrame&>(f)) && Read(s, f.invLength);
}

// 48 bytes: one corner and the three edges.
inline int Write(DataResource* s, const BoundingBox& b) {
    int r = Write(s, b.corner);
    for (int i = 0; r == 0 && i < 3; ++i) r = Write(s, b.edge[i]);
    return r;
}
inline bool Read(DataResource* s, BoundingBox& b) {
    return Read(s, b.corner) && Read(s, b.edge[0]) && Read(s, b.edge[1]) && Read(s, b.edge[2]);
}

// Whether what a record gave is a usable place: every number finite and, for a frame, each
// axis's inverse length above 0 (its scale finite).
inline bool Finite(const VECTOR3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool Finite(const SimpleFrame& f) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (!std::isfinite(f.m[row][col])) return false;
    return Finite(f.position);
}
inline bool Finite(const Frame& f) {
    return Finite(static_cast<const SimpleFrame&>(f)) && Finite(f.invLength) && f.invLength.x > 0.0f &&
           f.invLength.y > 0.0f && f.invLength.z > 0.0f;
}

}  // namespace saverecord
