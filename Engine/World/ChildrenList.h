// ChildrenListNode: one parent's list of child objects, a node of the object manager's chain of
// children lists. The links say who the children are; a node whose parent or children are all gone
// is released by the frame update.
#pragma once

#include "Engine/World/LinkManager.h"
#include "Engine/World/ObjectLink.h"

class ChildrenListNode {
public:
    ChildrenListNode() = default;
    ChildrenListNode(const ChildrenListNode&) = delete;
    ChildrenListNode& operator=(const ChildrenListNode&) = delete;

    Object* GetParent() { return m_Parent.GetObject(); }
    void SetParent(Object* parent) { m_Parent.SetObject(parent); }
    LinkManager& GetChildren() { return m_Children; }
    // Drops the links of children that are gone; false when no child or no parent is left.
    bool UpdateChildrenFrames();

    ChildrenListNode* m_pPrev = nullptr;
    ChildrenListNode* m_pNext = nullptr;

private:
    ObjectLink m_Parent;
    LinkManager m_Children;
};
