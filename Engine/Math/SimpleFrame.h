// SimpleFrame: a placement in the parent space, a position plus a 3x3 matrix stored row by row.
// A local point x maps to M x + position; column i of M is the frame's own axis i in parent space.
//
// Frames that the animation code reads with row vectors (x M + p) use the Anim* operations.
// Degenerate input (zero-length axes, singular matrices) gives zero components rather than NaN.
#pragma once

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
        // Everything is loaded before anything is stored, so a or b may also be this frame.
        const float a00 = a.m[0][0], a01 = a.m[0][1], a02 = a.m[0][2];
        const float a10 = a.m[1][0], a11 = a.m[1][1], a12 = a.m[1][2];
        const float a20 = a.m[2][0], a21 = a.m[2][1], a22 = a.m[2][2];
        const float b00 = b.m[0][0], b01 = b.m[0][1], b02 = b.m[0][2];
        const float b10 = b.m[1][0], b11 = b.m[1][1], b12 = b.m[1][2];
        const float b20 = b.m[2][0], b21 = b.m[2][1], b22 = b.m[2][2];
        const float px = b.position.x, py = b.position.y, pz = b.position.z;
        const float qx = a00 * px + a01 * py + a02 * pz + a.position.x;
        const float qy = a10 * px + a11 * py + a12 * pz + a.position.y;
        const float qz = a20 * px + a21 * py + a22 * pz + a.position.z;
        m[0][0] = a00 * b00 + a01 * b10 + a02 * b20;
        m[0][1] = a00 * b01 + a01 * b11 + a02 * b21;
        m[0][2] = a00 * b02 + a01 * b12 + a02 * b22;
        m[1][0] = a10 * b00 + a11 * b10 + a12 * b20;
        m[1][1] = a10 * b01 + a11 * b11 + a12 * b21;
        m[1][2] = a10 * b02 + a11 * b12 + a12 * b22;
        m[2][0] = a20 * b00 + a21 * b10 + a22 * b20;
        m[2][1] = a20 * b01 + a21 * b11 + a22 * b21;
        m[2][2] = a20 * b02 + a21 * b12 + a22 * b22;
        position = VECTOR3D(qx, qy, qz);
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
    void Rotate(const VECTOR3D& rotationVector);     // angle |v| about v/|v|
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

inline constexpr SimpleFrame SimpleFrame::Identity{};

namespace MathDetail {
// 1/|column| from its squared length: exactly 1 for a unit axis, 0 for a zero-length one.
float InverseLength(float len2);
// The axis length kept as an inverse; a stored 0 (collapsed axis) reads as length 0.
inline float LengthFromInverse(float inv) { return inv != 0.0f ? 1.0f / inv : 0.0f; }
}  // namespace MathDetail
