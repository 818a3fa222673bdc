// Behavior: one node of an NPC's behaviour tree and the base of every behaviour. A parent asks for
// children by id, each child drives the body parts its parent lends it and reports back with small
// numbered messages; the NPC's manager walks the tree each frame, parent before children.
#pragma once

#include "Engine/World/Parameters.h"
#include "Game/Npc/NpcBehaviorControl.h"
#include "Shared/Dynarray.h"

class BehaviorManager;
class DataResource;
class Object;
struct Param_Message;

// The body parts a node may drive: bit 0 the lower body, bit 1 the upper body.
using BodyResources = FlagArray<2>;
inline const BodyResources kLowerBody{1u};
inline const BodyResources kUpperBody{2u};
inline const BodyResources kWholeBody{3u};

class Behavior {
public:
    // Reports of a child to its parent.
    enum EMessage : int { kFinished = 1, kFailed = 2, kEngaged = 5, kDisengaged = 6 };

    Behavior(int id, BodyResources resources, BehaviorManager* manager)
        : m_iID(id), m_faResources(resources), m_pManager(manager) {}
    Behavior(const Behavior&) = delete;
    Behavior& operator=(const Behavior&) = delete;

    virtual ~Behavior() = default;
    virtual bool HasParams() const { return false; }
    virtual void Start(BehaviorInit*) { SendToParent(kFailed, nullptr); }
    virtual void Start() { SendToParent(kFailed, nullptr); }
    virtual int InternalMessage(int, int, const BehaviorRetVal*) { return 0; }
    virtual int ProcessMessage(Param_Message*) { return 0; }
    virtual void Update() {}
    virtual const char* GetString() const = 0;
    virtual bool IsValidInit(const BehaviorInit*) const { return true; }
    virtual void Reset() {}
    virtual void PostAdd() {}
    virtual void Pop() {}
    virtual void Push() {}
    // 0: the children's records follow; anything else ends this subtree's record.
    virtual int Save(DataResource*) { return 1; }
    virtual int Load(Object*, DataResource*) { return 1; }
    virtual void End() {}

    // Tree building, on the parent.
    void AddChildBehavior(int id, BodyResources resources, BehaviorInit* init);
    void AddChildBehavior(Behavior* child, BehaviorInit* init);
    void AddChildBehavior(const Object* instance, BodyResources resources, BehaviorInit* init);
    void ChangeChildBehavior(int id, BodyResources resources, BehaviorInit* init);
    void ChangeChildBehavior(int oldId, int newId, BodyResources resources, BehaviorInit* init);
    void RemoveChild(int id);
    void ClearChildren();
    void PurgeChildren();
    void DeleteSelfFromParent();
    void DeleteChild(Behavior* child);
    void MarkForDeletion();
    void DestroyBehaviors();
    void PopRootBehavior();

    int FindChild(int id) const;
    bool HaveChild(int id) const { return FindChild(id) != -1; }
    bool HasPotentialChildBehavior(int id) const;
    int GetBehaviorTemplate(int id) const;
    int GetLevel() const;
    int GetDepth() const { return GetLevel(); }

    void InitBehavior(BehaviorInit* init);
    int SendToParent(int message, const BehaviorRetVal* result);

    void CascadeUpdate();
    bool CascadeMessage(Param_Message* message);
    void CascadeReset(int id);
    void CascadePush();
    void CascadePop();
    int CascadeSave(DataResource* r);
    // The subtree read from the record, or null when it cannot be rebuilt; then `*failed` is set
    // and the rest of the record cannot be read.
    static Behavior* CascadeLoad(BehaviorManager* manager, Object* owner, DataResource* r, bool* failed);
    bool CascadeTest(const Behavior* expectedParent) const;
    void RedistributeResources();

    void GetStrings(DynamicArray<const char*, 8>& names) const;
    void GetStringsAtLevel(DynamicArray<const char*, 8>& names, int level) const;
    void GetStrings(char* buffer, int size) const;

    // What a behaviour reads its designer parameters from: the placed instance's block when it was
    // made from one, else its template row's.
    ParamClass GetParams() const;

    int GetID() const { return m_iID; }
    BodyResources GetResources() const { return m_faResources; }
    void SetResources(BodyResources resources) { m_faResources = resources; }
    Behavior* GetParent() const { return m_pParent; }
    BehaviorManager* GetManager() const { return m_pManager; }
    int GetTemplate() const { return m_iTemplate; }
    void SetTemplate(int index) { m_iTemplate = index; }
    void SetInstanceParams(const ParamClass& params) { m_InstanceParams = params; }
    bool IsMarkedForDeletion() const { return m_fMarkedForDeletion != 0; }
    void SetMarkedForDeletion() { m_fMarkedForDeletion = 1; }
    bool IsResetPending() const { return m_fResetPending != 0; }
    int NumChildren() const { return m_daChildren.Count(); }
    Behavior* GetChild(int index) const { return m_daChildren[index]; }
    int NumLiveChildren() const;

protected:
    int m_fResetPending = 0;
    int m_fMarkedForDeletion = 0;
    Behavior* m_pParent = nullptr;
    DynamicArray<Behavior*, 1> m_daChildren;
    int m_iID;
    BodyResources m_faResources;
    BehaviorManager* m_pManager;
    int m_iTemplate = -1;
    ParamClass m_InstanceParams;
};
