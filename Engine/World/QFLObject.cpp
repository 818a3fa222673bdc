#include "Engine/World/QFLObject.h"

#include <new>

#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

// Made on first use and never destroyed: objects freed during static destruction still point at it.
NullQFLObject* NullQFLObject::Get() {
    alignas(NullQFLObject) static unsigned char s_Storage[sizeof(NullQFLObject)];
    static NullQFLObject* s_pNull = new (s_Storage) NullQFLObject;
    return s_pNull;
}

NullQFLObject& gNullQFLObject = *NullQFLObject::Get();

bool QFLObject::Freed() const { return m_pEngineObject->WasFreed(); }
bool QFLObject::IsDestroyed() const { return m_pEngineObject->IsDestroyed(); }
unsigned short QFLObject::GetTemplate() const { return m_pEngineObject->GetTemplateIndex(); }
int QFLObject::CurrentLayer() const { return m_pEngineObject->GetLayerIndex(); }
Actor* QFLObject::GetActor() const { return m_pEngineObject->GetActor(); }

int QFLObject::AddObjectToWorld(int layer, unsigned short parentNode) {
    return g_pObjectManager->AddObjectToWorld(m_pEngineObject, layer, parentNode);
}

int QFLObject::AddObjectToWorld(const ObjInitParams* params) {
    if (!params) return g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
    ObjInitParams& p = const_cast<ObjInitParams&>(*params);
    Object* spawner = p.spawner.GetObject();
    Object* parent = p.parent.GetObject();
    int layer = -1;
    if (spawner && spawner->GetLayerIndex() != -1)
        layer = spawner->GetLayerIndex();
    else if (parent && parent->GetLayerIndex() != -1)
        layer = parent->GetLayerIndex();
    NodeIndex node = 0;
    if (spawner && spawner->GetParentNode() != 0)
        node = spawner->GetParentNode();
    else if (parent && parent->GetParentNode() != 0)
        node = parent->GetParentNode();
    return g_pObjectManager->AddObjectToWorld(m_pEngineObject, layer, node);
}

void QFLObject::RemoveObjectFromWorld() { g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject); }

int QFLObject::ParamInt(int index, int fallback) const {
    return m_pEngineObject ? m_pEngineObject->GetParams().Int(index, fallback) : fallback;
}

float QFLObject::ParamFloat(int index, float fallback) const {
    return m_pEngineObject ? m_pEngineObject->GetParams().Float(index, fallback) : fallback;
}

int* QFLObject::ParamList(int index, int* count) const {
    if (m_pEngineObject) return m_pEngineObject->GetParams().List(index, count);
    *count = 0;
    return nullptr;
}

ObjectTemplate* QFLObject::ParamTemplate(int index) const {
    return m_pEngineObject ? m_pEngineObject->GetParams().Template(index) : nullptr;
}

// The landscape keeps objects linked to the layers they cover around a move; until layers hold
// objects there is nothing to unlink or relink.
void QFLObject::PreMove() {}
void QFLObject::PostMove() {}
