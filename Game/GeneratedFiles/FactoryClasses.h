// Game classes defined together with the object factory: the in-game message and the team
// changer.
#pragma once

#include "Engine/World/QFLObject.h"

// A message shown on screen; showing it comes with the HUD.
class InGameMessage : public QFLObject {
public:
    explicit InGameMessage(Object* object) : QFLObject(object) {}
};

// Changes a character's team; that comes with the non-player characters.
class TeamChanger : public QFLObject {
public:
    explicit TeamChanger(Object* object) : QFLObject(object) {}
};
