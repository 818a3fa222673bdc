// VisibilityMsgFilter: an invisible level object on a message path that lets a message through to
// its links only when its place is near the camera, on screen and in the camera's sight, or the hero
// stands close to it; it ends itself after a pass when asked or when no link is left.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class VisibilityMsgFilter : public QFLObject {
public:
    using Def = VisiblityMessageFilterDef;

    explicit VisibilityMsgFilter(Object* object) : QFLObject(object) {}
    ~VisibilityMsgFilter() override = default;
    int Initialize(const ObjInitParams* params) override;
    int ReceiveMessage(Param_Message* message) override;
    int RestoreMethod() const override { return kRestoreAsLevel; }

private:
    bool Passes(Object* camera, Object* player) const;
};
