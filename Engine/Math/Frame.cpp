#include "Engine/Math/Frame.h"

#include <cmath>

using MathDetail::InverseLength;
using MathDetail::LengthFromInverse;

namespace {
// 1/f, with a zero factor collapsing the axis (inverse length 0) instead of giving infinity.
float Reciprocal(float f) { return f != 0.0f ? 1.0f / f : 0.0f; }
}  // namespace

Frame::Frame(const VECTOR3D& x, const VECTOR3D& y, const VECTOR3D& z) {
    position = VECTOR3D(0.0f, 0.0f, 0.0f);
    SetAxis(0, x);
    SetAxis(1, y);
    SetAxis(2, z);
    const float lx = x.Mag(), ly = y.Mag(), lz = z.Mag();
    invLength = VECTOR3D(Reciprocal(lx), Reciprocal(ly), Reciprocal(lz));
}

Frame& Frame::operator=(const SimpleFrame& s) {
    SimpleFrame::operator=(s);
    for (int i = 0; i < 3; ++i) invLength[i] = InverseLength(GetAxis(i).Mag2());
    return *this;
}

bool Frame::operator==(const Frame& o) const {
    if (!(position == o.position) || !(invLength == o.invLength)) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != o.m[i][j]) return false;
    return true;
}

void Frame::SetIdentityMatrix() {
    SimpleFrame::SetIdentityMatrix();
    invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
}

void Frame::Scale(float f) {
    SimpleFrame::Scale(f);
    invLength *= Reciprocal(f);
}

void Frame::Scale(float fx, float fy, float fz) {
    SimpleFrame::Scale(fx, fy, fz);
    invLength.x *= Reciprocal(fx);
    invLength.y *= Reciprocal(fy);
    invLength.z *= Reciprocal(fz);
}

void Frame::ScaleBase(float f) { ScaleBase(f, f, f); }

void Frame::ScaleBase(float fx, float fy, float fz) {
    const float f[3] = {fx, fy, fz};
    for (int j = 0; j < 3; ++j) {
        const float k = f[j] * invLength[j];
        for (int i = 0; i < 3; ++i) m[i][j] *= k;
        invLength[j] = Reciprocal(f[j]);
    }
}

VECTOR3D Frame::TransformVectorToFrame(const VECTOR3D& v) const {
    VECTOR3D r;
    for (int i = 0; i < 3; ++i) r[i] = GetAxis(i).Dot(v) * (invLength[i] * invLength[i]);
    return r;
}

bool Frame::IsValidMatrix(const float mat[3][3], const Frame* f) {
    if (f && (f->invLength.x != 1.0f || f->invLength.y != 1.0f || f->invLength.z != 1.0f)) return true;
    VECTOR3D c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = VECTOR3D(mat[0][i], mat[1][i], mat[2][i]);
        const float l2 = c[i].Mag2();
        if (l2 < 0.64f || l2 > 1.44f) return false;
    }
    return std::fabs(c[0].Dot(c[1])) <= 0.05f && std::fabs(c[0].Dot(c[2])) <= 0.05f &&
           std::fabs(c[1].Dot(c[2])) <= 0.05f;
}
