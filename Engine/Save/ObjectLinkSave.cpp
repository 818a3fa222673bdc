// A link's save form is its object's save index, so it is written and read with the save engine's
// pointer table.
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/DataResource.h"

int ObjectLink::Save(DataResource* res) {
    return res->Write(g_EngineLoadSave.GetIndexFromObjectPointer(GetObject()));
}

int ObjectLink::Load(DataResource* res) {
    m_usLink = 0;
    int index = -1;
    int result = res->Read(&index);
    if (result == 0) Take(g_EngineLoadSave.GetObjectPointerFromIndex(index));
    return result;
}
