// Ladder: a climbable object. The hero's climbing state reads its dismount side and height and
// asks it to send its mount and dismount messages; the ladder itself only checks its placement.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/Character/InterfaceObjects.h"
#include "Game/GeneratedFiles/Definitions.h"

class Ladder : public QFLObject, public ClimbableLadder {
public:
    using Def = LadderDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum DismountDirection { kLeft = 0, kRight = 1 };

    explicit Ladder(Object* object);
    ~Ladder() override = default;
    int Initialize(const ObjInitParams* params) override;
    int RestoreMethod() const override { return kRestoreAsLevel; }

    void SendMountMessage() const override;
    void SendDismountMessage() const override;
    // A burn effect touching the ladder is told that it burns.
    int ReceiveBurnMsg(Param_Message* message);

private:
    static const MessageMap s_msgmap[];
};
