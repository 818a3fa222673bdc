#include "Engine/World/ObjectManager.h"

#include <cstdlib>
#include <new>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Engine/World/ObjectSceneGraph.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldErrors.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Include/MyAssert.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

ObjectManager g_ObjectManager;
ObjectManager* g_pObjectManager = &g_ObjectManager;

namespace {

// A list disagrees with itself after a step: stop as a failed assertion does.
[[noreturn]] void Stop() {
    AssertBreak();
    std::abort();
}

template <class L>
void Empty(L& list) {
    while (list.Count() > 0) list.RemoveLast();
}

const char* NameOf(Object* object) {
    if (!object) return "NULL";
    const char* name = g_Templatedb.ObjectName(object->GetTemplateIndex());
    return name ? name : "NULL";
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------------

ObjectManager::ObjectManager() { m_TransformedNodes.Add(nullptr); }

// The link table frees its own storage; at program end there is nobody to report stale links to.
ObjectManager::~ObjectManager() {
    FreeAllObjects();
    ClearAllLists();
    m_TransformedNodes.Clear();
}

void ObjectManager::Reset() {
    FreeAllObjects();
    ClearAllLists();
    m_LinkTable.FreeAll();
    m_TransformedNodes.Clear();
    m_TransformedNodes.Add(nullptr);
    m_pOverrideCamera = nullptr;
    m_dwFlags = 0;
}

void ObjectManager::ClearAllLists() {
    ServiceTrace::Record("ObjectManager::ClearAllLists");
    m_RunAlways.Clear();
    m_RunVisible.Clear();
    m_DetectAlways.Clear();
    m_DetectVisible.Clear();
    m_Animate.Clear();
    m_ToDestroy.Clear();
    m_PostFrameRun.Clear();
    while (m_pFirstChildList) ReleaseChildList(m_pFirstChildList);
    m_ChildListPool.Clear();
    m_pPlayer = nullptr;
    m_pCamera = nullptr;
}

// ---- Pool -------------------------------------------------------------------------------------------

Object* ObjectManager::NewObject() {
    if (m_FreeStack.Count() == 0) {
        auto* chunk = static_cast<Object*>(ThreadSafeMalloc(sizeof(Object) * kChunkSize));
        m_Chunks.Add(chunk);
        for (int i = 0; i < kChunkSize; ++i) m_FreeStack.Add(chunk + i);
    }
    Object* record = m_FreeStack.Last();
    m_FreeStack.RemoveLast();
    // The record's previous occupant was freed: it holds nothing the new one must release.
    return new (record) Object;
}

void ObjectManager::FreeObject(Object* object) {
    if (!object) return;
    object->Free();
    if (!object->WasFreed()) {
        m_FreeStack.Add(object);
        object->SetFreedFlag(true);
    }
}

namespace {

int ComparePointers(const void* a, const void* b) {
    const auto x = reinterpret_cast<uintptr_t>(*static_cast<Object* const*>(a));
    const auto y = reinterpret_cast<uintptr_t>(*static_cast<Object* const*>(b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

void ObjectManager::FreeAllObjects() {
    ServiceTrace::Record("ObjectManager::FreeAllObjects");
    while (m_pFirstChildList) ReleaseChildList(m_pFirstChildList);
    // Records on the free stack were never made or are already freed; searching the stack for
    // each record costs the square of a large level's count, so it is searched sorted, by halves.
    // A record freed on the way (a child with its parent) carries its freed mark.
    const int freeAtStart = m_FreeStack.Count();
    if (freeAtStart > 0)
        std::qsort(m_FreeStack.Data(), static_cast<size_t>(freeAtStart), sizeof(Object*), &ComparePointers);
    for (int c = 0; c < m_Chunks.Count(); ++c) {
        for (int r = 0; r < kChunkSize; ++r) {
            Object* record = m_Chunks[c] + r;
            if (freeAtStart > 0 && std::bsearch(&record, m_FreeStack.Data(), static_cast<size_t>(freeAtStart),
                                                sizeof(Object*), &ComparePointers))
                continue;
            if (record->WasFreed()) continue;
            FreeObject(record);
        }
    }
    for (int c = 0; c < m_Chunks.Count(); ++c) ThreadSafeFree(m_Chunks[c]);
    m_Chunks.Clear();
    m_FreeStack.Clear();
    FreeAnimationLists();
    // The camera and the player went with the rest: the frame loop must not follow a freed record.
    m_pPlayer = m_pCamera = m_pOverrideCamera = nullptr;
}

bool ObjectManager::IsInFreeList(Object* object) const { return m_FreeStack.Find(object) >= 0; }

int ObjectManager::CompareObjectPointers(Object* const& a, Object* const& b) {
    auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

Object* ObjectManager::GetNextObjectInLevel(int& index) {
    const int total = m_Chunks.Count() * kChunkSize;
    while (index >= 0 && index < total) {
        Object* record = m_Chunks[index / kChunkSize] + index % kChunkSize;
        ++index;
        if (IsInFreeList(record) || record->GetTemplateIndex() == Object::kNoTemplate) continue;
        return record;
    }
    return nullptr;
}

void ObjectManager::SetAllFlags(unsigned int mask) {
    for (int c = 0; c < m_Chunks.Count(); ++c)
        for (int r = 0; r < kChunkSize; ++r) m_Chunks[c][r].SetFlags(mask);
}

int ObjectManager::AddObjectToWorld(Object* object, int layer, NodeIndex parent) {
    ServiceTrace::Record("ObjectManager::AddObjectToWorld", layer, parent);
    if (!object) return 0;
    ActiveObjectLandLinks()->AssociateObjectToLayers(object, layer);
    TheObjectSceneGraph().AddGeometry(object, parent);
    if (ChildrenListNode* children = object->GetChildList()) {
        LinkManager& links = children->GetChildren();
        for (int i = 0; i < links.GetCount(); ++i)
            if (Object* child = links.GetObject(i))
                if (child != object) AddObjectToWorld(child, child->GetLayerIndex(), object->GetNodeIndex());
    }
    return 0;
}

void ObjectManager::RemoveObjectFromWorld(Object* object) {
    ServiceTrace::Record("ObjectManager::RemoveObjectFromWorld");
    if (!object) return;
    ActiveObjectLandLinks()->DisassociateObjectFromLayers(object);
    if (ObjectSceneGraph* graph = ActiveObjectSceneGraph()) graph->RemoveGeometry(object);
    if (ChildrenListNode* children = object->GetChildList()) {
        LinkManager& links = children->GetChildren();
        for (int i = 0; i < links.GetCount(); ++i)
            if (Object* child = links.GetObject(i))
                if (child != object) RemoveObjectFromWorld(child);
    }
}

// ---- Creation ---------------------------------------------------------------------------------------

Object* ObjectManager::MakeObject(int templateIndex, Object* record, const SimpleFrame* frame,
                                  bool initialize, ObjInitParams* params, bool spawnChildren, bool force) {
    if (templateIndex < 0 || templateIndex >= g_Templatedb.Size()) return nullptr;
    ObjectTemplate* tmpl = g_Templatedb.GetTemplate(templateIndex);
    constexpr unsigned int kNoSpawn = 0x400;
    if ((tmpl->GetFlags() & kNoSpawn) && SpawningHasBegun() && !force) {
        if (frame) {
            const char* name = g_Templatedb.ObjectName(templateIndex);
            WorldError("Attempting to spawn %s at %d %d, but it's a NOSPAWN!", name ? name : "NULL",
                       static_cast<int>(frame->position.x / 2048.0f),
                       static_cast<int>(frame->position.z / 2048.0f));
        }
        return nullptr;
    }
    const bool fresh = record == nullptr;
    Object* object = fresh ? NewObject() : record;
    object->MakeObject(templateIndex, tmpl, frame, fresh);
    if (initialize) {
        object = InitializeObject(object, params);
        if (!object) return nullptr;
    }
    if (spawnChildren) SpawnChildObjects(tmpl, object, params);
    return object;
}

Object* ObjectManager::InitializeObject(Object* object, ObjInitParams* params) {
    if (object->Initialize(params) == 0) return object;
    object->Free();
    // Marked as freed, so that a caller's later FreeObject does not stack the record twice.
    if (!object->WasFreed()) {
        m_FreeStack.Add(object);
        object->SetFreedFlag(true);
    }
    return nullptr;
}

Object* ObjectManager::CreateLevelObject(const SimpleFrame* frame, ObjInitParams* params, int templateIndex,
                                         Object* record) {
    return g_ObjectManager.MakeObject(templateIndex, record, frame, true, params, true, false);
}

Object* ObjectManager::SpawnObject(Object* spawner, const SimpleFrame* frame, ObjInitParams* params,
                                   int templateIndex) {
    if (params) {
        if (!params->spawner.GetObjectConst() && spawner) params->SetSpawner(spawner);
        return MakeObject(templateIndex, nullptr, frame, true, params, true, false);
    }
    ObjInitParams local;
    local.SetSpawner(spawner);
    Object* made = MakeObject(templateIndex, nullptr, frame, true, &local, true, false);
    local.ReleaseParent();
    local.ReleaseSpawner();
    return made;
}

void ObjectManager::SpawnChildObjects(ObjectTemplate* tmpl, Object* parent, ObjInitParams* params) {
    // The chain must end, and not lead back to the parent's own template.
    int length = 0;
    for (int index = tmpl->GetChildTemplate(); index >= 0 && index < g_Templatedb.Size();) {
        if (index == parent->GetTemplateIndex()) {
            parent->Error("is a descendant of itself!");
            return;
        }
        if (++length > kMaxChildChain) {
            parent->Error("has 1000+ descendants!");
            return;
        }
        index = g_Templatedb.GetTemplate(index)->GetChildTemplate();
    }
    if (g_GameState.IsSpawningChildren() || tmpl->GetChildTemplate() < 0) return;
    g_GameState.SetSpawningChildren(true);
    ChildrenListNode* list = MakeChildList(parent);
    const SimpleFrame frame = parent->GetFrame();
    Object* previous = parent;
    for (int index = tmpl->GetChildTemplate(); index >= 0 && index < g_Templatedb.Size();
         index = g_Templatedb.GetTemplate(index)->GetChildTemplate()) {
        ObjInitParams local;
        ObjInitParams* record = params ? params : &local;
        record->SetParent(previous);
        Object* child = SpawnObject(parent, &frame, record, index);
        if (child) {
            list->GetChildren().AddLink(child);
            child->CastShadow(false);
        }
        previous = child;
        local.ReleaseParent();
        local.ReleaseSpawner();
    }
    g_GameState.SetSpawningChildren(false);
}

Object* ObjectManager::FindChildsParent(Object* child) {
    for (ChildrenListNode* n = m_pFirstChildList; n; n = n->m_pNext) {
        LinkManager& children = n->GetChildren();
        for (int i = children.GetCount() - 1; i >= 0; --i)
            if (children.GetLink(i).GetObjectConst() == child) return n->GetParent();
    }
    return nullptr;
}

// ---- Run and detect lists ---------------------------------------------------------------------------

void ObjectManager::AddObjectToRunList(Object* object) {
    if (object->RunState() != Object::kRunAlways) return;
    object->SetRunIndex(static_cast<unsigned short>(m_RunAlways.Add(object) + 1));
}

void ObjectManager::AddObjectToDetectList(Object* object) {
    if (object->DetectState() != Object::kDetectAlways) return;
    object->SetDetectIndex(static_cast<unsigned short>(m_DetectAlways.Add(object) + 1));
}

void ObjectManager::RemoveObjectFromRunList(Object* object) { RemoveFromList(object, true); }

void ObjectManager::RemoveObjectFromDetectList(Object* object) { RemoveFromList(object, false); }

void ObjectManager::RemoveFromList(Object* object, bool run) {
    const int index = run ? object->GetRunIndex() : object->GetDetectIndex();
    if (index == 0) return;
    const bool always =
        run ? object->RunState() == Object::kRunAlways : object->DetectState() == Object::kDetectAlways;
    List& own = run ? (always ? m_RunAlways : m_RunVisible) : (always ? m_DetectAlways : m_DetectVisible);
    List& other = run ? (always ? m_RunVisible : m_RunAlways) : (always ? m_DetectVisible : m_DetectAlways);
    int i = index - 1;
    List* list = &own;
    Object* found = i < own.Count() ? own[i] : nullptr;
    if (found != object) {
        CheckObjectFlags(object, found, run, always);
        // A stale position would take another object out: find where this one really is.
        i = own.Find(object);
        if (i < 0) {
            list = &other;
            i = other.Find(object);
        }
    }
    if (i >= 0) {
        List& l = *list;
        l.RemoveSwapLast(i);
        if (i < l.Count()) {
            if (run)
                l[i]->SetRunIndex(static_cast<unsigned short>(i + 1));
            else
                l[i]->SetDetectIndex(static_cast<unsigned short>(i + 1));
        }
    }
    if (run)
        object->SetRunIndex(0);
    else
        object->SetDetectIndex(0);
}

void ObjectManager::CheckObjectFlags(Object* object, Object* found, bool run, bool always) {
    if (found == object) return;
    Output* output = g_Debug.GetOutput();
    if (output) output->SetLines(20, 0);
    const int index = (run ? object->GetRunIndex() : object->GetDetectIndex()) - 1;
    const List& visible = run ? m_RunVisible : m_DetectVisible;
    const List& alwaysList = run ? m_RunAlways : m_DetectAlways;
    auto holds = [&](const List& l) { return index >= 0 && index < l.Count() && l[index] == object; };
    for (int n = 0; n < 3; ++n) {
        WorldError("Removing %s, found %s: flags corrupt [flag = %x]\n", NameOf(object), NameOf(found),
                   object->GetFlags() & 0x3C);
        if (run && always) {
            if (holds(visible))
                WorldError("1.) [index = %x] Runstate flag says ALWAYS, but obj in Run VISIBLE list\n",
                           index);
            else
                WorldError(
                    "1.) [index = %x, list size = %x] Runstate flag says ALWAYS, but couldn't find in "
                    "either list\n",
                    index, visible.Count());
        } else if (run) {
            if (holds(alwaysList))
                WorldError("2.) [index = %x] Runstate flag says VISIBLE, but obj in Run ALWAYS list\n",
                           index);
            else
                WorldError("2.) [index = %x] Runstate flag says VISIBLE, but couldn't find in either list\n",
                           index);
        } else if (always) {
            if (holds(visible))
                WorldError("3.) [index = %x] Detectstate flag says ALWAYS, but obj in Detect VISIBLE list\n",
                           index);
            else
                WorldError(
                    "3.) [index = %x] Detectstate flag says ALWAYS, but couldn't find in either list\n",
                    index);
        } else {
            if (holds(alwaysList))
                WorldError("4.) [index = %x] Detectstate flag says VISIBLE, but obj in Detect ALWAYS list\n",
                           index);
            else
                WorldError(
                    "4.) [index = %x] Detectstate flag says VISIBLE, but couldn't find in either list\n",
                    index);
        }
    }
}

void ObjectManager::AddVisibleObject(Object* object) {
    if (object->RunState() == Object::kRunVisible)
        object->SetRunIndex(static_cast<unsigned short>(m_RunVisible.Add(object) + 1));
    if (object->DetectState() == Object::kDetectVisible)
        object->SetDetectIndex(static_cast<unsigned short>(m_DetectVisible.Add(object) + 1));
    AddToAnimateList(object);
}

void ObjectManager::GetAllRunningObjects(unsigned int type, DynamicArrayND<Object*, 64>& out) {
    Empty(out);
    for (int i = m_RunAlways.Count() - 1; i >= 0; --i)
        if (m_RunAlways[i]->GetObjectType() == type) out.Add(m_RunAlways[i]);
    for (int i = m_RunVisible.Count() - 1; i >= 0; --i)
        if (m_RunVisible[i]->GetObjectType() == type) out.Add(m_RunVisible[i]);
}

void ObjectManager::AddObjectToDestroyQueue(Object* object) { m_ToDestroy.Add(object); }

void ObjectManager::RemoveFromDestroyQueue(Object* object) {
    for (int i = m_ToDestroy.Count() - 1; i >= 0; --i)
        if (m_ToDestroy[i] == object) m_ToDestroy.Remove(i);
}

void ObjectManager::AddObjectToPostFrameRunList(Object* object) {
    if (m_PostFrameRun.Find(object) < 0) m_PostFrameRun.Add(object);
}

void ObjectManager::RegisterTransformedNodes(Object* object) {
    if (object->GetTransformedSlot() != 0) return;
    object->SetTransformedSlot(static_cast<unsigned short>(m_TransformedNodes.Add(object)));
}

void ObjectManager::UnregisterTransformedNodes(Object* object) {
    const int slot = object->GetTransformedSlot();
    if (slot > 0 && slot < m_TransformedNodes.Count() && m_TransformedNodes[slot] == object)
        m_TransformedNodes[slot] = nullptr;
}

// ---- Children ---------------------------------------------------------------------------------------

ChildrenListNode* ObjectManager::FindChildList(Object* parent) {
    return parent && parent->HasChildren() ? parent->GetChildList() : nullptr;
}

ChildrenListNode* ObjectManager::AppendChildList() {
    auto* node = new ChildrenListNode;
    // New lists go at the end of the chain, so the frame update walks them in the order made.
    ChildrenListNode* last = m_pFirstChildList;
    while (last && last->m_pNext) last = last->m_pNext;
    node->m_pPrev = last;
    if (last)
        last->m_pNext = node;
    else
        m_pFirstChildList = node;
    return node;
}

ChildrenListNode* ObjectManager::MakeChildList(Object* parent) {
    if (ChildrenListNode* existing = FindChildList(parent)) return existing;
    ChildrenListNode* node = AppendChildList();
    node->SetParent(parent);
    parent->SetChildList(node);
    parent->SetHasChildren(true);
    return node;
}

int ObjectManager::SaveChildObjectList(DataResource* res, Object* object) {
    ChildrenListNode* list = FindChildList(object);
    const int e = res->Write(list ? 1 : 0);
    return e != 0 || !list ? e : list->Save(res);
}

int ObjectManager::LoadChildObjectList(DataResource* res, Object* object) {
    (void)object;  // the list names its parent itself
    int hasList = 0;
    int e = res->Read(&hasList);
    if (e != 0 || hasList == 0) return e;
    ChildrenListNode* node = AppendChildList();
    e = node->Load(res);
    if (e != 0) {
        // Half a list would link children nobody saved: the damaged record loads no list.
        ReleaseChildList(node);
        return e;
    }
    // The has-children flag comes back with the parent's own flags.
    if (Object* parent = node->GetParent()) parent->SetChildList(node);
    return 0;
}

void ObjectManager::ReleaseChildList(ChildrenListNode* node) {
    if (node->m_pPrev) node->m_pPrev->m_pNext = node->m_pNext;
    if (node->m_pNext) node->m_pNext->m_pPrev = node->m_pPrev;
    if (m_pFirstChildList == node) m_pFirstChildList = node->m_pNext;
    if (Object* parent = node->GetParent()) {
        if (parent->GetChildList() == node) {
            parent->SetChildList(nullptr);
            parent->SetHasChildren(false);
        }
    }
    delete node;
}

void ObjectManager::AddChild(Object* parent, Object* child) {
    MakeChildList(parent)->GetChildren().AddLink(child);
}

void ObjectManager::ShowChildren(Object* parent, bool show) {
    ChildrenListNode* node = parent->GetChildList();
    if (!node) return;
    LinkManager& children = node->GetChildren();
    for (int i = 0; i < children.GetCount();)
        if (Object* child = children.GetObject(i)) {
            child->Show(show);
            ++i;
        }
}

void ObjectManager::RemoveChildFromParentsList(Object* child) {
    for (ChildrenListNode* n = m_pFirstChildList; n; n = n->m_pNext) {
        LinkManager& children = n->GetChildren();
        for (int i = 0; i < children.GetCount(); ++i)
            if (children.GetLink(i).GetObjectConst() == child) {
                children.GetLink(i).ReleaseObject();
                children.GetObject(i);  // drops the empty link
                return;
            }
    }
}

void ObjectManager::DestroyChildren(Object* parent) {
    ChildrenListNode* node = parent->GetChildList();
    if (!node) return;
    LinkManager& children = node->GetChildren();
    for (int i = 0; i < children.GetCount();)
        if (Object* child = children.GetObject(i)) {
            child->Destroy();
            ++i;
        }
    ReleaseChildList(node);
}

// ---- The frame --------------------------------------------------------------------------------------

void ObjectManager::WalkRunList(List& list, bool always, bool run, unsigned int stamp) {
    List& alwaysList = run ? m_RunAlways : m_DetectAlways;
    List& visibleList = run ? m_RunVisible : m_DetectVisible;
    auto indexOf = [run](Object* o) { return run ? o->GetRunIndex() : o->GetDetectIndex(); };
    int i = list.Count() - 1;
    while (i >= 0) {
        Object* object = list[i];
        if (always && indexOf(object) != static_cast<unsigned short>(i + 1))
            WorldFatal(run ? "Run always list is corrupted" : "Detect always list is corrupted");
        if (object->GetPassStamp() != stamp) {
            object->SetPassStamp(stamp);
            if (!object->IsDestroyed()) {
                if (run)
                    object->Run();
                else
                    object->Detect();
            }
            const unsigned int state = run ? object->RunState() : object->DetectState();
            const int index = indexOf(object);
            const unsigned int stateAlways = run ? Object::kRunAlways : Object::kDetectAlways;
            const unsigned int stateVisible = run ? Object::kRunVisible : Object::kDetectVisible;
            if (state == stateAlways && index != 0 &&
                (index > alwaysList.Count() || alwaysList[index - 1] != object))
                Stop();
            if (state == stateVisible && index != 0 &&
                (index > visibleList.Count() || visibleList[index - 1] != object))
                Stop();
            if (i < list.Count() && index == 0 && list[i] == object) Stop();
        }
        i = (i < list.Count() ? i : list.Count()) - 1;
    }
}

void ObjectManager::UpdateCamera() {
    ServiceTrace::Record("ObjectManager::UpdateCamera");
    RunCamera();
}

void ObjectManager::RunCamera() {
    if (m_pCamera && !m_pCamera->IsDestroyed()) m_pCamera->Run();
}

void ObjectManager::DestroyQueuedObjects() {
    ServiceTrace::Record("ObjectManager::DestroyQueuedObjects");
    for (int i = 0; i < m_ToDestroy.Count(); ++i) FreeObject(m_ToDestroy[i]);
    Empty(m_ToDestroy);
}

// ---- Memory report ----------------------------------------------------------------------------------

int ObjectManager::GetMemoryUsage() {
    auto bytes = [](int capacity, size_t size) { return capacity * static_cast<int>(size); };
    int basic = static_cast<int>(sizeof(*this)) + bytes(m_Chunks.Capacity(), sizeof(Object*)) +
                bytes(m_FreeStack.Capacity(), sizeof(Object*)) +
                bytes(m_Chunks.Count() * kChunkSize, sizeof(Object));
    int game = 0;
    int index = 0;
    while (Object* object = GetNextObjectInLevel(index)) {
        basic += static_cast<int>(sizeof(Object));
        const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
        if (row) game += g_QFLHandler.GetObjectSize(row->GetClassId());
    }
    // Lighting, particles, actors and instance frames report nothing until those units hold data.
    const int lighting = 0, particles = 0, actors = 0, instances = 0;
    int lists =
        bytes(m_TransformedNodes.Capacity(), sizeof(Object*)) +
        bytes(m_ToDestroy.Capacity(), sizeof(Object*)) + bytes(m_RunAlways.Capacity(), sizeof(Object*)) +
        bytes(m_RunVisible.Capacity(), sizeof(Object*)) + bytes(m_DetectAlways.Capacity(), sizeof(Object*)) +
        bytes(m_DetectVisible.Capacity(), sizeof(Object*)) +
        bytes(m_PostFrameRun.Capacity(), sizeof(Object*)) + bytes(m_Animate.Capacity(), sizeof(Object*)) +
        m_LinkTable.MemoryUsed();
    for (ChildrenListNode* n = m_pFirstChildList; n; n = n->m_pNext)
        lists += static_cast<int>(sizeof(ChildrenListNode)) +
                 bytes(n->GetChildren().GetCapacity(), sizeof(ObjectLink));
    auto kb = [](int b) { return (b + 512) / 1024; };
    if (Output* output = g_Debug.GetOutput()) {
        output->Debug("Object Totals: (%d objs)", NumObjects());
        output->Debug("  Basic Usage: %d", kb(basic));
        output->Debug("  Lighting & Normals Usage: %d", kb(lighting));
        output->Debug("  Particles Usage: %d", kb(particles));
        output->Debug("  Actor Usage: %d (%d actors, %d skinned)", kb(actors), 0, 0);
        output->Debug("  List Usage: %d", kb(lists));
        output->Debug("  QFL Objects: %d", kb(game));
        output->Debug("  Instance Frames: %d", kb(instances));
    }
    return basic + lighting + particles + actors + lists + game + instances;
}
