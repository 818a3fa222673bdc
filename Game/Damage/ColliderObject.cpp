#include "Game/Damage/ColliderObject.h"

#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"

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
