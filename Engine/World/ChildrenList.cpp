#include "Engine/World/ChildrenList.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

bool ChildrenListNode::UpdateChildrenFrames() {
    Object* parent = m_Parent.GetObject();
    // Children follow only a parent in the world that moved since the last frame.
    if (!parent || parent->GetLayerIndex() == -1 || !parent->ParentHasMoved()) return true;
    parent->SetParentMoved(false);
    if (m_Children.GetCount() == 0) return true;
    bool result = true;
    for (int i = 0; i < m_Children.GetCount();) {
        Object* child = m_Children.GetLink(i).GetObject();
        if (!child) {
            const int last = m_Children.GetCount() - 1;
            if (i != last) m_Children.GetLink(i) = m_Children.GetLink(last);
            m_Children.GetLink(last).ReleaseObject();
            m_Children.GetObject(last);  // drops the empty entry
            if (m_Children.GetCount() == 0) {
                parent->SetHasChildren(false);
                result = false;
            }
            // The entry moved into place i is skipped for this frame.
            ++i;
            continue;
        }
        child->GetFrameDirty() = parent->GetFrame();
        child->SetRecalcLighting(parent->ShouldRecalcLighting());
        if (!child->IsAssociatedToLandscape() || !parent->IsAssociatedToLandscape())
            g_pObjectManager->AddObjectToWorld(child, child->GetLayerIndex(), child->GetParentNode());
        ++i;
    }
    return result;
}
