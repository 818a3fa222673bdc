// VisToggler: an invisible level object that shows, hides or toggles every object it links to on
// messages, and applies its last decision again after each frame it runs and after a load.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class VisToggler : public QFLObject {
public:
    using Def = VisibilityTogglerDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum Visibility { kUndecided = 0, kShown = 1, kHidden = 2 };

    explicit VisToggler(Object* object);
    ~VisToggler() override = default;
    int Initialize(const ObjInitParams* params) override;
    int PostRun() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override {
        return m_iVisibility == kUndecided ? kRestoreAsLevel : kRestoreFull;
    }

    int Show(Param_Message* message);
    int Hide(Param_Message* message);
    int Toggle(Param_Message* message);

    int GetVisibility() const { return m_iVisibility; }

private:
    void RefreshVisibility();

    static const MessageMap s_msgmap[];

    int m_iVisibility = kUndecided;
};
