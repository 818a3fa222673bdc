#include "Game/HUD/HUD3dIcon.h"

#include "Engine/World/TemplateDataBase.h"

bool HUD3dIcon::SetModelIDFromTemplate(int templateIndex) {
    ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    m_idModel = row ? row->GetModelId() : DataUnitID(0);
    return row != nullptr;
}
