// OBB: an oriented box by centre, unit axes (columns of a row-major matrix, as in a frame) and half
// extents, for the exact separating-axis overlap test.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class OBB {
public:
    OBB() : matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}
    // From a corner and three full edge vectors. A zero edge keeps a zero axis and extent.
    OBB(const VECTOR3D& corner, const VECTOR3D& e0, const VECTOR3D& e1, const VECTOR3D& e2);

    void SetAxis(int i, const VECTOR3D& a) {
        matrix[0][i] = a.x;
        matrix[1][i] = a.y;
        matrix[2][i] = a.z;
    }
    VECTOR3D GetAxis(int i) const { return VECTOR3D(matrix[0][i], matrix[1][i], matrix[2][i]); }

    VECTOR3D center;
    float matrix[3][3];
    VECTOR3D halfExtents;
};

// The index (0 to 14) of the first separating axis, or 15 when the boxes overlap (touching counts).
int OBBOverlap(const OBB& a, const OBB& b);
