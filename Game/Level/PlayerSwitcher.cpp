#include "Game/Level/PlayerSwitcher.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/Player.h"
#include "Game/Player/TransitionPersistentGameData.h"

PlayerSwitcher::~PlayerSwitcher() = default;

void PlayerSwitcher::PerformAction(Object*) {
    const int next = ParamInt(Def::PlayerTemplate, -1);
    if (next == -1) {
        m_pEngineObject->Error("invalid new player template!");
        return;
    }
    Object* o = g_pObjectManager->GetPlayerObject();
    if (!o || static_cast<int>(o->GetTemplateIndex()) == next) return;
    Player* hero = Player::Get(o);
    const ObjectTemplate* row = g_Templatedb.GetTemplate(next);
    if (!hero || !row) return;
    const DataUnitID previousModel = o->GetModelID();

    g_TransitionPersistentData.CapturePlayerData();
    hero->PreSwitchFromOtherPlayer();
    o->ChangeModel(row->GetModelId());
    // The new skeleton is in place before the template's parameters name its nodes.
    Actor* actor = o->GetActor();
    Character* character = actor ? actor->GetCharacter(0) : nullptr;
    if (!o->SwitchTemplates(next)) {
        // Refused: the hero playing stays as it was, its own values given back.
        if (character) character->Release(0);
        o->ChangeModel(previousModel);
        if (Actor* back = o->GetActor()) {
            if (Character* c = back->GetCharacter(0)) c->Release(0);
        }
        g_TransitionPersistentData.RestorePlayerData();
        hero->HandleSwitchFromOtherPlayer(false);
        return;
    }
    const bool played = g_TransitionPersistentData.RestorePlayerData() != 0;
    if (!played) hero->ClampToTemplateMaxima();
    hero->HandleSwitchFromOtherPlayer(!played);
    if (character) character->Release(0);
}
