#include "Engine/Math/SimpleFrame.h"

#include <cmath>

#include "Engine/Math/MatrixMath.h"

void SimpleFrame::SetIdentityMatrix() {
    position = VECTOR3D(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = (i == j) ? 1.0f : 0.0f;
}

VECTOR3D SimpleFrame::NAxis(int i) const { return GetAxis(i).Normalized(); }

void SimpleFrame::LeftMultiply(const SimpleFrame& a) {
    const SimpleFrame self = *this;
    SetMultiple(a, self);
}

void SimpleFrame::RightMultiply(const SimpleFrame& b) {
    const SimpleFrame self = *this;
    SetMultiple(self, b);
}

SimpleFrame SimpleFrame::TransformFromFrameToWorld(const SimpleFrame& f) const {
    SimpleFrame r;
    r.SetMultiple(*this, f);
    return r;
}

SimpleFrame SimpleFrame::TransformWorldFrameToFrame(const SimpleFrame& f) const {
    SimpleFrame r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[0][i] * f.m[0][j] + m[1][i] * f.m[1][j] + m[2][i] * f.m[2][j];
    r.position = InverseRotateVector(f.position - position);
    return r;
}

void SimpleFrame::SetTransposeMatrix(const SimpleFrame& s) {
    float t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = s.m[j][i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = t[i][j];
    position = s.position;
}

void SimpleFrame::SetTransposeXForm(const SimpleFrame& s) {
    const VECTOR3D p = -s.InverseRotateVector(s.position);
    SetTransposeMatrix(s);
    position = p;
}

void SimpleFrame::SetInverse(const SimpleFrame& s) {
    const float(&a)[3][3] = s.m;
    // Cofactors C[i][j] of a[i][j].
    float c[3][3];
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
    c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[1][0] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
    c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[2][1] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    float r[3][3];
    for (int i = 0; i < 3; ++i) {
        // Row i divides by the determinant expanded along column i. A singular matrix gives a zero
        // row instead of infinities.
        const float det = a[0][i] * c[0][i] + a[1][i] * c[1][i] + a[2][i] * c[2][i];
        const float inv = det != 0.0f ? 1.0f / det : 0.0f;
        for (int j = 0; j < 3; ++j) r[i][j] = c[j][i] * inv;
    }
    const VECTOR3D sp = s.position;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
    position = -RotateVector(sp);
}

void SimpleFrame::AnimMatMult(const SimpleFrame& a, const SimpleFrame& b) {
    VECTOR3D p;
    for (int j = 0; j < 3; ++j)
        p[j] = a.position.x * b.m[0][j] + a.position.y * b.m[1][j] + a.position.z * b.m[2][j] + b.position[j];
    MatMul3x3(m, a.m, b.m);
    position = p;
}

void SimpleFrame::AnimInvert(const SimpleFrame& s) {
    VECTOR3D p;
    for (int j = 0; j < 3; ++j)
        p[j] = -(s.position.x * s.m[j][0] + s.position.y * s.m[j][1] + s.position.z * s.m[j][2]);
    SetTransposeMatrix(s);
    position = p;
}

void SimpleFrame::NormalizeAxis(bool x, bool y, bool z) {
    const bool sel[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        if (sel[i]) SetAxis(i, NAxis(i));
}

void SimpleFrame::Orthogonalize(bool normalise) {
    // Gram-Schmidt keeping the x axis. A zero-length axis contributes no projection.
    const VECTOR3D c1 = GetAxis(1), c2 = GetAxis(2);
    VECTOR3D X = GetAxis(0);
    const float xx = X.Mag2();
    VECTOR3D Y = c1;
    if (xx != 0.0f) Y -= X * (c1.Dot(X) / xx);
    const float yy = Y.Mag2();
    VECTOR3D Z = c2;
    if (xx != 0.0f) Z -= X * (c2.Dot(X) / xx);
    if (yy != 0.0f) Z -= Y * (c2.Dot(Y) / yy);
    if (normalise) {
        X.Normalize();
        Y.Normalize();
        Z.Normalize();
    }
    SetAxis(0, X);
    SetAxis(1, Y);
    SetAxis(2, Z);
}

void SimpleFrame::Reorthogonalise() {
    const VECTOR3D Y = NAxis(1);
    const VECTOR3D Zp = NAxis(2);
    const VECTOR3D Z = (Zp - Y * Y.Dot(Zp)).Normalized();
    const VECTOR3D X = Y.Cross(Z);
    SetAxis(0, X);
    SetAxis(1, Y);
    SetAxis(2, Z);
}

void SimpleFrame::Scale(float f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] *= f;
}

void SimpleFrame::Scale(float fx, float fy, float fz) {
    for (int i = 0; i < 3; ++i) {
        m[i][0] *= fx;
        m[i][1] *= fy;
        m[i][2] *= fz;
    }
}

float SimpleFrame::GetDeterminant() const {
    return m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]) +
           m[2][1] * (m[0][2] * m[1][0] - m[0][0] * m[1][2]) +
           m[2][2] * (m[0][0] * m[1][1] - m[0][1] * m[1][0]);
}

bool SimpleFrame::IsOrthonormal(float tol) const { return std::fabs(GetDeterminant() - 1.0f) <= tol; }

bool SimpleFrame::IsOrthogonal(float tol) const {
    const VECTOR3D r0(m[0][0], m[0][1], m[0][2]), r1(m[1][0], m[1][1], m[1][2]),
        r2(m[2][0], m[2][1], m[2][2]);
    return std::fabs(r0.Dot(r1)) <= tol && std::fabs(r0.Dot(r2)) <= tol && std::fabs(r1.Dot(r2)) <= tol;
}

bool SimpleFrame::IsScaled(float tol) const {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(GetAxis(i).Mag2() - 1.0f) > tol) return true;
    return false;
}

bool SimpleFrame::IsIdentity() const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(m[i][j] - (i == j ? 1.0f : 0.0f)) > 1e-6f) return false;
    return true;
}

bool SimpleFrame::IsEqual(const SimpleFrame& other, float tol) const {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float d = m[i][j] - other.m[i][j];
            sum += d * d;
        }
    sum += 2.3841858e-6f * (position - other.position).Mag2();
    return sum <= tol;
}
