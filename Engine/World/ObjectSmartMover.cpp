#include "Engine/World/ObjectSmartMover.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Engine/World/ObjectManager.h"

void ObjectSmartMover::SetObject(Object* object) {
    m_pObject = object;
    m_iLayer = object ? object->GetLayerIndex() : -1;
    m_ParentNode = object ? object->GetParentNode() : 0;
    m_bPutBack = false;
    if (object && object->IsAssociatedToLandscape() && !object->HasBeenPreMoved()) {
        g_pObjectManager->RemoveObjectFromWorld(object);
        if (ObjectLandLinks* land = ActiveObjectLandLinks()) land->MarkLayerLinksChanged(m_iLayer);
        m_bPutBack = true;
    }
}

void ObjectSmartMover::End() {
    if (m_bPutBack && m_pObject) {
        g_pObjectManager->AddObjectToWorld(m_pObject, m_iLayer, m_ParentNode);
        m_pObject->SetMovedAfterInitialization(false);
    }
    m_bPutBack = false;
    m_pObject = nullptr;
}
