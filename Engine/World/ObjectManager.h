// ObjectManager: owns every world object of the running level. It hands out object records from
// 128-record chunks, keeps the link table, the run and detect lists (ALWAYS persist across frames,
// VISIBLE are rebuilt by each visibility pass), the animate list, the post-frame run list, the
// destroy queue and the children lists, and runs the world's step once per frame.
#pragma once

#include "Engine/World/ChildrenList.h"
#include "Engine/World/GeometryBase.h"
#include "Engine/World/LinkTable.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;
class ObjectTemplate;
class QFLObject;
class SimpleFrame;
struct ObjInitParams;

class ObjectManager {
public:
    static constexpr int kChunkSize = 128;
    enum : unsigned int { kSpawningHasBegun = 2 };

    ObjectManager();
    virtual ~ObjectManager();
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;

    virtual void AddVisibleObject(Object* object);
    virtual void GetAllRunningObjects(unsigned int type, DynamicArrayND<Object*, 64>& out);
    virtual void AddToAnimateList(Object* object);
    virtual void RemoveFromAnimationList(int index);
    virtual ChildrenListNode* FindChildList(Object* parent);
    virtual void ShowChildren(Object* parent, bool show);
    virtual void RemoveChildFromParentsList(Object* child);
    virtual Object* GetNextObjectInLevel(int& index);
    virtual void FreeObject(Object* object);
    virtual Object* NewObject();
    virtual int AddObjectToWorld(Object* object, int layer, NodeIndex parent);
    virtual void RemoveObjectFromWorld(Object* object);

    // Creation. Every object is made here: a record (the given one, else a new one), the
    // template's data, the game-side initialisation and the template's child chain. Null when the
    // template index is invalid, the template is NOSPAWN once spawning has begun (unless forced),
    // or the initialisation failed (the record is then back in the pool).
    virtual Object* MakeObject(int templateIndex, Object* record, const SimpleFrame* frame, bool initialize,
                               ObjInitParams* params, bool spawnChildren, bool force);
    virtual Object* InitializeObject(Object* object, ObjInitParams* params);
    // A level object: made in the given record, initialised, with its children.
    virtual Object* CreateLevelObject(const SimpleFrame* frame, ObjInitParams* params, int templateIndex,
                                      Object* record);
    // An object made by game code: the spawner becomes the record's spawner when it names none.
    virtual Object* SpawnObject(Object* spawner, const SimpleFrame* frame, ObjInitParams* params,
                                int templateIndex);
    // Makes the template's chain of child objects for the parent: each child's record names the
    // previous child (the first, the parent) as its parent; all are in the parent's list.
    void SpawnChildObjects(ObjectTemplate* tmpl, Object* parent, ObjInitParams* params);
    Object* FindChildsParent(Object* child);
    // The longest child chain a template may have.
    static constexpr int kMaxChildChain = 1000;

    // Pool.
    void FreeAllObjects();
    // Every object, list and link gone, as at program start.
    void Reset();
    bool IsInFreeList(Object* object) const;
    static int CompareObjectPointers(Object* const& a, Object* const& b);
    int NumObjects() const { return m_Chunks.Count() * kChunkSize - m_FreeStack.Count(); }
    int ChunkSize() const { return m_Chunks.Count(); }
    Object* ChunkEntry(int i) const { return m_Chunks[i]; }
    int FreeSize() const { return m_FreeStack.Count(); }
    Object* FreeEntry(int i) const { return m_FreeStack[i]; }
    void SetAllFlags(unsigned int mask);

    // Run, detect, animate and other lists.
    void AddObjectToRunList(Object* object);
    void AddObjectToDetectList(Object* object);
    void RemoveObjectFromRunList(Object* object);
    void RemoveObjectFromDetectList(Object* object);
    void ClearVisibleLists();
    void ClearAllLists();
    void AddObjectToDestroyQueue(Object* object);
    // Takes an object off the destroy queue, for an owner that frees the record itself.
    void RemoveFromDestroyQueue(Object* object);
    void AddObjectToPostFrameRunList(Object* object);
    // The object's world-space bounding nodes were computed this frame: they are cleared at its end.
    void RegisterTransformedNodes(Object* object);
    // The object's entry is emptied; the end-of-frame clear skips it.
    void UnregisterTransformedNodes(Object* object);
    int GetNumTransformedRegistered() const { return m_TransformedNodes.Count() - 1; }

    Object* GetObjRun(int i) const { return m_RunAlways[i]; }
    int GetNumRun() const { return m_RunAlways.Count(); }
    Object* GetFirstRun() const { return m_RunAlways.Count() ? m_RunAlways[0] : nullptr; }
    Object* GetObjRunVisible(int i) const { return m_RunVisible[i]; }
    int GetNumRunVisible() const { return m_RunVisible.Count(); }
    Object* GetObjDetect(int i) const { return m_DetectAlways[i]; }
    int GetNumDetect() const { return m_DetectAlways.Count(); }
    Object* GetObjDetectVisible(int i) const { return m_DetectVisible[i]; }
    int GetNumDetectVisible() const { return m_DetectVisible.Count(); }
    Object* GetObjAnimate(int i) const { return m_Animate[i]; }
    int GetNumAnimate() const { return m_Animate.Count(); }
    int GetNumQueuedForDestruction() const { return m_ToDestroy.Count(); }
    int GetNumPostFrameRun() const { return m_PostFrameRun.Count(); }

    Object* GetPlayerObject() const { return m_pPlayer; }
    void SetPlayerObject(Object* object) { m_pPlayer = object; }
    Object* GetCameraObject() const { return m_pCamera; }
    void SetCameraObject(Object* object) { m_pCamera = object; }
    // The fly camera, when there is one: the engine's camera follows it before the level's.
    Object* GetOverrideCameraObject() const { return m_pOverrideCamera; }
    void SetOverrideCameraObject(Object* object) { m_pOverrideCamera = object; }
    bool SpawningHasBegun() const { return (m_dwFlags & kSpawningHasBegun) != 0; }
    void SetSpawningHasBegun(bool on) {
        if (on)
            m_dwFlags |= kSpawningHasBegun;
        else
            m_dwFlags &= ~kSpawningHasBegun;
    }

    // Children.
    ChildrenListNode* GetFirstChildList() const { return m_pFirstChildList; }
    // The parent's list, made when it has none.
    ChildrenListNode* MakeChildList(Object* parent);
    void ReleaseChildList(ChildrenListNode* node);
    // The child-list record of an object's save record: 0 without a list, else 1 and the list.
    // The loaded list goes at the end of the chain and becomes its parent's when the parent link
    // resolves.
    int SaveChildObjectList(DataResource* res, Object* object);
    int LoadChildObjectList(DataResource* res, Object* object);
    void DestroyChildren(Object* parent);
    void AddChild(Object* parent, Object* child);

    // The frame.
    int UpdateObjects();
    void UpdateCamera();
    void DestroyQueuedObjects();
    void AnimateAllActors();
    // Bytes in use by the level's objects, with a report of the parts through Debug.
    int GetMemoryUsage();

    LinkTableClass& GetLinkTable() { return m_LinkTable; }

    // The manager's part of a saved game: player, camera, the level's instance table and the
    // timers. 1, or 0 at the first failed write or read; loading empties the run and detect lists
    // and pauses the timers and delayed messages until the load ends.
    virtual int Save(DataResource* res);
    virtual int Load(DataResource* res);

private:
    // Empties the list of actors to animate and the list of actors skinned this frame.
    void FreeAnimationLists();
    using List = DynamicArrayND<Object*, 64>;

    // A new empty list at the end of the chain.
    ChildrenListNode* AppendChildList();

    // The camera object's own run, the last of the frame's runs and the paused frame's only one.
    void RunCamera();

    // Removes an object from the list its state names, at its stored position.
    void RemoveFromList(Object* object, bool run);
    void CheckObjectFlags(Object* object, Object* found, bool run, bool always);
    void WalkRunList(List& list, bool always, bool run, unsigned int stamp);

    DynamicArrayND<Object*, 16> m_TransformedNodes;  // entry 0 is never used
    LinkTableClass m_LinkTable;
    DynamicArrayND<Object*, 16> m_ToDestroy;
    List m_RunAlways;
    List m_RunVisible;
    List m_DetectAlways;
    List m_DetectVisible;
    List m_PostFrameRun;
    DynamicArrayND<Object*, 32> m_Animate;
    DynamicArrayND<ChildrenListNode*, 64> m_ChildListPool;
    ChildrenListNode* m_pFirstChildList = nullptr;
    Object* m_pPlayer = nullptr;
    Object* m_pCamera = nullptr;
    Object* m_pOverrideCamera = nullptr;
    unsigned int m_dwFlags = 0;
    DynamicArrayND<Object*, 16> m_Chunks;
    DynamicArrayND<Object*, 64> m_FreeStack;
};

extern ObjectManager g_ObjectManager;
extern ObjectManager* g_pObjectManager;
