// InventoryMsgFilter: an invisible level object on a message path that lets a message through to
// its links only when the hero carries any, or all, of the listed items.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class InventoryMsgFilter : public QFLObject {
public:
    using Def = InventoryMessageFilterDef;
    // The choices of Mode.
    enum Mode { kAnyItem = 0, kAllItems = 1 };

    explicit InventoryMsgFilter(Object* object) : QFLObject(object) {}
    ~InventoryMsgFilter() override = default;
    int Initialize(const ObjInitParams* params) override;
    int ReceiveMessage(Param_Message* message) override;
    int RestoreMethod() const override { return kRestoreAsLevel; }

private:
    bool Passes() const;
};
