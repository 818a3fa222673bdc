#include "Game/Level/TeamChanger.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/Player.h"

const MessageMap TeamChanger::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgChange, &TeamChanger::ChangeTeam),
    MessageMap::End(),
};

TeamChanger::TeamChanger(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int TeamChanger::ChangeTeam(Param_Message*) {
    const int team = ParamInt(Def::Team, -1);
    LinkWalker links;
    links.SetObject(m_pEngineObject);
    while (Object* linked = links.Next()) {
        if (Npc::Is(linked)) {
            if (Npc* npc = Npc::Get(linked)) {
                npc->SetTeamTemplate(team);
                npc->SetOriginalTeamTemplate(team);
            }
        } else if (Player::Is(linked)) {
            if (Player* player = Player::Get(linked)) {
                player->SetTeamTemplate(team);
                player->SetOriginalTeamTemplate(team);
            }
        }
    }
    return 0;
}
