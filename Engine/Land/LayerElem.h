// The exact per-element segment test and the walk frame of a layer's segment tests.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class Layer;
struct VECTOR2D;

// Maps a ground direction into the octant where the walk runs along +major with a minor slope
// from 0 to 1.
struct TransformMatrix {
    bool swap = false;
    bool negateMajor = false;
    bool negateMinor = false;
    void InitMatrix(const VECTOR2D& d);
};

// True when the segment (layer-local frame: world minus the layer's origin) hits element (x, z).
bool ElemDivisionCheck(const Layer* layer, const VECTOR3D& start, const VECTOR3D& end, int x, int z,
                       VECTOR3D* hit, float expand, VECTOR3D* normal);

// How many elements the segment tests have checked exactly (tests and benchmarks read it).
extern int g_iLayerElemChecks;
