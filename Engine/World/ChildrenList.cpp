#include "Engine/World/ChildrenList.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

void ChildrenListNode::Initialize() {
    m_pPrev = nullptr;
    m_pNext = nullptr;
    m_Parent.ReleaseObject();
    m_Children.RemoveAllLinks();
    m_dwReserved = 0;
}

bool ChildrenListNode::UpdateChildrenFrames() {
    Object* parent = m_Parent.GetObject();
    // Children follow only a parent in the world that moved since the last frame.
    if (!parent || parent->GetLayerIndex() == -1 || !parent->ParentHasMoved()) return true;
    parent->SetParentMoved(false);
    if (m_Children.GetCount() == 0) return true;
    bool result = true;
    for (int i = 0; i < m_Children.GetCount(); ++i) {
        Object* child = m_Children.GetLink(i).GetObject();
        if (!child) {
            // The last entry moves into place i and is skipped for this frame.
            const int last = m_Children.GetCount() - 1;
            if (i != last) m_Children.GetLink(i) = m_Children.GetLink(last);
            m_Children.GetLink(last).ReleaseObject();
            m_Children.GetObject(last);  // drops the empty entry
            if (m_Children.GetCount() == 0) {
                parent->SetHasChildren(false);
                result = false;
            }
            continue;
        }
        const bool onLand = child->IsAssociatedToLandscape();
        if (onLand) ActiveObjectLandLinks()->PreMove(child);
        child->GetFrameDirty() = parent->GetFrame();
        child->SetRecalcLighting(parent->ShouldRecalcLighting());
        if (onLand) ActiveObjectLandLinks()->PostMove(child);
        const int layer = child->GetLayerIndex();
        const NodeIndex node = child->GetParentNode();
        if (!child->IsAssociatedToLandscape() || !parent->IsAssociatedToLandscape()) {
            g_pObjectManager->AddObjectToWorld(child, layer, node);
        } else if (layer != parent->GetLayerIndex()) {
            // A child that left the layers seen from its parent's is placed again.
            if (!ActiveObjectLandLinks()->LayerSeesLayer(parent->GetLayerIndex(), layer)) {
                if (!child->IsModelSetUp()) child->GetBoundingSphere();
                g_pObjectManager->RemoveObjectFromWorld(child);
                g_pObjectManager->AddObjectToWorld(child, layer, node);
            }
        }
    }
    return result;
}

int ChildrenListNode::Save(DataResource* res) {
    int e = m_Parent.Save(res);
    const int count = m_Children.GetCount();
    if (e == 0) e = res->Write(count);
    for (int i = 0; e == 0 && i < count; ++i) e = m_Children.GetLink(i).Save(res);
    if (e == 0) e = res->Write(m_dwReserved);
    return e;
}

int ChildrenListNode::Load(DataResource* res) {
    int e = m_Parent.Load(res);
    int count = 0;
    if (e == 0) e = res->Read(&count);
    if (e != 0) return e;
    // Each child takes four bytes: a count the record cannot hold is a damaged save.
    if (count < 0 || static_cast<unsigned int>(count) > res->BytesRemaining() / 4) return -9;
    m_Children.RemoveAllLinks();
    m_Children.Reserve(count);
    for (int i = 0; e == 0 && i < count; ++i) {
        m_Children.AddLink(nullptr);
        e = m_Children.GetLink(i).Load(res);
    }
    if (e == 0) e = res->Read(&m_dwReserved);
    return e;
}
