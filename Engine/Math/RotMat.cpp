#include "Engine/Math/RotMat.h"

#include <cmath>

void AxisAngleMatrix(float out[3][3], float angle, const VECTOR3D& axis) {
    AxisAngleMatrix(out, std::sin(angle * 0.5f), std::cos(angle * 0.5f), axis);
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
