#include "Game/Effects/Decal.h"

#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Model/Model.h"
#include "Engine/World/Object.h"
#include "Game/Effects/DecalCollection.h"
#include "Game/Nav/LineOfSight.h"

int Decal::s_dwLastThrownDecal = -1;
int Decal::s_cDecalsThisFrame = 0;

namespace {

constexpr float kLevelUnit = 2048.0f;
constexpr unsigned int kPlayerType = 3, kSystemType = 4, kDebugType = 5, kFlyingEnemyType = 6,
                       kGroundEnemyType = 7, kGroundObjectType = 8, kSpecialEffectType = 12,
                       kDamageEffectType = 13, kLightSourceType = 14;

constexpr struct { float maxDistance = 20.0f; } kDefault;

}  // namespace

int Decal::Initialize(const ObjInitParams* params) {
    AddObjectToWorld(params);
    m_pEngineObject->Show(false);
    m_pEngineObject->SetNeverCollideable(true);
    return 0;
}

int Decal::Run() {
    Model* model = m_pEngineObject->GetModel(eIsAsync);
    if (!model || !model->IsValid()) {
        if (model) model->Release(0);
        return 0;
    }
    const int frame = g_GameState.GetUniqueNumber();
    if (s_dwLastThrownDecal == frame) {
        if (s_cDecalsThisFrame == kThrowsPerFrame - 1) {
            model->Release(0);
            return 0;
        }
        ++s_cDecalsThisFrame;
    } else {
        s_dwLastThrownDecal = frame;
        s_cDecalsThisFrame = 0;
    }

    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D down = f.GetAxis(2).Normalized() * -1.0f;
    const VECTOR3D ray = down * (ParamFloat(Def::MaxDistance, kDefault.maxDistance) * kLevelUnit);
    const VECTOR3D start = f.position;
    CollideFilter& filter = g_pCollide->GetFilter();
    for (unsigned int type :
         {kSystemType, kDebugType, kSpecialEffectType, kDamageEffectType, kLightSourceType})
        filter.SetProximityByType(type, false);
    for (unsigned int type : {kPlayerType, kFlyingEnemyType, kGroundEnemyType, kGroundObjectType})
        filter.SetProximityByType(type, true);
    SimpleFrame impact;
    Object* hit = nullptr;
    int polygon = -1, layer = -1;
    int added = 1;
    if (LineOfSight::ShootRay(m_pEngineObject->GetLayerIndex(), start, ray, impact, hit, true, &polygon,
                              &layer, nullptr, 0)) {
        if (hit && polygon != -1)
            added = DecalCollection::AddDecal(hit, polygon, hit->GetFrame().TransformPoint(impact.position),
                                              m_pEngineObject->GetTemplateIndex());
        else if (layer != -1)
            added = DecalCollection::AddDecal(layer, impact.position, m_pEngineObject->GetTemplateIndex());
    }
    filter.RevertToDefaults();
    if (added != 0) m_pEngineObject->Destroy();
    model->Release(0);
    return 0;
}
