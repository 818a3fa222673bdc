#include "Engine/Math/RotMat.h"

#include <cmath>

void AxisAngleMatrix(float out[3][3], float angle, const VECTOR3D& axis) {
    const float s = std::sin(angle * 0.5f);
    const float w = std::cos(angle * 0.5f);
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

void RotMat::SetIdentity() {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = (i == j) ? 1.0f : 0.0f;
}

void RotMat::CreateRotationMatrix(float angle, const VECTOR3D& axis) { AxisAngleMatrix(m, angle, axis); }

void RotMat::CreateRotationMatrix(const VECTOR3D& from, const VECTOR3D& to) {
    float d = from.Dot(to);
    if (d < -1.0f) d = -1.0f;
    if (d > 1.0f) d = 1.0f;
    const VECTOR3D c = from.Cross(to);
    const float angle = std::acos(d);
    // A zero cross product leaves the axis zero, which makes the identity.
    const float len = c.Mag();
    const VECTOR3D axis = len > 0.0f ? c / len : VECTOR3D(0.0f, 0.0f, 0.0f);
    AxisAngleMatrix(m, angle, axis);
}

void RotMat::MultiplyMatrix(const RotMat& b) {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = b.m[i][0] * m[0][j] + b.m[i][1] * m[1][j] + b.m[i][2] * m[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

void RotMat::Scale(float f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] *= f;
}
