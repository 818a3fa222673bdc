#include "Engine/Math/Camera.h"

Camera camera;
CameraLayerLookup g_pCameraLayerLookup = nullptr;

void Camera::Reset() {
    viewTransform.SetIdentityMatrix();
    worldFrame.SetIdentityMatrix();
    position = VECTOR3D(0.0f, 0.0f, 0.0f);
    layer = -1;
}

void Camera::SetFromFrame(const SimpleFrame& f) {
    previousPosition = position;
    worldFrame = f;
    worldFrame.Orthogonalize(true);
    position = worldFrame.position;
    viewTransform.SetTransposeXForm(worldFrame);
}

void Camera::Translate(float dx, float dy, float dz) {
    position += VECTOR3D(dx, dy, dz);
    worldFrame.position = position;
    viewTransform.position = -viewTransform.RotateVector(position);
}

void Camera::GetRotMatrix(float m[3][3]) const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = viewTransform.m[i][j];
}

void Camera::SetupForRender() {
    const VECTOR3D q = position - viewTransform.GetAxis(2) * 32.0f;
    if (g_pCameraLayerLookup) layer = g_pCameraLayerLookup(layer, q.x, q.y, q.z, 5);
}
