// Objects attached to an actor's nodes: a weapon in a hand, an effect on a limb. The node's
// controller computes the attachment's frame while the node is evaluated; the object itself is
// moved afterwards, when the object manager calls UpdateAttachedObjects.
#include "Engine/Anim/Actor.h"

#include "Engine/Anim/ClothObject.h"
#include "Engine/Anim/Character.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Engine/World/ObjectManager.h"

namespace {

bool ValidNode(const Character* c, int node) { return c && node >= 0 && node < c->GetNumNodes(); }

}  // namespace

bool Actor::AttachObject(int node, Object* object, bool hideUntilPlaced, bool keepScale) {
    Character* c = GetCharacter(0);
    if (!IsCharacterSetUp()) {
        if (c) c->Release(0);
        m_pObject->Error("Cannot attach object because character has not been set up yet!");
        return false;
    }
    if (!ValidNode(c, node) || !object) {
        c->Release(0);
        m_pObject->Error("Cannot attach object because character has not been set up yet!");
        return false;
    }
    c->Release(0);
    NodeController* controller = nullptr;
    if (GetAttachedObjectClass(node, &controller)) DetachObject(node);
    AttachedObject record;
    record.object.SetObject(object);
    record.node = node;
    const int index = m_Attachments.Add(record);
    AttachedObject& a = m_Attachments[index];
    if (hideUntilPlaced) {
        object->Show(false);
        a.flags |= AttachedObject::kWaitingToShow;
    } else {
        object->Show(m_pObject->IsVisible());
    }
    object->SetIsAttachment(true);
    if (keepScale) a.flags |= AttachedObject::kKeepScale;
    if (!controller || controller->m_iNode != node) controller = CreateOrGetNodeController(node);
    controller->m_iAttachedObject = index;
    return true;
}

AttachedObject* Actor::GetAttachedObjectClass(int node, NodeController** controller) {
    if (node < 0 || node >= m_NodeTable.Count()) return nullptr;
    NodeController* c = &m_Controllers[m_NodeTable[node]];
    if (c->m_iNode != node || c->m_iAttachedObject < 0 || c->m_iAttachedObject >= m_Attachments.Count())
        return nullptr;
    if (controller) *controller = c;
    return &m_Attachments[c->m_iAttachedObject];
}

Object* Actor::DetachObject(int node) {
    if (!IsCharacterSetUp()) return nullptr;
    NodeController* controller = nullptr;
    AttachedObject* record = GetAttachedObjectClass(node, &controller);
    if (!record) return nullptr;
    Object* object = record->object.GetObject();
    record->object.ReleaseObject();
    const int index = controller->m_iAttachedObject;
    controller->m_iAttachedObject = -1;
    const int last = m_Attachments.Count() - 1;
    if (index != last) {
        m_Attachments[index] = m_Attachments[last];
        const int movedNode = m_Attachments[index].node;
        if (movedNode >= 0 && movedNode < m_NodeTable.Count()) {
            NodeController& moved = m_Controllers[m_NodeTable[movedNode]];
            if (moved.m_iNode == movedNode) moved.m_iAttachedObject = index;
        }
    }
    m_Attachments.RemoveLast();
    if (object) object->SetIsAttachment(false);
    return object;
}

void Actor::DetachAllObjects(bool destroy) {
    for (int i = 0; i < m_Attachments.Count(); ++i) {
        AttachedObject& a = m_Attachments[i];
        if (destroy)
            if (Object* o = a.object.GetObject()) o->Destroy();
        a.object.ReleaseObject();
        if (Character* c = GetCharacter(0)) c->Release(0);
        if (a.node >= 0 && a.node < m_NodeTable.Count())
            m_Controllers[m_NodeTable[a.node]].m_iAttachedObject = -1;
    }
    m_Attachments.Clear();
}

Object* Actor::GetAttachedObjectByNode(int node) {
    if (!IsCharacterSetUp()) return nullptr;
    AttachedObject* record = GetAttachedObjectClass(node, nullptr);
    return record ? record->object.GetObject() : nullptr;
}

Object* Actor::GetAttachedObject(int index) {
    if (index < 0 || index >= m_Attachments.Count()) return nullptr;
    return m_Attachments[index].object.GetObject();
}

bool Actor::GetAttachedObjectsBelowNode(int node, DynamicArray<AttachedObject, 2>* out) {
    Character* c = GetCharacter(1);
    if (!c || !c->IsValid()) {
        if (c) c->Release(0);
        return false;
    }
    struct Walk {
        Actor* actor;
        const Character* c;
        DynamicArray<AttachedObject, 2>* out;
        int depth;
        void operator()(int n) {
            if (n < 0 || n >= c->GetNumNodes() || ++depth > c->GetNumNodes()) return;
            for (int i = 0; i < actor->m_Attachments.Count(); ++i)
                if (actor->m_Attachments[i].node == n) out->Add(actor->m_Attachments[i]);
            const CharacterNode& cn = c->GetNode(n);
            if (cn.firstChild != 0) (*this)(cn.firstChild);
            if (cn.nextSibling != 0) (*this)(cn.nextSibling);
        }
    } walk{this, c, out, 0};
    walk(node);
    c->Release(0);
    return out->Count() > 0;
}

bool Actor::SetAttachedObjectOffset(int node, const SimpleFrame& offset) {
    if (!IsCharacterSetUp()) {
        m_pObject->Error("Cannot set attached object offset because character has not been set up yet!");
        return false;
    }
    AttachedObject* record = GetAttachedObjectClass(node, nullptr);
    if (!record) return false;
    record->offset = offset;
    return true;
}

void Actor::ComputeAttachmentFrame(NodeController* controller, const SimpleFrame& nodeFrame) {
    const int index = controller->m_iAttachedObject;
    if (index < 0 || index >= m_Attachments.Count()) return;
    AttachedObject& a = m_Attachments[index];
    Object* object = a.object.GetObject();
    if (!object) {
        DetachObject(controller->m_iNode);
        return;
    }
    a.animationFrame.AnimMatMult(a.offset, nodeFrame);
    a.flags |= AttachedObject::kUpdated;
    if (a.flags & AttachedObject::kWaitingToShow) {
        a.flags &= ~AttachedObject::kWaitingToShow;
        object->Show(m_pObject->IsVisible());
    }
}

void Actor::UpdateAttachedObjects() {
    for (int i = 0; i < m_Attachments.Count(); ++i) {
        AttachedObject& a = m_Attachments[i];
        Object* object = a.object.GetObject();
        if (!object) {
            DetachObject(a.node);
            continue;
        }
        if (!(a.flags & AttachedObject::kWaitingToShow)) object->Show(m_pObject->IsVisible());
        object->SetRecalcLighting(m_pObject->ShouldRecalcLighting());
        if (!(a.flags & AttachedObject::kUpdated)) continue;
        ObjectLandLinks* land = ActiveObjectLandLinks();
        if (land) land->PreMove(object);
        GetWorldFrameFromAnimationFrame(object->GetFrameDirty(), a.animationFrame,
                                        (a.flags & AttachedObject::kKeepScale) != 0);
        object->Moved();
        if (land) land->PostMove(object);
        const int layer = m_pObject->GetLayerIndex();
        if (object->IsAssociatedToLandscape() && m_pObject->IsAssociatedToLandscape()) {
            if (object->GetLayerIndex() != layer) {
                if (!land || !land->LayerSeesLayer(layer, object->GetLayerIndex())) {
                    if (!object->IsModelSetUp()) object->GetBoundingSphere();
                    g_pObjectManager->RemoveObjectFromWorld(object);
                    g_pObjectManager->AddObjectToWorld(object, layer, m_pObject->GetParentNode());
                }
            }
        } else {
            if (!object->IsModelSetUp()) object->GetBoundingSphere();
            g_pObjectManager->AddObjectToWorld(object, layer, m_pObject->GetParentNode());
        }
        if (Actor* inner = object->GetActor()) inner->UpdateAttachedObjects();
        // A cape or a banner carried: it hangs from its owner, and moves only at the finest level.
        if (object->HasCloth()) {
            ClothObject* cloth = object->GetCloth();
            if (!cloth->GetParent()) {
                cloth->SetClothObjParent(m_pObject);
                cloth->Reset(true);
            }
            const Actor* own = object->GetActor();
            if (!own || own->GetCurLod() == 0)
                cloth->AnimateCloth(object);
            else
                cloth->Reset(true);
        }
    }
}
