#include "Engine/World/ChildrenList.h"

bool ChildrenListNode::UpdateChildrenFrames() {
    if (!m_Parent.GetObject()) return false;
    for (int i = 0; i < m_Children.GetCount();)
        if (m_Children.GetObject(i)) ++i;
    return m_Children.GetCount() > 0;
}
