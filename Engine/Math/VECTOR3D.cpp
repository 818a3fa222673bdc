#include "Engine/Math/VECTOR3D.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Shared/DataResource.h"

namespace {

float Sign(float t) { return t > 0.0f ? 1.0f : (t < 0.0f ? -1.0f : 0.0f); }

float Clamp1(float d) { return d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d); }

// R(axis, angle) * v with the half-angle form; a non-unit axis also scales.
VECTOR3D RotateByAxisAngle(const VECTOR3D& v, float angle, const VECTOR3D& axis) {
    const float s = std::sin(angle * 0.5f);
    const float w = std::cos(angle * 0.5f);
    const float x = s * axis.x, y = s * axis.y, z = s * axis.z;
    const float m00 = 1.0f - 2.0f * (y * y + z * z), m01 = 2.0f * (x * y - w * z),
                m02 = 2.0f * (x * z + w * y);
    const float m10 = 2.0f * (x * y + w * z), m11 = 1.0f - 2.0f * (x * x + z * z),
                m12 = 2.0f * (y * z - w * x);
    const float m20 = 2.0f * (x * z - w * y), m21 = 2.0f * (y * z + w * x),
                m22 = 1.0f - 2.0f * (x * x + y * y);
    return VECTOR3D(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                    m20 * v.x + m21 * v.y + m22 * v.z);
}

void PutFloat(unsigned char* out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(u >> (8 * i));
}

float GetFloat(const unsigned char* in) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

int VECTOR3D::Load(DataResource* stream) {
    unsigned char bytes[12];
    PutFloat(bytes, x);
    PutFloat(bytes + 4, y);
    PutFloat(bytes + 8, z);
    unsigned int size = sizeof(bytes);
    const int result = stream->ReadData(bytes, &size);
    x = GetFloat(bytes);
    y = GetFloat(bytes + 4);
    z = GetFloat(bytes + 8);
    return result;
}

int VECTOR3D::Save(DataResource* stream) const {
    unsigned char bytes[12];
    PutFloat(bytes, x);
    PutFloat(bytes + 4, y);
    PutFloat(bytes + 8, z);
    return stream->WriteData(bytes, sizeof(bytes));
}

void VECTOR3D::Rotate(float angle, const VECTOR3D& axis) { *this = RotateByAxisAngle(*this, angle, axis); }

VECTOR3D VECTOR3D::Rotation(float angle, const VECTOR3D& axis) const {
    return RotateByAxisAngle(*this, angle, axis);
}

float VECTOR3D::XZAngleTo(const VECTOR3D& b) const {
    const float c = Cross(b).y;
    const float d = Clamp1(Dot(b));
    return static_cast<float>(std::atan2(static_cast<double>(c), static_cast<double>(d)));
}

float VECTOR3D::YZAngleTo(const VECTOR3D& b) const {
    const float c = Cross(b).x;
    const float d = Clamp1(Dot(b));
    return static_cast<float>(std::atan2(static_cast<double>(c), static_cast<double>(d)));
}

void VECTOR3D::QuantizeVectorToNearest45(VECTOR3D& v) {
    const float k = 0.70710677f;
    if (v.x == 0.0f) {
        v.z = Sign(v.z);
    } else if (v.z == 0.0f) {
        v.x = Sign(v.x);
    } else if (std::fabs(v.x) == std::fabs(v.z)) {
        v.x = k * Sign(v.x);
        v.z = k * Sign(v.z);
    } else {
        const float r = std::fabs(v.z / v.x);
        if (r < 0.4142f) {
            v.x = Sign(v.x);
            v.z = 0.0f;
        } else if (r < 2.4142f) {
            v.x = k * Sign(v.x);
            v.z = k * Sign(v.z);
        } else {
            v.x = 0.0f;
            v.z = Sign(v.z);
        }
    }
}

void VECTOR3D::FindTangentVectors(const VECTOR3D& p, const VECTOR3D& c, float r, VECTOR3D& t1, VECTOR3D& t2) {
    t1 = VECTOR3D(0.0f, 0.0f, 0.0f);
    t2 = VECTOR3D(0.0f, 0.0f, 0.0f);
    const float dx = c.x - p.x, dz = c.z - p.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // A start inside the circle has no tangent; d == 0 would also divide by zero (r >= 0 then
    // always rejects it, r < 0 is rejected here too).
    if (d < r || d <= 0.0f) return;
    const float ux = dx / d, uz = dz / d;
    const float r2d = (r * r) / d;
    const float a = d - r2d;
    if (a < 0.0f) return;  // only a negative radius larger than d gets here
    const float h = std::sqrt(r2d * a);
    t1 = VECTOR3D(a * ux + h * uz, 0.0f, a * uz - h * ux);
    t2 = VECTOR3D(a * ux - h * uz, 0.0f, a * uz + h * ux);
}
