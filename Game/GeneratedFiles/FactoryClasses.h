// Game classes defined together with the object factory: the in-game message.
#pragma once

#include "Engine/World/QFLObject.h"

// A message shown on screen; showing it comes with the HUD.
class InGameMessage : public QFLObject {
public:
    explicit InGameMessage(Object* object) : QFLObject(object) {}
};
