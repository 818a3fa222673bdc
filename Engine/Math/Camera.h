// Camera: where the picture is taken from. One global record, camera; the frame loop hands it the
// camera object's frame each frame. In camera space the camera looks along -z with y up.
#pragma once

#include "Engine/Math/Frame.h"

class Object;

// Finds the landscape layer nearest below a point, searching from a layer (-1 for none found).
// The landscape installs it; without one the camera keeps its layer.
using CameraLayerLookup = int (*)(int layer, float x, float y, float z, unsigned int flags);
extern CameraLayerLookup g_pCameraLayerLookup;

class Camera {
public:
    // Constant-initialised: identity transforms at the origin, no layer.
    constexpr Camera() : followedObject(nullptr), layer(-1) {}
    void Reset();
    void SetFromFrame(const SimpleFrame& f);
    void Translate(float dx, float dy, float dz);
    void GetRotMatrix(float m[3][3]) const;
    // Finds the landscape layer below a point just ahead of the camera.
    void SetupForRender();

    Frame viewTransform;     // world to camera: the rigid inverse of worldFrame
    SimpleFrame worldFrame;  // the camera's placement in the world, orthonormal
    VECTOR3D position;
    Object* followedObject;
    VECTOR3D previousPosition;
    int layer;  // landscape layer index, -1 for none
};

extern Camera camera;
