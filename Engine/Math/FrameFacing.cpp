// Facing a direction or a point, blending frames, and axis-angle access through quaternions.
#include <cmath>

#include "Engine/Math/Frame.h"
#include "Engine/Math/Quaternion.h"

namespace {
constexpr float kMinNormal = 1.1754944e-38f;
}  // namespace

void Frame::FaceDirection(const VECTOR3D& dir, bool dirIsUnit, int axis, int upAxis, bool negateAxis,
                          bool negateUp, bool keepScale) {
    if (dir.Mag2() < kMinNormal) {
        const VECTOR3D pos = position;
        SetIdentityMatrix();
        position = pos;
        return;
    }
    VECTOR3D d = dir;
    if (!dirIsUnit) d /= d.Mag();
    const int diff = axis - upAxis;
    const bool parity = diff == -1 || diff == 2;
    VECTOR3D c = VECTOR3D::vUnitAxisY.Cross(d);
    if (c.Mag2() < kMinNormal) c = VECTOR3D::vUnitAxisX.Cross(d);
    c.Normalize();
    VECTOR3D u = d.Cross(c);
    if (negateUp) u = -u;
    if (negateAxis) d = -d;
    if (parity ^ negateAxis ^ negateUp) c = -c;
    const int third = 3 - axis - upAxis;
    if (keepScale) {
        c *= MathDetail::LengthFromInverse(invLength[third]);
        u *= MathDetail::LengthFromInverse(invLength[upAxis]);
        d *= MathDetail::LengthFromInverse(invLength[axis]);
    } else {
        invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
    }
    SetAxis(third, c);
    SetAxis(upAxis, u);
    SetAxis(axis, d);
}

void Frame::FacePosition(const VECTOR3D& target, int axis, int upAxis, bool negateAxis, bool negateUp,
                         bool keepScale) {
    FaceDirection(target - position, false, axis, upAxis, negateAxis, negateUp, keepScale);
}

void Frame::SetFromNV(const VECTOR3D& n, const VECTOR3D& v) {
    SetAxis(2, n);
    SetAxis(1, v);
    SetAxis(0, v.Cross(n));
    invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
}

void Frame::InterpolateFrames(const Frame& a, const Frame& b, float t) {
    position = a.position + (b.position - a.position) * t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = a.m[i][j] + t * (b.m[i][j] - a.m[i][j]);
}

void Frame::SlerpToFrame(Frame& target, float t) {
    Quaternion q0, q1;
    q0.Set(m);
    q1.Set(target.m);
    q0.SlerpTo(q1, t).ToMatrix(m);
}

void Frame::GetVectorAndAngle(VECTOR3D& axis, float& angle, bool normalise) const {
    Quaternion q;
    q.Set(m);
    q.ToVectorAndAngle(axis, angle);
    if (normalise && angle != 0.0f) axis.Normalize();
}

void Frame::SetVectorAndAngle(const VECTOR3D& axis, const float& angle) {
    Quaternion q;
    q.Set(axis, angle);
    q.ToMatrix(m);
}
