// SimpleFrame: a placement in the parent space, a position plus a 3x3 matrix stored row by row.
// A local point x maps to M x + position; column i of M is the frame's own axis i in parent space.
//
// Frames that the animation code reads with row vectors (x M + p) use the Anim* operations.
// Degenerate input (zero-length axes, singular matrices) gives zero components rather than NaN.
#pragma once

#include <cmath>
#include <cstddef>

#include "Engine/Math/MathLanes.h"
#include "Engine/Math/VECTOR3D.h"

class SimpleFrame {
public:
    // The identity placement; constant-initialised, so statics may use it during start-up.
    constexpr SimpleFrame() : position(), m{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}} {}
    SimpleFrame(const SimpleFrame&) = default;
    SimpleFrame& operator=(const SimpleFrame&) = default;

    static const SimpleFrame Identity;

    // --- access -----------------------------------------------------------------------------
    VECTOR3D& Translation() { return position; }
    const VECTOR3D& Translation() const { return position; }
    void SetPosition(const VECTOR3D& p) { position = p; }
    void SetIdentityMatrix();

    // Column i (the frame's own axis i in parent space) and its unit direction.
    VECTOR3D GetAxis(int i) const { return VECTOR3D(m[0][i], m[1][i], m[2][i]); }
    void SetAxis(int i, const VECTOR3D& a) {
        m[0][i] = a.x;
        m[1][i] = a.y;
        m[2][i] = a.z;
    }
    VECTOR3D NAxis(int i) const;

    // M v + p and M v.
    VECTOR3D TransformPoint(const VECTOR3D& v) const {
        return VECTOR3D(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + position.x,
                        m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + position.y,
                        m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + position.z);
    }
    VECTOR3D RotateVector(const VECTOR3D& v) const {
        return VECTOR3D(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                        m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                        m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
    }
    // M^T v.
    VECTOR3D InverseRotateVector(const VECTOR3D& v) const {
        return VECTOR3D(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
                        m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                        m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
    }

    // --- composition and inversion ---------------------------------------------------------
    // a o b: b first, then a (a the parent, b a child's local frame).
    void SetMultiple(const SimpleFrame& a, const SimpleFrame& b) {
        // Row i of the result and q_i in one four-lane sum: a_i0 (b.x, b row 0) + a_i1 (b.y, b
        // row 1) + a_i2 (b.z, b row 2), the scalar form's products in its order. Everything is
        // loaded before anything is stored, so a or b may also be this frame.
        using MathLanes::V4;
        const V4 row0 = MathLanes::Load(&b, 2), row1 = MathLanes::Load(&b, 5), row2 = MathLanes::Load(&b, 8);
        const V4 b0 = MathLanes::WithLane0(row0, b.position.x), b1 = MathLanes::WithLane0(row1, b.position.y),
                 b2 = MathLanes::WithLane0(row2, b.position.z);
        const V4 r0 = a.m[0][0] * b0 + a.m[0][1] * b1 + a.m[0][2] * b2;
        const V4 r1 = a.m[1][0] * b0 + a.m[1][1] * b1 + a.m[1][2] * b2;
        const V4 r2 = a.m[2][0] * b0 + a.m[2][1] * b1 + a.m[2][2] * b2;
        // (q + a's position, m00): adding -0 leaves m00's bits alone.
        const V4 q = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 0, 4, 1, 5),
                                             __builtin_shufflevector(r2, r0, 0, 4, 1, 5), 0, 1, 4, 7) +
                     MathLanes::WithNegZero3(MathLanes::Load(&a, 0));
        // Overlapping stores, each lane 0 but the last overwritten by the store after it.
        MathLanes::Store(this, 8, r2);
        MathLanes::Store(this, 5, r1);
        MathLanes::Store(this, 2, r0);
        MathLanes::Store(this, 0, q);
    }
    void LeftMultiply(const SimpleFrame& a);
    void RightMultiply(const SimpleFrame& b);
    SimpleFrame TransformFromFrameToWorld(const SimpleFrame& f) const;
    SimpleFrame TransformWorldFrameToFrame(const SimpleFrame& f) const;
    void SetTransposeMatrix(const SimpleFrame& s);
    void SetTransposeXForm(const SimpleFrame& s);  // rigid inverse
    void SetInverse(const SimpleFrame& s);         // general inverse by cofactors
    void AnimMatMult(const SimpleFrame& a, const SimpleFrame& b);
    void AnimInvert(const SimpleFrame& s);

    // --- axes, scale, orthogonality --------------------------------------------------------
    void NormalizeAxis(bool x, bool y, bool z);
    void Orthogonalize(bool normalise);
    void Reorthogonalise();
    void Scale(float f);
    void Scale(float fx, float fy, float fz);

    // --- tests ----------------------------------------------------------------------------
    float GetDeterminant() const;
    bool IsOrthonormal(float tol) const;
    bool IsOrthogonal(float tol) const;
    bool IsScaled(float tol) const;
    bool IsIdentity() const;
    bool IsFinite() const { return true; }
    bool IsEqual(const SimpleFrame& other, float tol) const;

    // --- rotations (an angle of exactly 0 leaves the frame untouched) ----------------------
    void SetRotation(float angle, const VECTOR3D& axis);
    void Rotate(float angle, const VECTOR3D& axis);  // axis in parent space, about the own origin
    void Rotate(float angle, int i);                 // about the frame's own axis i
    // Rotate(angle, axis) and Rotate(angle, i) given s = sin(angle / 2) and w = cos(angle / 2) of
    // a non-zero angle.
    void RotateHalfAngle(float s, float w, const VECTOR3D& axis);
    void RotateHalfAngle(float s, float w, int i) { RotateHalfAngle(s, w, NAxis(i)); }
    void Rotate(const VECTOR3D& rotationVector);  // angle |v| about v/|v|
    void RotateXYZ(const VECTOR3D& angles);
    void RotateXForm(float angle, const VECTOR3D& axis);  // about the parent origin, position too
    void RotateAboutWorldPoint(float angle, const VECTOR3D& axis, const VECTOR3D& point);
    // Fixed-axis setters. Note the senses: x and z turn by -a (right-hand rule), y by +a.
    void SetAxisRotation(float angle, int i);
    void SetXAxisRotation(float a);
    void SetYAxisRotation(float a);
    void SetZAxisRotation(float a);

    // --- Euler angles ---------------------------------------------------------------------
    void MakeYXZFromObjectInstance(float ay, float ax, float az);  // radians
    void MakeYXZFromObjectInstance(int ay, int ax, int az);        // whole degrees
    // Angles in degrees; the y angle carries a -90 degree offset.
    void MakeFromParts(const VECTOR3D& pos, const VECTOR3D& angles, const VECTOR3D& scale);
    void GetRotationAngles(float& alpha, float& beta, float& gamma) const;
    void GetRotationsYXZ(VECTOR3D& angles, bool normalise) const;
    void AnimDecompose(VECTOR3D& angles, VECTOR3D& pos) const;
    float GetYaw() const;

    VECTOR3D position;
    float m[3][3];
};

static_assert(sizeof(SimpleFrame) == 48, "SimpleFrame is a position and nine floats");
static_assert(offsetof(SimpleFrame, m) == 12, "SetMultiple reads the position and matrix as twelve floats");

inline constexpr SimpleFrame SimpleFrame::Identity{};

namespace MathDetail {
// 1/|column| from its squared length: exactly 1 for a unit axis, 0 for a zero-length one. Inline,
// so that a frame's three lengths are worked out side by side rather than one call after another.
inline float InverseLength(float len2) {
    if (len2 == 1.0f) return 1.0f;
    if (len2 <= 0.0f) return 0.0f;
    return 1.0f / std::sqrt(len2);
}
// The axis length kept as an inverse; a stored 0 (collapsed axis) reads as length 0.
inline float LengthFromInverse(float inv) { return inv != 0.0f ? 1.0f / inv : 0.0f; }
}  // namespace MathDetail
