// TransitionMsgHandler: a level's post box for another level. Every message sent to it is kept for
// the level its number names (the newest per handler); when the player enters that level, its
// handler of the same level and handler numbers sends the message on along its links.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class TransitionMsgHandler : public QFLObject {
public:
    using Def = LevelTransitionMsgHandlerDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit TransitionMsgHandler(Object* object) : QFLObject(object) {}
    int Initialize(const ObjInitParams*) override { return 0; }
    int Run() override { return 0; }
    int Detect() override { return 0; }
    int ReceiveCollision(Param_Collide*) override { return 0; }
    // Queues the message for this handler's identifier; none is handled in place.
    int ReceiveMessage(Param_Message* message) override;
    int Load(DataResource*) override { return 0; }
    int Save(DataResource*) override { return 0; }
    int RestoreMethod() const override { return 1; }

    // (level number << 16) + handler number.
    int GetID() const;
    // Sends the queued message of that index along this handler's links; it stays queued.
    int ForwardMessage(int index);
};

// The handler's developer text on the console.
void PrintHandler(const Object* handler, const char* text);
