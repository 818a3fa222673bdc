#include "Game/Behavior/Behavior.h"

#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Shared/DataResource.h"

namespace {

// One node's record before its class's own: id, resources, reset flag, template id.
constexpr unsigned int kNodeHeaderBytes = 16;

}  // namespace

void Behavior::AddChildBehavior(int id, BodyResources resources, BehaviorInit* init) {
    id = m_pManager->ConvertBehaviorID(id);
    const int tmpl = m_pManager->GetTemplateFromBehavior(id, this);
    Behavior* child = m_pManager->CreateBehavior(id, resources);
    if (!child) return;
    if (child->HasParams() && tmpl == -1) {
        m_pManager->MarkForDeletion(child);
        if (g_pDebug)
            g_pDebug->GetOutput()->Error("trying to create behavior %s, but there is no template for it!",
                                         child->GetString());
        return;
    }
    child->m_iTemplate = tmpl;
    AddChildBehavior(child, init);
    PostAdd();
}

void Behavior::AddChildBehavior(Behavior* child, BehaviorInit* init) {
    if (!child) return;
    const BodyResources shared = m_faResources & child->m_faResources;
    if (shared.IsEmpty()) {
        m_pManager->MarkForDeletion(child);
        return;
    }
    child->m_faResources = shared;
    child->m_pParent = this;
    m_daChildren.Add(child);
    child->InitBehavior(init);
}

void Behavior::AddChildBehavior(const Object* instance, BodyResources resources, BehaviorInit* init) {
    if (!instance) return;
    Behavior* child = m_pManager->CreateBehaviorFromTemplate(instance->GetTemplateIndex(), resources,
                                                             &instance->GetParams());
    AddChildBehavior(child, init);
}

void Behavior::ChangeChildBehavior(int id, BodyResources resources, BehaviorInit* init) {
    ClearChildren();
    AddChildBehavior(id, resources, init);
}

void Behavior::ChangeChildBehavior(int oldId, int newId, BodyResources resources, BehaviorInit* init) {
    const int index = FindChild(oldId);
    if (index != -1) {
        Behavior* old = m_daChildren[index];
        old->ClearChildren();
        old->End();
        m_pManager->MarkForDeletion(old);
    }
    AddChildBehavior(newId, resources, init);
}

void Behavior::RemoveChild(int id) {
    const int index = FindChild(id);
    if (index == -1) return;
    Behavior* child = m_daChildren[index];
    child->ClearChildren();
    child->End();
    m_pManager->MarkForDeletion(child);
}

void Behavior::ClearChildren() {
    if (m_fMarkedForDeletion) return;
    for (int i = 0; i < m_daChildren.Count(); ++i) {
        Behavior* child = m_daChildren[i];
        if (!child || child->m_fMarkedForDeletion) continue;
        child->ClearChildren();
        child->End();
        m_pManager->MarkForDeletion(child);
    }
}

void Behavior::PurgeChildren() {
    for (int i = 0; i < m_daChildren.Count(); ++i) {
        Behavior* child = m_daChildren[i];
        if (!child) continue;
        child->PurgeChildren();
        child->m_pParent = nullptr;
        delete child;
    }
    m_daChildren.Clear();
}

void Behavior::DeleteSelfFromParent() {
    if (m_pParent) m_pParent->DeleteChild(this);
    m_pParent = nullptr;
}

void Behavior::DeleteChild(Behavior* child) {
    const int index = m_daChildren.Find(child);
    if (index != -1) m_daChildren.RemoveSwapLast(index);
}

void Behavior::MarkForDeletion() { m_pManager->MarkForDeletion(this); }

void Behavior::DestroyBehaviors() { m_pManager->DestroyBehaviors(); }

void Behavior::PopRootBehavior() { m_pManager->PopRootBehavior(); }

int Behavior::FindChild(int id) const {
    id = m_pManager->ConvertBehaviorID(id);
    for (int i = 0; i < m_daChildren.Count(); ++i) {
        const Behavior* child = m_daChildren[i];
        if (child && !child->m_fMarkedForDeletion && child->m_iID == id) return i;
    }
    return -1;
}

bool Behavior::HasPotentialChildBehavior(int id) const {
    return m_pManager->GetTemplateFromBehavior(id, this) != -1;
}

int Behavior::GetBehaviorTemplate(int id) const {
    return m_pManager->GetTemplateFromBehavior(m_pManager->ConvertBehaviorID(id), this);
}

int Behavior::GetLevel() const {
    int level = 0;
    for (const Behavior* b = m_pParent; b; b = b->m_pParent) ++level;
    return level;
}

int Behavior::NumLiveChildren() const {
    int n = 0;
    for (const Behavior* child : m_daChildren) n += child && !child->m_fMarkedForDeletion ? 1 : 0;
    return n;
}

ParamClass Behavior::GetParams() const {
    if (m_InstanceParams.GetBlock()) return m_InstanceParams;
    ObjectTemplate* row = g_pTemplatedb->GetTemplate(m_iTemplate);
    return row ? row->GetParams() : ParamClass();
}

void Behavior::InitBehavior(BehaviorInit* init) {
    if (HasParams() && m_iTemplate == -1) {
        m_pManager->Error(this, "Missing Behavior param!");
        return;
    }
    if (init) {
        if (IsValidInit(init))
            Start(init);
        else
            SendToParent(kFailed, nullptr);
        return;
    }
    Start();
}

int Behavior::SendToParent(int message, const BehaviorRetVal* result) {
    if (m_pParent) return m_pParent->InternalMessage(m_iID, message, result);
    if (message == kFinished) m_pManager->RootFinished(this);
    return 0;
}

void Behavior::CascadeUpdate() {
    if (m_fMarkedForDeletion) return;
    if (m_fResetPending) {
        m_fResetPending = 0;
        const int tmpl = m_pManager->GetTemplateFromBehavior(m_iID, m_pParent);
        if (tmpl != -1) m_iTemplate = tmpl;
        Reset();
    }
    Update();
    if (m_fMarkedForDeletion) return;
    // The count is read afresh: a child added by an update below runs this frame too.
    for (int i = 0; i < m_daChildren.Count(); ++i)
        if (m_daChildren[i]) m_daChildren[i]->CascadeUpdate();
}

bool Behavior::CascadeMessage(Param_Message* message) {
    if (m_fMarkedForDeletion) return false;
    for (int i = 0; i < m_daChildren.Count(); ++i)
        if (m_daChildren[i] && m_daChildren[i]->CascadeMessage(message)) return true;
    return ProcessMessage(message) != 0;
}

void Behavior::CascadeReset(int id) {
    if (m_fMarkedForDeletion) return;
    if (m_iID == id) m_fResetPending = 1;
    for (int i = 0; i < m_daChildren.Count(); ++i)
        if (m_daChildren[i]) m_daChildren[i]->CascadeReset(id);
}

void Behavior::CascadePush() {
    Push();
    for (int i = 0; i < m_daChildren.Count(); ++i)
        if (m_daChildren[i]) m_daChildren[i]->CascadePush();
}

void Behavior::CascadePop() {
    Pop();
    for (int i = 0; i < m_daChildren.Count(); ++i)
        if (m_daChildren[i]) m_daChildren[i]->CascadePop();
}

int Behavior::CascadeSave(DataResource* r) {
    r->Write(m_iID);
    r->Write(m_faResources.Word(0));
    r->Write(m_fResetPending != 0 ? 1 : 0);
    if (m_iTemplate >= 0 && m_iTemplate < g_pTemplatedb->Size())
        r->Write(g_pTemplatedb->GetIDFromTemplate(m_iTemplate));
    else
        r->Write(-1);
    const int result = Save(r);
    if (result != 0) return result;
    r->Write(NumLiveChildren());
    for (Behavior* child : m_daChildren)
        if (child && !child->m_fMarkedForDeletion) child->CascadeSave(r);
    return 0;
}

Behavior* Behavior::CascadeLoad(BehaviorManager* manager, Object* owner, DataResource* r, bool* failed) {
    if (r->BytesRemaining() < kNodeHeaderBytes) {
        *failed = true;
        return nullptr;
    }
    int id = 0, reset = 0;
    unsigned int flags = 0;
    DataUnitID tmplId;
    r->Read(&id);
    r->Read(&flags);
    r->Read(&reset);
    r->Read(&tmplId);
    Behavior* node = manager->CreateBehavior(id, BodyResources(flags));
    if (!node) {
        // Its class's record cannot be measured, so nothing after it can be read.
        *failed = true;
        return nullptr;
    }
    node->m_fResetPending = reset != 0 ? 1 : 0;
    const unsigned int raw = tmplId;
    node->m_iTemplate = raw == 0 || raw == 0xffffffffu ? -1 : g_pTemplatedb->GetIndexFromId(tmplId);
    // A node whose template is gone would start reading parameters it has not got: its record is
    // still read to keep the place, then it goes with its subtree.
    const bool orphan = node->HasParams() && node->m_iTemplate == -1;
    if (node->Load(owner, r) == 0) {
        int count = 0;
        if (r->Read(&count) != 0 || count < 0 ||
            static_cast<unsigned int>(count) > r->BytesRemaining() / kNodeHeaderBytes) {
            *failed = true;
        }
        for (int i = 0; i < count && !*failed; ++i) {
            Behavior* child = CascadeLoad(manager, owner, r, failed);
            if (!child) continue;
            child->m_pParent = node;
            node->m_daChildren.Add(child);
        }
    }
    if (*failed || orphan) {
        if (orphan && !*failed && owner)
            owner->Error("Behavior [%s] - %s", node->GetString(), "Missing Behavior param!");
        node->PurgeChildren();
        delete node;
        return nullptr;
    }
    return node;
}

bool Behavior::CascadeTest(const Behavior* expectedParent) const {
    if (m_fMarkedForDeletion) return true;
    if (m_pParent != expectedParent || m_faResources.IsEmpty()) return false;
    BodyResources available = m_faResources;
    for (const Behavior* child : m_daChildren) {
        if (!child) return false;
        if (child->m_fMarkedForDeletion) continue;
        if (!child->CascadeTest(this)) return false;
        if (!(child->m_faResources.AndNot(available)).IsEmpty()) return false;
        available = available.AndNot(child->m_faResources);
    }
    return true;
}

void Behavior::RedistributeResources() {
    if (NumLiveChildren() != 1) return;
    for (Behavior* child : m_daChildren) {
        if (!child || child->m_fMarkedForDeletion) continue;
        child->m_faResources = m_faResources;
        child->RedistributeResources();
    }
}

void Behavior::GetStrings(DynamicArray<const char*, 8>& names) const {
    names.Add(GetString());
    const bool tagged = NumLiveChildren() >= 2;
    for (const Behavior* child : m_daChildren) {
        if (!child || child->m_fMarkedForDeletion) continue;
        if (tagged) {
            if (child->m_faResources.IsSet(1))
                names.Add("(up)");
            else if (child->m_faResources.IsSet(0))
                names.Add("(low)");
        }
        child->GetStrings(names);
    }
}

void Behavior::GetStringsAtLevel(DynamicArray<const char*, 8>& names, int level) const {
    if (m_fMarkedForDeletion) return;
    if (level == 0) {
        names.Add(GetString());
        return;
    }
    for (const Behavior* child : m_daChildren)
        if (child) child->GetStringsAtLevel(names, level - 1);
}

void Behavior::GetStrings(char* buffer, int size) const {
    if (!buffer || size <= 0) return;
    DynamicArray<const char*, 8> names;
    GetStrings(names);
    int used = 0;
    const int room = size - 1;
    for (int i = 0; i < names.Count() && used < room; ++i) {
        const int length = static_cast<int>(std::strlen(names[i]));
        const int n = length < room - used ? length : room - used;
        std::memcpy(buffer + used, names[i], static_cast<size_t>(n));
        used += n;
        if (used < room) buffer[used++] = i + 1 < names.Count() ? '/' : ']';
    }
    buffer[used] = 0;
}
