// Turning frames, fixed-axis setters and Euler angles in and out.
#include <cmath>

#include "Engine/Math/MatrixMath.h"

#include "Engine/Math/Frame.h"
#include "Engine/Math/RotMat.h"

namespace {

constexpr float kDegToRad = 0.017453294f;

// asin of a value that rounding may have pushed just past +-1.
float SafeAsin(float v) { return std::asin(v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v)); }

float Atan2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

VECTOR3D Row(const float m[3][3], int i) { return VECTOR3D(m[i][0], m[i][1], m[i][2]); }

}  // namespace

void SimpleFrame::SetRotation(float angle, const VECTOR3D& axis) {
    position = VECTOR3D(0.0f, 0.0f, 0.0f);
    AxisAngleMatrix(m, angle, axis);
}

void SimpleFrame::Rotate(float angle, const VECTOR3D& axis) {
    if (angle == 0.0f) return;
    float r[3][3];
    AxisAngleMatrix(r, angle, axis);
    MatMul3x3(m, r, m);
}

void SimpleFrame::Rotate(float angle, int i) {
    if (angle == 0.0f) return;
    Rotate(angle, NAxis(i));
}

void SimpleFrame::RotateHalfAngle(float s, float w, const VECTOR3D& axis) {
    float r[3][3];
    AxisAngleMatrix(r, s, w, axis);
    MatMul3x3(m, r, m);
}

void SimpleFrame::Rotate(const VECTOR3D& v) {
    const float angle = v.Mag();
    if (angle == 0.0f) return;
    Rotate(angle, v / angle);
}

void SimpleFrame::RotateXYZ(const VECTOR3D& angles) {
    if (angles.x != 0.0f) Rotate(angles.x, 0);
    if (angles.y != 0.0f) Rotate(angles.y, 1);
    if (angles.z != 0.0f) Rotate(angles.z, 2);
}

void SimpleFrame::RotateXForm(float angle, const VECTOR3D& axis) {
    if (angle == 0.0f) return;
    float r[3][3];
    AxisAngleMatrix(r, angle, axis);
    MatMul3x3(m, r, m);
    const VECTOR3D p = position;
    for (int i = 0; i < 3; ++i) position[i] = r[i][0] * p.x + r[i][1] * p.y + r[i][2] * p.z;
}

void SimpleFrame::RotateAboutWorldPoint(float angle, const VECTOR3D& axis, const VECTOR3D& point) {
    const VECTOR3D local = InverseRotateVector(point - position);
    if (angle != 0.0f) {
        float r[3][3];
        AxisAngleMatrix(r, angle, axis);
        MatMul3x3(m, r, m);
    }
    position = point - RotateVector(local);
}

void SimpleFrame::SetAxisRotation(float angle, int i) {
    switch (i) {
        case 0:
            SetXAxisRotation(angle);
            break;
        case 1:
            SetYAxisRotation(angle);
            break;
        case 2:
            SetZAxisRotation(angle);
            break;
        default:
            break;
    }
}

void SimpleFrame::SetXAxisRotation(float a) {
    const float c = std::cos(a), s = std::sin(a);
    position = VECTOR3D(0.0f, 0.0f, 0.0f);
    const float r[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

void SimpleFrame::SetYAxisRotation(float a) {
    const float c = std::cos(a), s = std::sin(a);
    position = VECTOR3D(0.0f, 0.0f, 0.0f);
    const float r[3][3] = {{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

void SimpleFrame::SetZAxisRotation(float a) {
    const float c = std::cos(a), s = std::sin(a);
    position = VECTOR3D(0.0f, 0.0f, 0.0f);
    const float r[3][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

void SimpleFrame::MakeYXZFromObjectInstance(float ay, float ax, float az) {
    float ry[3][3], rx[3][3], rz[3][3];
    AxisAngleMatrix(ry, ay, VECTOR3D::vUnitAxisY);
    AxisAngleMatrix(rx, ax, VECTOR3D::vUnitAxisX);
    AxisAngleMatrix(rz, az, VECTOR3D::vUnitAxisZ);
    MatMul3x3(m, ry, rx);
    MatMul3x3(m, m, rz);
}

void SimpleFrame::MakeYXZFromObjectInstance(int ay, int ax, int az) {
    MakeYXZFromObjectInstance(static_cast<float>(ay) * kDegToRad, static_cast<float>(ax) * kDegToRad,
                              static_cast<float>(az) * kDegToRad);
}

namespace {
// The rotations shared by both MakeFromParts forms, applied about the frame's own axes.
void RotateParts(SimpleFrame& f, const VECTOR3D& angles) {
    float a = angles.y * kDegToRad - 1.5707964f;
    if (a != 0.0f) f.Rotate(a, 1);
    a = angles.x * kDegToRad;
    if (a != 0.0f) f.Rotate(a, 0);
    a = angles.z * kDegToRad;
    if (a != 0.0f) f.Rotate(a, 2);
}
}  // namespace

void SimpleFrame::MakeFromParts(const VECTOR3D& pos, const VECTOR3D& angles, const VECTOR3D& scale) {
    SetIdentityMatrix();
    position = pos;
    RotateParts(*this, angles);
    SimpleFrame::Scale(scale.x, scale.y, scale.z);
}

void Frame::MakeFromParts(const VECTOR3D& pos, const VECTOR3D& angles, const VECTOR3D& scale) {
    SetIdentityMatrix();
    position = pos;
    RotateParts(*this, angles);
    Scale(scale.x, scale.y, scale.z);
}

void Frame::SetRotationAngles(float alpha, float beta, float gamma) {
    const VECTOR3D inv = invLength;
    const VECTOR3D len(MathDetail::LengthFromInverse(inv.x), MathDetail::LengthFromInverse(inv.y),
                       MathDetail::LengthFromInverse(inv.z));
    const VECTOR3D pos = position;
    SetIdentityMatrix();
    position = pos;
    if (alpha != 0.0f) SimpleFrame::Rotate(alpha, 0);
    if (beta != 0.0f) SimpleFrame::Rotate(beta, 1);
    if (gamma != 0.0f) SimpleFrame::Rotate(gamma, 2);
    SimpleFrame::Scale(len.x, len.y, len.z);
    invLength = inv;
}

void SimpleFrame::GetRotationAngles(float& alpha, float& beta, float& gamma) const {
    const VECTOR3D X = NAxis(0), Y = NAxis(1), Z = NAxis(2);
    beta = SafeAsin(Z.x);
    if (std::cos(beta) == 0.0f) {
        alpha = Atan2(Y.z, -X.z);
        gamma = 0.0f;
    } else {
        alpha = Atan2(-Z.y, Z.z);
        gamma = Atan2(-Y.x, X.x);
    }
}

void SimpleFrame::GetRotationsYXZ(VECTOR3D& angles, bool normalise) const {
    VECTOR3D r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2);
    if (normalise) {
        r0.Normalize();
        r1.Normalize();
        r2.Normalize();
    }
    if (r0.Dot(r1.Cross(r2)) < 0.0f) {
        r0 = -r0;
        r1 = -r1;
        r2 = -r2;
    }
    angles.x = SafeAsin(-r1.z);
    if (std::fabs(std::cos(angles.x)) > 0.0001f) {
        angles.z = Atan2(r1.x, r1.y);
        angles.y = Atan2(r0.z, r2.z);
    } else {
        angles.z = 0.0f;
        angles.y = Atan2(r0.y, r2.y);
    }
}

void SimpleFrame::AnimDecompose(VECTOR3D& angles, VECTOR3D& pos) const {
    pos = position;
    VECTOR3D r0 = Row(m, 0).Normalized(), r1 = Row(m, 1).Normalized(), r2 = Row(m, 2).Normalized();
    if (r0.Dot(r1.Cross(r2)) < 0.0f) {
        r0 = -r0;
        r1 = -r1;
        r2 = -r2;
    }
    angles.y = SafeAsin(-r0.z);
    if (std::cos(angles.y) == 0.0f) {
        angles.x = Atan2(r1.x, r1.y);
        angles.z = 0.0f;
    } else {
        angles.x = Atan2(r1.z, r2.z);
        angles.z = Atan2(r0.y, r0.x);
    }
}

float SimpleFrame::GetYaw() const {
    const float len = GetAxis(2).Mag();
    if (len == 0.0f) return 0.0f;  // a collapsed z axis has no yaw
    return SafeAsin(m[0][2] / len);
}
