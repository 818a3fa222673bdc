// RotMat: a bare 3x3 rotation matrix, stored row by row and acting on column vectors
// ((M v)_i = row i . v). Its columns are the images of the x, y and z axes.
#pragma once

#include "Engine/Math/MathLanes.h"
#include "Engine/Math/VECTOR3D.h"

// The axis-angle matrix R(axis, angle), built from the half angle (s = sin(angle/2), (x, y, z) =
// s * axis, w = cos(angle/2)). The axis is not normalised: a non-unit axis also scales.
void AxisAngleMatrix(float out[3][3], float angle, const VECTOR3D& axis);
// The same from s and w worked out by the caller (a caller turning by a few angles many times).
inline void AxisAngleMatrix(float out[3][3], float s, float w, const VECTOR3D& axis) {
    const float x = s * axis.x, y = s * axis.y, z = s * axis.z;
    out[0][0] = 1.0f - 2.0f * (y * y + z * z);
    out[0][1] = 2.0f * (x * y - w * z);
    out[0][2] = 2.0f * (x * z + w * y);
    out[1][0] = 2.0f * (x * y + w * z);
    out[1][1] = 1.0f - 2.0f * (x * x + z * z);
    out[1][2] = 2.0f * (y * z - w * x);
    out[2][0] = 2.0f * (x * z - w * y);
    out[2][1] = 2.0f * (y * z + w * x);
    out[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

class RotMat {
public:
    RotMat() { SetIdentity(); }
    RotMat(const RotMat&) = default;
    RotMat& operator=(const RotMat&) = default;

    void SetIdentity();

    // m = R(axis, angle).
    void CreateRotationMatrix(float angle, const VECTOR3D& axis);
    // The rotation turning unit vector from onto unit vector to about their common perpendicular.
    // Parallel or opposite vectors (zero cross product) give the identity.
    void CreateRotationMatrix(const VECTOR3D& from, const VECTOR3D& to);

    // Products are named in the order of application: this first, then b (the matrix b * this).
    void MultiplyMatrix(const RotMat& b);
    RotMat& operator*=(const RotMat& b) {
        MultiplyMatrix(b);
        return *this;
    }
    RotMat operator*(const RotMat& b) const {
        RotMat r = *this;
        r.MultiplyMatrix(b);
        return r;
    }

    void Scale(float f);
    RotMat& operator*=(float f) {
        Scale(f);
        return *this;
    }
    RotMat operator*(float f) const {
        RotMat r = *this;
        r.Scale(f);
        return r;
    }

    // (M v)_i = (m_i0 v.x + m_i1 v.y) + m_i2 v.z, the three rows at once.
    VECTOR3D RotateVector(const VECTOR3D& v) const {
        MathLanes::V4 c0, c1, c2;
        MathLanes::Columns(m, c0, c1, c2);
        const MathLanes::V4 r = c0 * v.x + c1 * v.y + c2 * v.z;
        return VECTOR3D(r[0], r[2], r[3]);
    }

    float m[3][3];
};

static_assert(sizeof(RotMat) == 36, "RotMat is nine floats");
