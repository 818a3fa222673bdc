// Game classes defined together with the object factory: the line of dialog, the in-game message
// and the team changer.
#pragma once

#include "Engine/World/QFLObject.h"

// A line a conversation speaks; what it says and plays comes with the conversations.
class LineOfDialog : public QFLObject {
public:
    explicit LineOfDialog(Object* object) : QFLObject(object) {}
    int Run() override { return 0; }
    int Detect() override { return 0; }
    int ReceiveCollision(Param_Collide*) override { return 0; }
    int ReceiveMessage(Param_Message*) override { return 0; }
    int Load(DataResource*) override { return 0; }
    int Save(DataResource*) override { return 0; }
    using QFLObject::Initialize;
    virtual int Initialize() { return 0; }
};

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
