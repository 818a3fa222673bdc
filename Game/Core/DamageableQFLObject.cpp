#include "Game/Core/DamageableQFLObject.h"

#include "Engine/World/Object.h"

VECTOR3D DamageableQFLObject::GetTargetPosition() const {
    return m_pEngineObject ? m_pEngineObject->GetPosition() : VECTOR3D();
}

bool DamageableQFLObject::Is(const Object* object) {
    if (!object) return false;
    QFLObject* q = object->GetQFLObject();
    return q && !q->IsNull() && (static_cast<DamageableQFLObject*>(q)->m_Flags & kDamageableFlag) != 0;
}

DamageableQFLObject* DamageableQFLObject::Get(const Object* object) {
    return Is(object) ? static_cast<DamageableQFLObject*>(object->GetQFLObject()) : nullptr;
}
