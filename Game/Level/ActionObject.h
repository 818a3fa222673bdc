// ActionObject: the base of invisible level objects that do one thing to a chosen object each time
// their activation message comes: the object the message names, the hero, or every object linked.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class ActionObject : public QFLObject {
public:
    // Every action-object definition begins with these three parameters.
    using Def = DamageActionObjectDef;
    static_assert(PlayerSwitcherDef::Target == Def::Target &&
                  PlayerSwitcherDef::MsgActivate == Def::MsgActivate &&
                  PlayerSwitcherDef::MsgDestroy == Def::MsgDestroy &&
                  SpeechPlayerDef::Target == Def::Target &&
                  SpeechPlayerDef::MsgActivate == Def::MsgActivate &&
                  SpeechPlayerDef::MsgDestroy == Def::MsgDestroy);
    enum Target { kTargetPassedIn = 0, kPlayer = 1, kLinkedObjects = 2 };

    explicit ActionObject(Object* object);
    ~ActionObject() override;
    int RestoreMethod() const override;

    int Activate(Param_Message* message);
    int Destroy(Param_Message* message);
    virtual void PerformAction(Object* target) = 0;

private:
    static const MessageMap s_msgmap[];
};
