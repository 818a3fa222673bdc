#include "Game/Level/Quest.h"

#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/Interface.h"
#include "Game/GUI/MapRegionArray.h"
#include "Game/HUD/QuestHUD.h"
#include "Game/Player/TransitionPersistentGameData.h"

namespace {

constexpr struct {
    int msgStart = 350;
    int msgComplete = 351;
    int desc = 0;
} kDefault;

}  // namespace

const MessageMap Quest::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgStart, &Quest::StartQuest),
    MessageMap::Parameter(Def::MsgComplete, &Quest::CompleteQuest),
    MessageMap::End(),
};

Quest::Quest(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

DataUnitID Quest::GetQuestId() const {
    return m_pEngineObject ? g_Templatedb.GetIDFromTemplate(m_pEngineObject->GetTemplateIndex())
                           : DataUnitID(0);
}

void Quest::Announce(bool completed) const {
    ObjectTemplate* ui = Interface::GetUITemplate();
    const int hud = ui ? ui->GetParams().Int(UserInterfacePropertiesDef::QuestHUD, -1) : -1;
    const int desc = ParamInt(Def::Desc, kDefault.desc);
    if (hud == -1 || desc == 0 || desc == -1) return;
    QuestHUD::Announce(hud, static_cast<DataUnitID>(desc), completed);
}

int Quest::StartQuest(Param_Message*) {
    MapRegionArray& regions = g_TransitionPersistentData.GetMapRegions();
    const int number = MapRegionArray::LevelRegionNumber();
    MapRegion* region = regions.GetMapRegion(number - 1);
    // A level whose number names no region of the list has nowhere to keep its quests.
    if (!region) {
        g_Debug.GetOutput()->Error("Quest: the level's map region %d is not in the list of map regions",
                                   number);
        return 0;
    }
    const DataUnitID id = GetQuestId();
    if (region->GetQuestInfo(id)) return 0;
    region->AddQuest({id, 0});
    Announce(false);
    return 0;
}

int Quest::CompleteQuest(Param_Message*) {
    if (QuestInfo* quest = g_TransitionPersistentData.GetMapRegions().GetQuestInfo(GetQuestId()))
        quest->completed = 1;
    Announce(true);
    return 0;
}
