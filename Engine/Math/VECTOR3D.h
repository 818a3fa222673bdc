// VECTOR3D: the plain three-float vector every position, direction, extent and velocity is made of.
// World y is up; angles are radians; rotations follow the right-hand rule.
#pragma once

#include <cmath>

class DataResource;

struct VECTOR3D {
    float x, y, z;

    constexpr VECTOR3D() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr VECTOR3D(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    static const VECTOR3D vZero;
    static const VECTOR3D vUnitAxisX;
    static const VECTOR3D vUnitAxisY;
    static const VECTOR3D vUnitAxisZ;

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    VECTOR3D operator+(const VECTOR3D& b) const { return VECTOR3D(x + b.x, y + b.y, z + b.z); }
    VECTOR3D operator-(const VECTOR3D& b) const { return VECTOR3D(x - b.x, y - b.y, z - b.z); }
    VECTOR3D operator-() const { return VECTOR3D(-x, -y, -z); }
    VECTOR3D operator*(float f) const { return VECTOR3D(x * f, y * f, z * f); }
    VECTOR3D operator/(float f) const { return VECTOR3D(x / f, y / f, z / f); }
    VECTOR3D& operator+=(const VECTOR3D& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    VECTOR3D& operator-=(const VECTOR3D& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    VECTOR3D& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    VECTOR3D& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }
    bool operator==(const VECTOR3D& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const VECTOR3D& b) const { return !(*this == b); }

    // Dot and cross products (a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x)).
    float Dot(const VECTOR3D& b) const { return x * b.x + y * b.y + z * b.z; }
    VECTOR3D Cross(const VECTOR3D& b) const {
        return VECTOR3D(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    // Component-wise product.
    VECTOR3D Scale(const VECTOR3D& b) const { return VECTOR3D(x * b.x, y * b.y, z * b.z); }

    float Mag2() const { return x * x + y * y + z * z; }
    float Mag() const { return std::sqrt(x * x + y * y + z * z); }

    // Makes the vector unit length and returns its old length. A zero vector stays zero (returns 0)
    // so that no NaN comes out of a degenerate direction.
    float Normalize() {
        float m = Mag();
        if (m > 0.0f) {
            x /= m;
            y /= m;
            z /= m;
        }
        return m;
    }
    VECTOR3D Normalized() const {
        VECTOR3D v = *this;
        v.Normalize();
        return v;
    }

    void Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
    }

    // this = R(axis, angle) * this; the axis is not normalised.
    void Rotate(float angle, const VECTOR3D& axis);
    VECTOR3D Rotation(float angle, const VECTOR3D& axis) const;

    // Signed angle about +y (resp. +x) that turns this vector towards b; for unit vectors.
    float XZAngleTo(const VECTOR3D& b) const;
    float YZAngleTo(const VECTOR3D& b) const;

    static void QuantizeVectorToNearest45(VECTOR3D& v);
    static void FindTangentVectors(const VECTOR3D& p, const VECTOR3D& c, float r, VECTOR3D& t1, VECTOR3D& t2);

    // Twelve raw bytes, x, y, z as little-endian floats, in one ReadData / WriteData call; the
    // stream's result is returned. Bytes a short read does not deliver leave their component as is.
    int Load(DataResource* stream);
    int Save(DataResource* stream) const;
};

inline VECTOR3D operator*(float f, const VECTOR3D& v) { return v * f; }
inline float Dot(const VECTOR3D& a, const VECTOR3D& b) { return a.Dot(b); }
inline VECTOR3D Cross(const VECTOR3D& a, const VECTOR3D& b) { return a.Cross(b); }

inline constexpr VECTOR3D VECTOR3D::vZero(0.0f, 0.0f, 0.0f);
inline constexpr VECTOR3D VECTOR3D::vUnitAxisX(1.0f, 0.0f, 0.0f);
inline constexpr VECTOR3D VECTOR3D::vUnitAxisY(0.0f, 1.0f, 0.0f);
inline constexpr VECTOR3D VECTOR3D::vUnitAxisZ(0.0f, 0.0f, 1.0f);

static_assert(sizeof(VECTOR3D) == 12, "VECTOR3D is three packed floats");
