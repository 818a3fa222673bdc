// The level instance table's save record: its entries name their objects by save index, so the
// record is written and read with the save engine's pointer table.
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Shared/DataResource.h"

int OriginalObjectTable::Save(DataResource* res) {
    for (int i = 0; i < m_Instances.Count();) {
        if (!m_Instances[i].object.GetObject() &&
            !g_EngineLoadSave.IsDestroyedObjectRestorable(m_Instances[i].iInstanceId)) {
            RemoveEntry(i);
            continue;
        }
        ++i;
    }
    if (res->Write(m_Instances.Count()) != 0) return 0;
    for (int i = 0; i < m_Instances.Count(); ++i) {
        if (res->Write(m_Instances[i].iInstanceId) != 0) return 0;
        if (res->Write(g_EngineLoadSave.GetIndexFromObjectPointer(m_Instances[i].object.GetObject())) != 0)
            return 0;
    }
    return 1;
}

int OriginalObjectTable::Load(DataResource* res, DynamicArrayND<ObjectInst, 128> unsaved) {
    int count = 0;
    // A level names at most 0xFFFF instances (its instance resource counts them in 16 bits): a
    // damaged count must not make a table of what inflating the rest of the save could claim.
    if (res->Read(&count) != 0 || count > 0xFFFF || !res->CanHold(count, 8)) return 0;
    const int first = Allocate(count);
    for (int i = 0; i < count; ++i) {
        if (i % 128 == 0)
            g_pEngineInterface->UpdateLoadingProgress(eProgressObjects,
                                                      0.05f + static_cast<float>(i + 1) / count * 0.1f);
        OriginalInstance& entry = m_Instances[first + i];
        int index = -1;
        if (res->Read(&entry.iInstanceId) != 0 || res->Read(&index) != 0) {
            Reset();
            return 0;
        }
        if (index != -1) {
            entry.object.SetObject(g_EngineLoadSave.GetObjectPointerFromIndex(index));
            continue;
        }
        for (int u = 0; u < unsaved.Count(); ++u)
            if (unsaved[u].iInstanceId == entry.iInstanceId) {
                entry.object.SetObject(unsaved[u].pObject);
                break;
            }
    }
    m_iObjectsLoaded = 1;
    return 1;
}
