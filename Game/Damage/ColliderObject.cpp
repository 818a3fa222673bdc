#include "Game/Damage/ColliderObject.h"

#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Game/GeneratedFiles/Definitions.h"

int ColliderObject::Initialize(const ObjInitParams* params) {
    if (m_pEngineObject) m_pEngineObject->SetSingleLayerLinksOnly(true);
    AddObjectToWorld(params);
    if (params) m_Owner = const_cast<ObjInitParams*>(params)->spawner.GetObject();
    return 0;
}

int ColliderObject::ReceiveCollision(Param_Collide* collision) {
    Object* owner = m_Owner.GetObject();
    if (!owner || owner->IsDestroyed()) return 0;
    if (QFLObject* game = owner->GetQFLObjectUnchecked()) game->ReceiveCollision(collision);
    return 0;
}

void InitCollideFilter() {
    if (g_GameState.IsCollideFilterInited()) return;
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.Init(19);
    filter.TestAllDefault(true);
    // System, special effect, light source, damage effect, debug, powerup.
    for (unsigned int type : {4u, 12u, 14u, 13u, 5u, 11u}) filter.SetDefaultTestByType(type, false);
    filter.SetGhostDefault(DetectorDef::kClassId, true);               // Detector
    filter.SetGhostDefault(InvisibleStaticObjectDef::kClassId, true);  // Invisible Static Object
    filter.RevertToDefaults();
    g_GameState.SetCollideFilterInited(true);
}
