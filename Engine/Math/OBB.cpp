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
    // Axis i of a box is column i of its matrix.
    const float(&ma)[3][3] = a.matrix;
    const float(&mb)[3][3] = b.matrix;
    const float ea[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
    const float eb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
    const float dx = b.center.x - a.center.x, dy = b.center.y - a.center.y, dz = b.center.z - a.center.z;
    float T[3];
    for (int i = 0; i < 3; ++i) T[i] = ma[0][i] * dx + ma[1][i] * dy + ma[2][i] * dz;

    // Most pairs separate on a's own axes, so R is filled a row at a time as those tests need it.
    float R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            R[i][j] = ma[0][i] * mb[0][j] + ma[1][i] * mb[1][j] + ma[2][i] * mb[2][j];
            AR[i][j] = std::fabs(R[i][j]);
        }
        if (std::fabs(T[i]) > ea[i] + eb[0] * AR[i][0] + eb[1] * AR[i][1] + eb[2] * AR[i][2]) return i;
    }
    for (int j = 0; j < 3; ++j) {
        const float t = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
        if (std::fabs(t) > eb[j] + ea[0] * AR[0][j] + ea[1] * AR[1][j] + ea[2] * AR[2][j]) return 3 + j;
    }
    // Cross products A_i x B_j, with (i, i1, i2) and (j, j1, j2) cyclic.
#define TALVO_OBB_EDGE(i, i1, i2, j, j1, j2)                                               \
    if (std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]) >                                   \
        ea[i1] * AR[i2][j] + ea[i2] * AR[i1][j] + eb[j1] * AR[i][j2] + eb[j2] * AR[i][j1]) \
        return 6 + 3 * i + j;
    TALVO_OBB_EDGE(0, 1, 2, 0, 1, 2)
    TALVO_OBB_EDGE(0, 1, 2, 1, 2, 0)
    TALVO_OBB_EDGE(0, 1, 2, 2, 0, 1)
    TALVO_OBB_EDGE(1, 2, 0, 0, 1, 2)
    TALVO_OBB_EDGE(1, 2, 0, 1, 2, 0)
    TALVO_OBB_EDGE(1, 2, 0, 2, 0, 1)
    TALVO_OBB_EDGE(2, 0, 1, 0, 1, 2)
    TALVO_OBB_EDGE(2, 0, 1, 1, 2, 0)
    TALVO_OBB_EDGE(2, 0, 1, 2, 0, 1)
#undef TALVO_OBB_EDGE
    return 15;
}
