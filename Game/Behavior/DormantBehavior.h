// DormantBehavior: a root that keeps its NPC switched off, idling, frozen in a pose or hidden, until
// the designer's wake-up message; then it finishes, at once or after an exit animation, and the NPC
// goes on to its next root.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

class DormantBehavior : public Behavior {
public:
    using Def = DormantBehaviorDef;
    enum ENpcState : int { kRenderAndAnimate = 0, kRender = 1, kHide = 2 };

    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "Dormant"; }
    void Pop() override;
    void Push() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    bool IsPosePending() const { return m_fPosePending != 0; }
    bool IsRestartPending() const { return m_fRestart != 0; }
    bool IsWaking() const { return m_fWaking != 0; }

private:
    Npc* Owner() const;
    // Gives back the run request the dormant state holds (run-always while a pose is pending).
    void ReleaseRunRequest(Npc* npc);
    void TakeRunRequest(Npc* npc);

    int m_fPosePending = 0;
    int m_fRestart = 0;
    // The exit animation plays; a second wake-up message then changes nothing.
    int m_fWaking = 0;
};
