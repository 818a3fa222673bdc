#include "Game/GUI/QuestInfo.h"

#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"

int QuestInfo::GetQuestTemplate() const { return g_Templatedb.GetIndexFromId(questId); }

DataUnitID QuestInfo::GetQuestDescID() const {
    ObjectTemplate* row = g_Templatedb.GetTemplate(GetQuestTemplate());
    if (!row || row->GetClassId() != QuestDef::kClassId) return 0;
    const int id = row->GetParams().Int(QuestDef::Desc, 0);
    return id == -1 ? DataUnitID(0) : static_cast<DataUnitID>(id);
}
