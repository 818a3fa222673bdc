// Quaternion: {x, y, z, w}, vector part first. A rotation by t about unit axis a is
// (sin(t/2) a, cos(t/2)). The conversions use fast polynomial sine and arc-cosine approximations;
// blended poses depend on their exact coefficients.
//
// Matrix convention: ToMatrix writes R(a, -t) (the transpose of the axis-angle matrix R(a, t)),
// Set(matrix) is its inverse, ToTransposeMatrix writes R(a, t), TransformVector turns by R(a, t).
#pragma once

#include "Engine/Math/VECTOR3D.h"

class Quaternion {
public:
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    static const Quaternion qZero;  // all four components 0: not the identity

    // sin t approximated for 0 <= t <= pi; arccos u approximated for -1 <= u <= 1.
    static float ApproxSin(float t);
    static float ApproxAcos(float u);

    void Set(const VECTOR3D& axis, float angle);
    // qz(alpha) qy(beta) qx(gamma): first about z, then y, then x.
    void Set(float alpha, float beta, float gamma);
    void SetXYZ(const VECTOR3D& angles);
    void Set(const VECTOR3D& from, const VECTOR3D& to);
    void Set(const float m[3][3]);

    void ToMatrix(float m[3][3]) const;
    void ToTransposeMatrix(float m[3][3]) const;
    void ToVectorAndAngle(VECTOR3D& axis, float& angle) const;
    float GetAngle() const;  // degrees

    Quaternion SlerpTo(const Quaternion& b, float t) const;
    Quaternion Scale(float f) const;
    Quaternion operator*(const Quaternion& b) const;  // Hamilton product: b turns first
    Quaternion Negate() const { return Quaternion(-x, -y, -z, w); }
    Quaternion Invert() const;
    void Normalize();
    VECTOR3D TransformVector(const VECTOR3D& v) const;

    bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }

    float x, y, z, w;
};

inline constexpr Quaternion Quaternion::qZero(0.0f, 0.0f, 0.0f, 0.0f);

static_assert(sizeof(Quaternion) == 16, "Quaternion is four floats");
