// TambleBehavior: the root that hands the NPC to a scripted scene. The scene moves and animates it;
// meanwhile the NPC neither animates nor detects by itself, ignores damage and death, and speaks the
// lines the scene plays on it. The scene's release finishes it, and the pushed tree comes back.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

class TambleBehavior : public Behavior {
public:
    using Def = TambleBehaviorDef;
    static constexpr int kMsgSceneSound = 0x1011;
    static constexpr int kMsgSceneTake = 0x1001;
    static constexpr int kMsgSceneRelease = 0x1002;

    using Behavior::Behavior;
    void Start() override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "Tamble"; }
    int Save(DataResource*) override { return 1; }
    int Load(Object*, DataResource*) override {
        Start();
        return 1;
    }
    void End() override;

    bool IsSetUpPending() const { return m_fSetUpPending != 0; }

protected:
    Npc* Owner() const;
    // The rest of the start once the NPC could be set up; false while it cannot be yet.
    bool FinishStart();

private:
    // Set up only at a later frame: the character data was not resident at the start.
    int m_fSetUpPending = 0;
    int m_fWasOn = 0;
};
