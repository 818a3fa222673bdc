#include "Engine/World/OriginalObjectTable.h"

#include <cstdlib>

#include "Engine/World/LevelInstances.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/LevelVisibility.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectArena.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/ObjectSceneGraph.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/RsrcFile.h"
#include "Include/Timer.h"
#include "Shared/DataResource.h"

OriginalObjectTable levelobj;
OriginalObjectTable* g_pLevelObj = &levelobj;

namespace {

constexpr unsigned int kProgressIntervalMs = 101;

// Loading progress at most once per interval. The clock is read before every 16th instance only:
// reading it costs as much as making a small object, and 16 instances take far less than the
// interval.
struct Progress {
    unsigned int last = GetMilliseconds_PS();
    void Report(int i, float fraction) {
        if (i % 16 != 0) return;
        const unsigned int now = GetMilliseconds_PS();
        if (now - last < kProgressIntervalMs) return;
        last = now;
        g_pEngineInterface->UpdateLoadingProgress(eProgressObjects, fraction);
    }
};

}  // namespace

void OriginalObjectTable::Reset() {
    ServiceTrace::Record("OriginalObjectTable::Reset");
    m_iObjectsLoaded = 0;
    m_iSorted = 0;
    m_Instances.Clear();
}

int OriginalObjectTable::Allocate(int n) {
    const int old = m_Instances.Count();
    if (n > 0) m_Instances.Grow(n);
    return old;
}

Object* OriginalObjectTable::GetObjectByInstanceId(int id) {
    if (id < 1) return nullptr;
    OriginalInstance* found = nullptr;
    if (m_iSorted) {
        // Ids numbered densely from the first one (as the level tool writes them) sit at their
        // distance from it; any other is searched by halves as bsearch does, without a call
        // through a pointer per step.
        size_t low = 0, high = static_cast<size_t>(m_Instances.Count());
        OriginalInstance* entries = m_Instances.Data();
        if (high > 0) {
            const long long guess = static_cast<long long>(id) - entries[0].iInstanceId;
            if (guess >= 0 && guess < static_cast<long long>(high) && entries[guess].iInstanceId == id)
                found = &entries[guess];
        }
        while (low < high && !found) {
            const size_t mid = (low + high) / 2;
            const int at = entries[mid].iInstanceId;
            if (id < at)
                high = mid;
            else if (id > at)
                low = mid + 1;
            else
                found = &entries[mid];
        }
    } else {
        for (int i = 0; i < m_Instances.Count() && !found; ++i)
            if (m_Instances[i].iInstanceId == id) found = &m_Instances[i];
    }
    return found ? found->object.GetObject() : nullptr;
}

int OriginalObjectTable::GetIdByObject(Object* object) {
    if (!object) return -1;
    for (int i = 0; i < m_Instances.Count(); ++i)
        if (m_Instances[i].object.GetObject() == object) return m_Instances[i].iInstanceId;
    return -1;
}

void OriginalObjectTable::SwapObjects(Object* from, Object* to) {
    for (int i = 0; i < m_Instances.Count(); ++i)
        if (m_Instances[i].object.GetObject() == from) {
            m_Instances[i].object.SetObject(to);
            return;
        }
}

int OriginalObjectTable::InstanceIdCompare(const void* a, const void* b) {
    const int x = static_cast<const OriginalInstance*>(a)->iInstanceId;
    const int y = static_cast<const OriginalInstance*>(b)->iInstanceId;
    // The ids' difference, without the overflow a plain subtraction has for far-apart ids.
    return x < y ? -1 : (x > y ? 1 : 0);
}

void OriginalObjectTable::SortInstances() {
    // Entries hold link handles that qsort may move as bytes: a link is one 16-bit value. A table
    // already in order (as the level tool writes it), or empty (no storage, which qsort may not be
    // given), is left as it is.
    bool ordered = true;
    for (int i = 1; i < m_Instances.Count() && ordered; ++i)
        ordered = m_Instances[i - 1].iInstanceId <= m_Instances[i].iInstanceId;
    if (!ordered)
        std::qsort(m_Instances.Data(), static_cast<size_t>(m_Instances.Count()), sizeof(OriginalInstance),
                   &InstanceIdCompare);
    m_iSorted = 1;
}

void OriginalObjectTable::RemoveEntry(int index) { m_Instances.Remove(index); }

int OriginalObjectTable::ReadInstancesFromLevel(RsrcFile* file) {
    DataResource stream(eDataResourceRead, file, kInstanceResourceType, 0, false);
    if (!stream.IsValid()) return 0;
    Output* out = g_Debug.GetOutput();
    out->Debug("Loading and creating object instances (%d KB)...\n",
               static_cast<int>((stream.Size() + 512) / 1024));
    unsigned short count = 0;
    if (stream.Read(&count) != 0 || static_cast<unsigned int>(count) * 8 > stream.BytesRemaining()) return -9;
    const int first = Allocate(count);
    g_ObjectManager.GetLinkTable().Reserve(count);
    for (int i = 0; i < count; ++i) SetObject(first + i, g_ObjectManager.NewObject());
    g_ObjectManager.SetSpawningHasBegun(false);

    Progress progress;
    for (int i = 0; i < count; ++i) {
        OriginalInstance& entry = m_Instances[first + i];
        int id = 0;
        DataUnitID templateId = 0;
        stream.Read(&id);
        stream.Read(&templateId);
        entry.iInstanceId = id;
        const int index = g_Templatedb.GetIndexFromId(templateId);
        entry.object.GetObject()->SetTemplateIndex(index < 0 ? Object::kNoTemplate
                                                             : static_cast<unsigned short>(index));
        progress.Report(i, static_cast<float>(i + 1) / count * 0.2f);
    }
    // Ids in ascending file order (as the level tool writes them) can be searched by halves while
    // the objects are made; any other order is searched entry by entry until it is sorted.
    bool ascending = true;
    for (int i = 1; i < m_Instances.Count() && ascending; ++i)
        ascending = m_Instances[i - 1].iInstanceId < m_Instances[i].iInstanceId;
    m_iSorted = ascending ? 1 : 0;
    LinkTableClass& links = g_ObjectManager.GetLinkTable();
    for (int e = 1; e <= links.NumLinks(); ++e)
        if (Object* o = links[e])
            if (o->GetTemplateIndex() != Object::kNoTemplate) links.SetObjectID(o, e - 1);
    ActiveObjectSceneGraph()->ResolveGeometry();
    ActiveObjectSceneGraph()->SetLoading(true);

    int error = 0;
    int at = first;
    objectarena::Scope arena;  // the level's game-side objects share a few blocks
    for (int i = 0; i < count; ++i) {
        progress.Report(i, static_cast<float>(i + 1) / count * 0.8f + 0.2f);
        Object* object = m_Instances[at].object.GetObject();
        const bool wanted = ReadObjectData(stream, object, count, &error);
        if (error != 0) break;
        Object* made = nullptr;
        if (wanted && object->GetTemplateIndex() != Object::kNoTemplate) {
            const SimpleFrame frame = object->GetFrame();
            made = g_ObjectManager.CreateLevelObject(&frame, nullptr, object->GetTemplateIndex(), object);
            if (made && made == g_ObjectManager.GetCameraObject()) {
                g_ObjectManager.RemoveObjectFromRunList(made);
                g_ObjectManager.RemoveObjectFromDetectList(made);
            }
        }
        if (made) {
            ++at;
            continue;
        }
        RemoveEntry(at);
        g_ObjectManager.FreeObject(object);
    }
    ActiveObjectSceneGraph()->SetLoading(false);
    if (error != 0) {
        // A record that does not fit: nothing of this table's objects is left half made.
        while (m_Instances.Count() > first) {
            Object* object = m_Instances.Last().object.GetObject();
            m_Instances.RemoveLast();
            if (object) g_ObjectManager.FreeObject(object);
        }
        return error;
    }
    SortInstances();
    ActiveObjectSceneGraph()->SetObjectFlags();
    ActiveLevelVisibility()->Load(file);
    m_iObjectsLoaded = 1;
    return 0;
}
