// InstanceMsgFilter: an invisible level object on a message path that lets a message through to its
// links only when the message is (or is not) about one of the listed level instances.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class InstanceMsgFilter : public QFLObject {
public:
    using Def = InstanceMessageFilterDef;
    // The choices of Behavior: which outcome lets the message through.
    enum Behavior { kNotInTheList = 0, kInTheList = 1 };

    explicit InstanceMsgFilter(Object* object) : QFLObject(object) {}
    ~InstanceMsgFilter() override = default;
    int Initialize(const ObjInitParams* params) override;
    int ReceiveMessage(Param_Message* message) override;
    int RestoreMethod() const override { return kRestoreAsLevel; }
};
