#include "Game/Level/VisibilityMsgFilter.h"

#include <cmath>

#include "Engine/Collide/Collide.h"
#include "Engine/Render/Display.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Level/ForwardMessage.h"
#include "Game/Nav/LineOfSight.h"

namespace {

constexpr struct {
    int destroy = 1;
    float cylinderRadius = -1.0f;
    float visibleWidth = 90.0f;
    float visibleHeight = 90.0f;
    float maxDistance = 20.0f;
    float minDistance = 5.0f;
} kDefault;

constexpr float kWorldPerLevelUnit = 2048.0f;
constexpr unsigned int kItemType = 10;
constexpr unsigned int kPlayerType = 3;
constexpr unsigned int kGroundEnemyType = 7;

}  // namespace

int VisibilityMsgFilter::Initialize(const ObjInitParams*) {
    m_pEngineObject->Show(false);
    return 0;
}

bool VisibilityMsgFilter::Passes(Object* camera, Object* player) const {
    const VECTOR3D at = m_pEngineObject->GetPosition();
    const VECTOR3D eye = camera->GetPosition();
    const VECTOR3D toCamera = eye - at;
    const float far = ParamFloat(Def::MaxDistance, kDefault.maxDistance) * kWorldPerLevelUnit;
    if (Dot(toCamera, toCamera) > far * far) return false;

    const VECTOR3D toPlayer = player->GetPosition() - at;
    const float near = ParamFloat(Def::MinDistance, kDefault.minDistance) * kWorldPerLevelUnit;
    if (Dot(toPlayer, toPlayer) <= near * near) return true;

    // The camera looks along its negative third axis: the filter must lie on that side.
    const SimpleFrame& frame = camera->GetFrame();
    const VECTOR3D axis = frame.GetAxis(2);
    const float axisLength = std::sqrt(Dot(axis, axis));
    const float cameraDistance = std::sqrt(Dot(toCamera, toCamera));
    if (axisLength > 0.0f && cameraDistance > 0.0f &&
        Dot(axis * (1.0f / axisLength), toCamera * (1.0f / cameraDistance)) < 0.0f)
        return false;

    if (!g_pDisplay) return false;
    VECTOR2D screen;
    g_pDisplay->WorldPointToScreen(at, &screen);
    const int w = g_pDisplay->GetWidth();
    const int h = g_pDisplay->GetHeight();
    const int halfHeight =
        static_cast<int>(h * ParamFloat(Def::VisibleHeight, kDefault.visibleHeight) * 0.005f);
    if (std::fabs(screen.y - h * 0.5f) > halfHeight) return false;
    const int halfWidth = static_cast<int>(w * ParamFloat(Def::VisibleWidth, kDefault.visibleWidth) * 0.005f);
    if (std::fabs(screen.x - w * 0.5f) > halfWidth) return false;

    const float radius = ParamFloat(Def::CylinderRadius, kDefault.cylinderRadius);
    if (radius < 0.0f) return true;
    // The filter is put back as it was: this query must not change what others collide with.
    CollideFilter& filter = g_pCollide->GetFilter();
    CollideFilterList kept;
    filter.SaveCurrent(kept);
    filter.RevertToDefaults();
    filter.SetTestByType(kItemType, false);
    filter.SetTestByType(kPlayerType, false);
    filter.SetTestByType(kGroundEnemyType, false);
    const VECTOR3D toFilter = at - eye;
    const bool seen =
        LineOfSight::IsPointVisible(player->GetLayerIndex(), eye, at, toFilter, -1.0f, 0, radius);
    filter.RestoreCurrent(kept);
    return seen;
}

int VisibilityMsgFilter::ReceiveMessage(Param_Message* message) {
    Object* camera = g_pObjectManager->GetCameraObject();
    Object* player = g_pObjectManager->GetPlayerObject();
    // At a level's start or in a transition there may be no camera or hero to measure from.
    if (!camera || !player) return 0;
    if (!Passes(camera, player)) return 0;
    const int sent = ForwardToLinks(m_pEngineObject, message);
    if (ParamInt(Def::Destroy, kDefault.destroy) || sent == 0) m_pEngineObject->Destroy();
    return 0;
}
