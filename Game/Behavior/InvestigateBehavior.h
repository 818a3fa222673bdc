// InvestigateBehavior: the NPC turns to a noise, walks or runs to it, waits there and goes back
// home, each step timed by its template. While the noise lies within a level unit of the player
// the NPC counts as investigating the player (the HUD's stealth meter).
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

struct InvestigateInit : BehaviorInit {
    VECTOR3D home;
    VECTOR3D noise;
    float hearingRadius = 0.0f;  // world units
    int run = 0;
};

class Npc;

class InvestigateBehavior : public Behavior {
public:
    using Def = InvestigateBehaviorDef;
    // The steps, by the ids of the behaviours that do them.
    enum EState : int { kWaiting = 0, kMoving = 1, kLooking = 11 };
    enum EReturn : int { kReturnNo = 0, kReturnWalk = 1, kReturnRun = 2 };
    // How close the NPC goes when the template's distances give no range: three level units.
    static constexpr float kDefaultStopDist = 6144.0f;

    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "Investigate"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    int GetState() const { return m_iState; }
    float GetTimer() const { return m_rTimer; }
    float GetStopDist() const { return m_rStopDist; }
    bool IsRunning() const { return m_fRun != 0; }
    bool IsInvestigatingPlayer() const { return m_fInvestigatingPlayer != 0; }
    bool IsGoingHome() const { return m_iState == kMoving && m_rTimer < 0.0f; }

private:
    Npc* Owner() const;
    void WaitHere();
    void GoHome();

    VECTOR3D m_vHome;
    VECTOR3D m_vNoise;
    float m_rStopDist = 0.0f;
    float m_rTimer = -1.0f;
    int m_iState = kLooking;
    int m_fRun = 0;
    int m_fInvestigatingPlayer = 0;
};
