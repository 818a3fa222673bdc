#include "Game/Behavior/BehaviorManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Engine/World/GameMessage.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BehaviorSequence.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataResource.h"

namespace {

int s_idShowBehaviorsCheat = -1;

void WriteTemplate(DataResource* r, int index) {
    if (index >= 0 && index < g_pTemplatedb->Size())
        r->Write(g_pTemplatedb->GetIDFromTemplate(index));
    else
        r->Write(-1);
}

int ReadTemplate(DataResource* r) {
    DataUnitID id;
    r->Read(&id);
    const unsigned int raw = id;
    return raw == 0 || raw == 0xffffffffu ? -1 : g_pTemplatedb->GetIndexFromId(id);
}

}  // namespace

BehaviorManager::~BehaviorManager() {
    ClearBehaviors();
    // The pushed tree is the manager's too; nothing else would free it.
    EndTree(m_pPushedRoot);
    m_pPushedRoot = nullptr;
    m_iUpdateDepth = 0;
    PurgeDeletedBehaviors();
    m_olChanger.ReleaseObject();
    m_olOwner.ReleaseObject();
}

void BehaviorManager::EndTree(Behavior* root) {
    if (!root) return;
    root->ClearChildren();
    root->End();
    MarkForDeletion(root);
}

void BehaviorManager::Initialize(Object* owner, int initialTemplate, int defaultTemplate) {
    m_iUpdateDepth = 0;
    m_olOwner.SetObject(owner);
    m_iDefaultRootTemplate = defaultTemplate;
    ChangeRootBehaviorFromTemplate(initialTemplate != -1 ? initialTemplate : defaultTemplate, nullptr,
                                   nullptr);
    PurgeDeletedBehaviors();
    m_fChanged = 0;
}

void BehaviorManager::Update() {
    if (!m_pRoot) return;
    ++m_iUpdateDepth;
    if (s_idShowBehaviorsCheat == -1 && g_pDebug)
        s_idShowBehaviorsCheat = g_pDebug->RegisterCheatCode("Show NPC Behaviors");
    if (g_pDebug && s_idShowBehaviorsCheat != -1 && g_pDebug->GetDynamicCheatCode(s_idShowBehaviorsCheat))
        DisplayBehaviors();
    if (m_fPopPending) {
        m_fPopPending = 0;
        PopRootBehavior();
    }
    if (m_pRoot) m_pRoot->CascadeUpdate();
    --m_iUpdateDepth;
    PurgeDeletedBehaviors();
}

bool BehaviorManager::MessageCascade(Behavior* root, Param_Message* message) {
    ++m_iUpdateDepth;
    const bool handled = root ? root->CascadeMessage(message) : false;
    --m_iUpdateDepth;
    PurgeDeletedBehaviors();
    return handled;
}

bool BehaviorManager::ProcessMessage(Param_Message* message) { return MessageCascade(m_pRoot, message); }

bool BehaviorManager::SendToPushedBehaviors(Param_Message* message) {
    return MessageCascade(m_pPushedRoot, message);
}

void BehaviorManager::MarkForDeletion(Behavior* node) {
    if (!node || node->IsMarkedForDeletion()) return;
    m_daDeleted.Add(BehaviorDelInfo{node, node->GetLevel()});
    node->SetMarkedForDeletion();
}

void BehaviorManager::PurgeDeletedBehaviors() {
    if (m_iUpdateDepth > 0 || m_daDeleted.IsEmpty()) return;
    // The depth is taken now, not when the node was marked: a node marked while its parent stood
    // outside the tree (a behaviour that rebuilds its children as it loads) sits deeper since, and
    // going by its old depth its parent would delete it first.
    for (BehaviorDelInfo& entry : m_daDeleted) entry.iLevel = entry.pBehavior->GetLevel();
    std::stable_sort(m_daDeleted.begin(), m_daDeleted.end(),
                     [](const BehaviorDelInfo& a, const BehaviorDelInfo& b) {
                         return BehaviorDelInfo::Compare(a, b) < 0;
                     });
    for (BehaviorDelInfo& entry : m_daDeleted) {
        Behavior* node = entry.pBehavior;
        if (node == m_pStartingRoot) m_pStartingRoot = nullptr;
        node->PurgeChildren();
        node->DeleteSelfFromParent();
        delete node;
    }
    m_daDeleted.Clear();
}

void BehaviorManager::ClearBehaviors() {
    if (!m_pRoot) return;
    Behavior* root = m_pRoot;
    m_pRoot = nullptr;
    m_fPopPending = 0;
    EndTree(root);
    m_fChanged = 1;
}

void BehaviorManager::DestroyBehaviors() {
    ClearBehaviors();
    PurgeDeletedBehaviors();
}

void BehaviorManager::PushRootBehavior() {
    if (m_pPushedRoot) {
        // One tree is kept aside, the NPC's own: what runs over it is replaced.
        ClearBehaviors();
        return;
    }
    if (m_pRoot) m_pRoot->CascadePush();
    m_pPushedRoot = m_pRoot;
    m_pRoot = nullptr;
    m_fPopPending = 0;
    m_fChanged = 1;
}

void BehaviorManager::RootFinished(Behavior* root) {
    if (root != nullptr && root == m_pStartingRoot) {
        m_fPopPending = 1;
        return;
    }
    PopRootBehavior();
}

void BehaviorManager::PopRootBehavior() {
    ClearBehaviors();
    m_fChanged = 1;
    if (m_pPushedRoot) {
        m_pRoot = m_pPushedRoot;
        m_pPushedRoot = nullptr;
        m_pRoot->CascadePop();
        return;
    }
    int tmpl = -1;
    ParamClass params;
    GetNextBehaviorInChanger(tmpl, params);
    if (tmpl == -1 && !GetCurrentBehaviorChanger()) tmpl = m_iDefaultRootTemplate;
    if (tmpl == -1) return;
    ChangeRootBehaviorFromTemplate(tmpl, nullptr, &params);
}

void BehaviorManager::DropPushedRoot() {
    EndTree(m_pPushedRoot);
    m_pPushedRoot = nullptr;
    m_fChanged = 1;
}

int BehaviorManager::ChangeRootBehaviorFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params) {
    return OverrideRootFromTemplate(tmpl, init, params);
}

int BehaviorManager::OverrideRootFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params) {
    const bool hadRoot = m_pRoot != nullptr;
    ClearBehaviors();
    m_pRoot = CreateBehaviorFromTemplate(tmpl, kWholeBody, params);
    if (m_pRoot) {
        Behavior* starting = m_pRoot;
        Behavior* outer = m_pStartingRoot;
        m_pStartingRoot = starting;
        starting->InitBehavior(init);
        if (m_pStartingRoot == starting) m_pStartingRoot = outer;
    }
    if (hadRoot) m_fChanged = 1;
    return 1;
}

Behavior* BehaviorManager::CreateBehaviorFromTemplate(int tmpl, BodyResources resources,
                                                      const ParamClass* params) {
    Behavior* node = CreateBehavior(GetBehaviorFromTemplate(tmpl), resources);
    if (!node) return nullptr;
    node->SetTemplate(tmpl);
    if (params && params->GetBlock()) node->SetInstanceParams(*params);
    return node;
}

void BehaviorManager::ResetBehavior(int id) {
    id = ConvertBehaviorID(id);
    if (m_pRoot) m_pRoot->CascadeReset(id);
    if (m_pPushedRoot) m_pPushedRoot->CascadeReset(id);
}

Object* BehaviorManager::GetCurrentBehaviorChanger() { return m_olChanger.GetObject(); }

int BehaviorManager::ExecuteBehaviorChanger(Object* changer) {
    m_iChangerIndex = 0;
    m_olChanger.SetObject(changer);
    int tmpl = -1;
    ParamClass params;
    GetNextBehaviorInChanger(tmpl, params);
    if (tmpl == -1) return -1;
    char old[501] = "";
    if (m_pRoot) {
        std::strncpy(old, m_pRoot->GetString(), sizeof old - 1);
        old[sizeof old - 1] = 0;
    }
    ChangeRootBehaviorFromTemplate(tmpl, nullptr, &params);
    if (g_pDebug) {
        if (m_pRoot)
            g_pDebug->GetOutput()->Print("Behavior Changer: changing from %s to %s", old,
                                         m_pRoot->GetString());
        else
            g_pDebug->GetOutput()->Print("Behavior Changer: Changed from %s to NULL Root Behavior", old);
    }
    return 0;
}

int BehaviorManager::GetNextBehaviorInChanger(int& tmpl, ParamClass& params) {
    tmpl = -1;
    Object* changer = GetCurrentBehaviorChanger();
    if (!changer) return 0;
    auto* sequence = dynamic_cast<BehaviorSequence*>(changer->GetQFLObjectUnchecked());
    if (!sequence) return 0;
    const int result = sequence->GetBehaviorFromIndex(m_iChangerIndex, tmpl, params);
    if (result <= 0) {
        ++m_iChangerIndex;
        return result;
    }
    tmpl = -1;
    m_olChanger.ReleaseObject();
    m_iChangerIndex = 0;
    if (g_pMessage) g_pMessage->SendParameterMessage(changer, BehaviorChangerDef::SuccessMsg, GetOwner());
    return result;
}

int BehaviorManager::Error(const Behavior* node, const char* text) {
    Object* owner = GetOwner();
    if (owner) owner->Error("Behavior [%s] - %s", node ? node->GetString() : "", text);
    ClearBehaviors();
    return 1;
}

bool BehaviorManager::ShouldSave() const {
    if (m_fChanged || !m_pRoot) return true;
    return m_pRoot->GetID() != 30 && m_pRoot->GetID() != 18;
}

int BehaviorManager::Save(DataResource* r) {
    r->Write(m_pRoot != nullptr);
    r->Write(m_pPushedRoot != nullptr);
    m_olOwner.Save(r);
    if (m_pRoot) m_pRoot->CascadeSave(r);
    if (m_pPushedRoot) m_pPushedRoot->CascadeSave(r);
    WriteTemplate(r, m_iDefaultRootTemplate);
    r->Write(m_iChangerIndex);
    m_olChanger.Save(r);
    return 0;
}

int BehaviorManager::Load(Object* owner, DataResource* r) {
    // The trees there now are ended first; the record replaces them.
    ClearBehaviors();
    EndTree(m_pPushedRoot);
    m_pPushedRoot = nullptr;
    m_iUpdateDepth = 0;
    PurgeDeletedBehaviors();
    bool hasRoot = false, hasPushed = false, failed = false;
    r->Read(&hasRoot);
    r->Read(&hasPushed);
    m_olOwner.ReleaseObject();
    m_olOwner.Load(r);
    if (hasRoot) m_pRoot = Behavior::CascadeLoad(this, owner, r, &failed);
    if (hasPushed && !failed) m_pPushedRoot = Behavior::CascadeLoad(this, owner, r, &failed);
    if (!failed) {
        m_iDefaultRootTemplate = ReadTemplate(r);
        r->Read(&m_iChangerIndex);
        m_olChanger.ReleaseObject();
        m_olChanger.Load(r);
    }
    if (failed) {
        if (owner) owner->Error("Behavior tree of the saved game cannot be read");
        DestroyBehaviors();
        EndTree(m_pPushedRoot);
        m_pPushedRoot = nullptr;
        PurgeDeletedBehaviors();
        return -1;
    }
    // A tree that was saved had changed since the level made it (an unchanged one is made from
    // the level again): the next save keeps it, and the character's state with it, in full too.
    m_fChanged = 1;
    return 0;
}

void BehaviorManager::GetDisplayText(char* text, int size) const {
    if (!text || size <= 0) return;
    text[0] = 0;
    if (!m_pRoot) return;
    int used = 0;
    auto append = [&](const char* s) {
        const int length = static_cast<int>(std::strlen(s));
        const int n = std::min(length, size - 1 - used);
        if (n <= 0) return;
        std::memcpy(text + used, s, static_cast<size_t>(n));
        used += n;
        text[used] = 0;
    };
    for (int level = 0; level < 10; ++level) {
        DynamicArray<const char*, 8> names;
        m_pRoot->GetStringsAtLevel(names, level);
        if (names.IsEmpty()) break;
        append(names[0]);
        if (names.Count() >= 2) {
            append("/");
            append(names[1]);
        }
        if (names.Count() >= 3) append("/[...]");
        append("\n");
    }
}

void BehaviorManager::DisplayBehaviors() {
    char text[1000];
    GetDisplayText(text, sizeof text);
    Object* owner = GetOwner();
    ObjectDebugOutput* out = g_pDebug ? g_pDebug->GetObjectDebugOutput() : nullptr;
    if (!owner || !out) return;
    PackedColor white;
    white.Set(255, 255, 255, 255);
    out->AddPositionalText(text, owner->GetPosition(), white);
}
