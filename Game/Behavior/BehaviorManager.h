// BehaviorManager: the behaviour tree of one NPC: its running root, one root pushed aside and the
// nodes waiting to be deleted. It updates the tree each frame, passes engine messages down it,
// deletes nodes only after its outermost cascade, and follows the roots a behaviour changer lists.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/Parameters.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Npc/NpcBehaviorControl.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;
struct Param_Message;

struct BehaviorDelInfo {
    Behavior* pBehavior = nullptr;
    int iLevel = 0;
    // Deepest first.
    static int Compare(const BehaviorDelInfo& a, const BehaviorDelInfo& b) { return b.iLevel - a.iLevel; }
};

class BehaviorManager : public NpcBehaviorControl {
public:
    BehaviorManager() = default;
    BehaviorManager(const BehaviorManager&) = delete;
    BehaviorManager& operator=(const BehaviorManager&) = delete;
    ~BehaviorManager() override;

    int ChangeRootBehaviorFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params) override;
    virtual Behavior* CreateBehavior(int id, BodyResources resources) = 0;
    virtual int GetBehaviorFromTemplate(int tmpl) const = 0;
    virtual int GetTemplateFromBehavior(int id, const Behavior* parent) = 0;
    virtual int ConvertBehaviorID(int id) { return id; }

    void Initialize(Object* owner, int initialTemplate, int defaultTemplate) override;
    void Update() override;
    bool ProcessMessage(Param_Message* message) override;
    bool SendToPushedBehaviors(Param_Message* message) override;
    void PushRootBehavior() override;
    void PopRootBehavior() override;
    void DropPushedRoot() override;
    bool HasRootBeenPushed() const override { return m_pPushedRoot != nullptr; }
    int OverrideRootFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params);
    Behavior* CreateBehaviorFromTemplate(int tmpl, BodyResources resources, const ParamClass* params);
    void ClearBehaviors() override;
    void DestroyBehaviors();
    void MarkForDeletion(Behavior* node);
    void PurgeDeletedBehaviors() override;
    void ResetBehavior(int id) override;
    int ExecuteBehaviorChanger(Object* changer) override;
    int GetNextBehaviorInChanger(int& tmpl, ParamClass& params);
    Object* GetCurrentBehaviorChanger();
    int Error(const Behavior* node, const char* text);
    bool ShouldSave() const override;
    int Save(DataResource* r) override;
    // 0, or -1 when the record cannot be read whole; then the NPC has no trees.
    int Load(Object* owner, DataResource* r) override;
    // A root reported that it finished.
    void RootFinished(Behavior* root);

    Object* GetOwner() const { return m_olOwner.GetObject(); }
    int GetRootBehaviorTemplate() const override { return m_pRoot ? m_pRoot->GetTemplate() : -1; }
    void GetTreeString(char* buffer, int size) const override {
        if (m_pRoot) {
            m_pRoot->GetStrings(buffer, size);
        } else if (buffer && size > 0) {
            buffer[0] = 0;
        }
    }
    static int GetBehaviorID(const Behavior* b) { return b ? b->GetID() : -1; }
    static const Behavior* GetBehaviorParent(const Behavior* b) { return b ? b->GetParent() : nullptr; }
    static int GetBehaviorDepth(const Behavior* b) { return b ? b->GetDepth() : -1; }
    bool ShowingDebugOutput() const { return false; }
    void DisplayBehaviors();
    void PrintBehaviors() const {}
    // The debug listing's text, one line per level.
    void GetDisplayText(char* text, int size) const;

    Behavior* GetRoot() const { return m_pRoot; }
    Behavior* GetPushedRoot() const { return m_pPushedRoot; }
    bool HasChanged() const { return m_fChanged != 0; }
    int GetDefaultRootTemplate() const { return m_iDefaultRootTemplate; }
    int GetChangerIndex() const { return m_iChangerIndex; }
    int NumPendingDeletions() const { return m_daDeleted.Count(); }

private:
    void EndTree(Behavior* root);
    // A message down one tree, its deletions after it.
    bool MessageCascade(Behavior* root, Param_Message* message);

    int m_fChanged = 0;
    int m_iDefaultRootTemplate = -1;
    int m_iUpdateDepth = 0;
    mutable ObjectLink m_olOwner;
    DynamicArray<BehaviorDelInfo, 4> m_daDeleted;
    Behavior* m_pRoot = nullptr;
    Behavior* m_pPushedRoot = nullptr;
    ObjectLink m_olChanger;
    int m_iChangerIndex = -1;
    // A root that finishes while it starts is popped at the next update, not inside its Start.
    Behavior* m_pStartingRoot = nullptr;
    int m_fPopPending = 0;
};
