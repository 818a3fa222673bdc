#include "Engine/Math/OBB.h"

#include <cmath>

OBB::OBB(const VECTOR3D& corner, const VECTOR3D& e0, const VECTOR3D& e1, const VECTOR3D& e2) {
    center = corner + (e0 + e1 + e2) * 0.5f;
    const VECTOR3D e[3] = {e0, e1, e2};
    for (int k = 0; k < 3; ++k) {
        VECTOR3D axis = e[k];
        const float len = axis.Normalize();
        SetAxis(k, axis);
        halfExtents[k] = len * 0.5f;
    }
}

int OBBOverlap(const OBB& a, const OBB& b) {
    const VECTOR3D A[3] = {a.GetAxis(0), a.GetAxis(1), a.GetAxis(2)};
    const VECTOR3D B[3] = {b.GetAxis(0), b.GetAxis(1), b.GetAxis(2)};
    const VECTOR3D& ea = a.halfExtents;
    const VECTOR3D& eb = b.halfExtents;
    float R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = A[i].Dot(B[j]);
            AR[i][j] = std::fabs(R[i][j]);
        }
    const VECTOR3D d = b.center - a.center;
    const float T[3] = {A[0].Dot(d), A[1].Dot(d), A[2].Dot(d)};

    for (int i = 0; i < 3; ++i)
        if (std::fabs(T[i]) > ea[i] + eb[0] * AR[i][0] + eb[1] * AR[i][1] + eb[2] * AR[i][2]) return i;
    for (int j = 0; j < 3; ++j) {
        const float t = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
        if (std::fabs(t) > eb[j] + ea[0] * AR[0][j] + ea[1] * AR[1][j] + ea[2] * AR[2][j]) return 3 + j;
    }
    static const int next[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        const int i1 = next[i], i2 = next[i1];
        for (int j = 0; j < 3; ++j) {
            const int j1 = next[j], j2 = next[j1];
            const float t = std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]);
            const float r = ea[i1] * AR[i2][j] + ea[i2] * AR[i1][j] + eb[j1] * AR[i][j2] + eb[j2] * AR[i][j1];
            if (t > r) return 6 + 3 * i + j;
        }
    }
    return 15;
}
