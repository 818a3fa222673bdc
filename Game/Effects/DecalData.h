// DecalData: one decal lying on a surface, a polygon of an object's model or a landscape layer:
// where it lies in the surface's plane, its turn about the surface normal, its size and its life
// left. The fit chooses a turn and a size that keep the decal's quad on one flat surface, spilling
// over at most one coplanar neighbour across each edge; the world frame is worked out afresh from
// the surface whenever the decal is drawn, so decals ride along with a moving host.
#pragma once

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/DataTypes.h"

class Model;
class Object;

struct DecalData {
    int polygon;  // the host model's polygon; minus the layer for a landscape decal
    float u, v;   // the centre in the polygon's plane, or in the layer's x and z
    float angle;  // about the surface normal, radians
    float scale;
    float life;  // seconds left

    // The record of the last successful fit; the caller copies it before the next.
    static DecalData s_ddNew;

    // A decal of the decal model on polygon `polygon` of the host, around the world point. Null
    // when none fits, the host is a character or not at its highest detail, or a model is missing.
    static DecalData* Create(DataUnitID model, Object* host, int polygon, VECTOR3D position, float scale,
                             float fallbackScale);
    // A decal on landscape layer `layer` around the world point.
    static DecalData* Create(DataUnitID model, int layer, VECTOR3D position, float scale,
                             float fallbackScale);
    // The fit itself; a nested fit on a neighbour gets the shared edge, two range outputs and the
    // plane frame of the polygon it continues.
    static DecalData* Create(Model* decal, Model* target, SimpleFrame targetFrame, int polygon,
                             VECTOR3D position, float scale, float fallbackScale, int skipEdge,
                             float* rangeLo, float* rangeHi, SimpleFrame* planeFrame);

    // The decal's world frame on the host's current pose; false (and no frame) when its polygon
    // is no longer one of the host model's.
    bool ComputeWorldFrame(SimpleFrame& out, Object* host) const;
    void ComputeWorldFrame(SimpleFrame& out, int layer) const;
    void CreateWorldFrame(SimpleFrame& out, VECTOR3D position, VECTOR3D xAxis, VECTOR3D yAxis,
                          VECTOR3D normal) const;
};
static_assert(sizeof(DecalData) == 24, "six 32-bit fields");
