// Frame: a SimpleFrame that also keeps 1/|column i| for each axis, so that scaled frames can be
// undone cheaply. Every Frame operation keeps the inverse lengths in step with the matrix; the
// SimpleFrame operations leave them alone, and code that changes axis lengths through those
// refreshes them with operator=(const SimpleFrame&).
#pragma once

#include "Engine/Math/SimpleFrame.h"

class Frame : public SimpleFrame {
public:
    constexpr Frame() : invLength(1.0f, 1.0f, 1.0f) {}
    // Columns x, y, z; the position is left at the origin for the caller to set.
    Frame(const VECTOR3D& x, const VECTOR3D& y, const VECTOR3D& z);
    Frame(const Frame&) = default;
    Frame& operator=(const Frame&) = default;
    Frame& operator=(const SimpleFrame& s);
    bool operator==(const Frame& o) const;

    void SetIdentityMatrix();

    void Scale(float f);
    void Scale(float fx, float fy, float fz);
    void ScaleBase(float f);
    void ScaleBase(float fx, float fy, float fz);

    // v in the frame's own axes with the axis scale undone (no translation).
    VECTOR3D TransformVectorToFrame(const VECTOR3D& v) const;

    // A loose rigidity test used by asserts; any frame with an inverse length other than 1 passes.
    static bool IsValidMatrix(const float mat[3][3], const Frame* f);

    // --- facing and interpolation ---------------------------------------------------------
    void FaceDirection(const VECTOR3D& dir, bool dirIsUnit, int axis, int upAxis, bool negateAxis,
                       bool negateUp, bool keepScale);
    void FacePosition(const VECTOR3D& target, int axis, int upAxis, bool negateAxis, bool negateUp,
                      bool keepScale);
    void SetFromNV(const VECTOR3D& n, const VECTOR3D& v);
    void InterpolateFrames(const Frame& a, const Frame& b, float t);
    void SlerpToFrame(Frame& target, float t);
    // Through quaternions: SetVectorAndAngle(a, t) makes R(a, -t); GetVectorAndAngle inverts it.
    void GetVectorAndAngle(VECTOR3D& axis, float& angle, bool normalise) const;
    void SetVectorAndAngle(const VECTOR3D& axis, const float& angle);

    // --- Euler angles ---------------------------------------------------------------------
    void MakeFromParts(const VECTOR3D& pos, const VECTOR3D& angles, const VECTOR3D& scale);
    // Rx(alpha) Ry(beta) Rz(gamma), keeping the axis lengths.
    void SetRotationAngles(float alpha, float beta, float gamma);

    VECTOR3D invLength;  // 1/|column i|
};

static_assert(sizeof(Frame) == 60, "Frame is a SimpleFrame and one vector");
