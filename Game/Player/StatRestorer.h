// StatRestorer: a level object that refills or raises one of the hero's stats (purity, health or
// mana) when its message comes, or once as it is made and then goes; it may show the meter.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class StatRestorer : public QFLObject {
public:
    using Def = PlayerStatRestorerDef;
    enum ERestoreType { kPurity = 0, kHealth = 1, kMana = 2 };

    explicit StatRestorer(Object* object);
    int Initialize(const ObjInitParams* params) override;
    int RestoreMethod() const override { return 1; }
    // 0; -13 without a hero.
    int HandleMsgRestore(Param_Message* message);

private:
    static const MessageMap s_msgmap[];
};
