#include "Engine/Math/Quaternion.h"

#include <cmath>

namespace {

constexpr float kEps = 2e-6f;

Quaternion AxisQuat(int axis, float t) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    v[axis] = Quaternion::ApproxSin(t * 0.5f);
    return Quaternion(v[0], v[1], v[2], std::cos(t * 0.5f));
}

}  // namespace

float Quaternion::ApproxSin(float t) {
    const float t2 = t * t;
    return t * (0.997731f + t2 * (-0.160018f + t2 * 0.005971f));
}

float Quaternion::ApproxAcos(float u) {
    const float u2 = u * u;
    return 1.570796f - u * (0.892399f + u2 * (1.693204f + u2 * (-3.853735f + u2 * 2.838933f)));
}

void Quaternion::Set(const VECTOR3D& axis, float angle) {
    const float h = angle * 0.5f;
    w = std::cos(h);
    const float s = ApproxSin(h);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
}

void Quaternion::Set(float alpha, float beta, float gamma) {
    const float h1 = alpha * 0.5f, h2 = beta * 0.5f, h3 = gamma * 0.5f;
    const float c1 = std::cos(h1), c2 = std::cos(h2), c3 = std::cos(h3);
    const float s1 = ApproxSin(h1), s2 = ApproxSin(h2), s3 = ApproxSin(h3);
    x = s3 * c2 * c1 - c3 * s2 * s1;
    y = c3 * s2 * c1 + s3 * c2 * s1;
    z = c3 * c2 * s1 - s3 * s2 * c1;
    w = c3 * c2 * c1 + s3 * s2 * s1;
}

void Quaternion::SetXYZ(const VECTOR3D& angles) {
    *this = (AxisQuat(2, angles.z) * AxisQuat(1, angles.y)) * AxisQuat(0, angles.x);
}

void Quaternion::Set(const VECTOR3D& from, const VECTOR3D& to) {
    const VECTOR3D c = from.Cross(to);
    float cm = c.Mag();
    if (cm > 1.0f) cm = 1.0f;
    const float a = std::asin(cm);
    const float d = from.Dot(to);
    const float angle = d < 0.0f ? 3.14159274f - a : a;
    if (angle < kEps) {
        *this = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    VECTOR3D axis = c;
    if (d < 0.0f && a < kEps) {
        // Opposite vectors: any perpendicular will do.
        if (from.y * from.y + from.z * from.z >= kEps)
            axis = VECTOR3D(0.0f, from.z, -from.y);
        else
            axis = VECTOR3D(0.0f, 0.0f, 1.0f);
    }
    axis.Normalize();
    const float h = angle * 0.5f;
    w = std::cos(h);
    const float s = ApproxSin(h);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
    Normalize();
}

void Quaternion::Set(const float m[3][3]) {
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        w = r * 0.5f;
        const float k = 0.5f / r;
        x = (m[1][2] - m[2][1]) * k;
        y = (m[2][0] - m[0][2]) * k;
        z = (m[0][1] - m[1][0]) * k;
        return;
    }
    static const int next[3] = {1, 2, 0};
    int i = m[0][0] < m[1][1] ? 1 : 0;
    if (m[i][i] < m[2][2]) i = 2;
    const int j = next[i], k = next[j];
    float r2 = m[i][i] - (m[j][j] + m[k][k]) + 1.0f;
    // Only a matrix far from any rotation gets a negative value here; keep it out of sqrt.
    if (r2 < 0.0f) r2 = 0.0f;
    const float r = std::sqrt(r2);
    float q[3];
    q[i] = r * 0.5f;
    const float f = r != 0.0f ? 0.5f / r : 0.0f;
    w = (m[j][k] - m[k][j]) * f;
    q[j] = (m[i][j] + m[j][i]) * f;
    q[k] = (m[i][k] + m[k][i]) * f;
    x = q[0];
    y = q[1];
    z = q[2];
}

void Quaternion::ToMatrix(float m[3][3]) const {
    const float n = x * x + y * y + z * z + w * w;
    // qZero has no rotation: treat it as the identity rather than divide by zero.
    const float s = n != 0.0f ? 2.0f / n : 0.0f;
    m[0][0] = 1.0f - s * (y * y + z * z);
    m[0][1] = s * (x * y + w * z);
    m[0][2] = s * (x * z - w * y);
    m[1][0] = s * (x * y - w * z);
    m[1][1] = 1.0f - s * (x * x + z * z);
    m[1][2] = s * (y * z + w * x);
    m[2][0] = s * (x * z + w * y);
    m[2][1] = s * (y * z - w * x);
    m[2][2] = 1.0f - s * (x * x + y * y);
}

void Quaternion::ToTransposeMatrix(float m[3][3]) const {
    float t[3][3];
    ToMatrix(t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = t[j][i];
}

void Quaternion::ToVectorAndAngle(VECTOR3D& axis, float& angle) const {
    if (x * x + y * y + z * z < kEps || 1.0f - std::fabs(w) < kEps) {
        axis = VECTOR3D(0.0f, 1.0f, 0.0f);
        angle = 0.0f;
        return;
    }
    const float h = ApproxAcos(w);
    const float s = ApproxSin(h);
    axis = VECTOR3D(x / s, y / s, z / s);
    angle = 2.0f * h;
}

float Quaternion::GetAngle() const {
    if (x * x + y * y + z * z < kEps || 1.0f - std::fabs(w) < kEps) return 0.0f;
    return 2.0f * ApproxAcos(w) * 57.295776f;
}

Quaternion Quaternion::SlerpTo(const Quaternion& b, float t) const {
    float d = x * b.x + y * b.y + z * b.z + w * b.w;
    bool negate = false;
    if (d < 0.0f) {
        d = -d;
        negate = true;
    }
    float ka, kb;
    if (1.0f - d < kEps) {
        ka = 1.0f - t;
        kb = t;
    } else {
        const float theta = ApproxAcos(d);
        const float st = ApproxSin(theta);
        ka = ApproxSin(theta - t * theta) / st;
        kb = ApproxSin(t * theta) / st;
    }
    if (negate) kb = -kb;
    return Quaternion(ka * x + kb * b.x, ka * y + kb * b.y, ka * z + kb * b.z, ka * w + kb * b.w);
}

Quaternion Quaternion::Scale(float f) const {
    Quaternion r = *this;
    if (x * x + y * y + z * z < kEps || 1.0f - std::fabs(w) < kEps) return r;
    const float h = ApproxAcos(w);
    const float h2 = h * f;
    if (h2 == 0.0f) return r;
    const float k = ApproxSin(h2) / std::sin(h);
    r.x *= k;
    r.y *= k;
    r.z *= k;
    r.w = std::cos(h2);
    return r;
}

Quaternion Quaternion::operator*(const Quaternion& b) const {
    return Quaternion(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                      w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z);
}

Quaternion Quaternion::Invert() const {
    const float n = x * x + y * y + z * z + w * w;
    if (n == 0.0f) return qZero;  // nothing to invert
    return Quaternion(-x / n, -y / n, -z / n, w / n);
}

void Quaternion::Normalize() {
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n == 0.0f) return;  // qZero stays qZero
    x /= n;
    y /= n;
    z /= n;
    w /= n;
}

VECTOR3D Quaternion::TransformVector(const VECTOR3D& v) const {
    const Quaternion r = (*this * Quaternion(v.x, v.y, v.z, 0.0f)) * Quaternion(-x, -y, -z, w);
    return VECTOR3D(r.x, r.y, r.z);
}
