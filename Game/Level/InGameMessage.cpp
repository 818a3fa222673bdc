#include "Game/Level/InGameMessage.h"

#include "Engine/World/Object.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/QuestHUD.h"

namespace {

constexpr struct {
    int text = 0;
    int overrideHUD = -1;
} kDefault;

}  // namespace

const MessageMap InGameMessage::s_msgmap[] = {
    MessageMap::Parameter(Def::ActivateMsg, &InGameMessage::HandleMessageActivate),
    MessageMap::End(),
};

InGameMessage::InGameMessage(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int InGameMessage::HandleMessageActivate(Param_Message*) {
    if (!g_pGUIGameMessageList) return 0;
    const int hud = ParamInt(Def::OverrideHUD, kDefault.overrideHUD);
    const int text = ParamInt(Def::Text, kDefault.text);
    if (hud == -1 || text == 0 || text == -1) return 0;
    QuestHUD::Announce(hud, static_cast<DataUnitID>(text), false);
    return 0;
}
