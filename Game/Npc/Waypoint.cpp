#include "Game/Npc/Waypoint.h"

#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

int Waypoint::Initialize(const ObjInitParams*) {
    if (m_pEngineObject) m_pEngineObject->Show(false);
    return 0;
}

bool Waypoint::Is(const Object* object) {
    if (!object) return false;
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    return row && row->GetClassId() == kClassId;
}
