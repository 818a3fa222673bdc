// IdleBehavior: loops the NPC's idle animation and now and then plays one of the designer's
// intermittent animations, perhaps with a line of speech. After two frames of plain idling it lets
// the NPC's collision rest.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class IdleBehavior : public Behavior {
public:
    using Def = IdleBehaviorDef;

    IdleBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    bool HasParams() const override { return true; }
    void Start() override;
    void Start(BehaviorInit*) override { Start(); }
    void Update() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void End() override;
    void Pop() override { m_rNextAnimTime = 0.0f; }
    int Save(DataResource*) override { return 1; }
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "Idle"; }

    void StartAnimation();
    float GetNextAnimTime() const { return m_rNextAnimTime; }
    bool IsSpeechPending() const { return m_fSpeechPending != 0; }

    // min + (max - min) r, r = a decision draw / 2^31.
    static float RandomTime(float min, float max);

private:
    void PlayIdle();
    void IntermittentDone();

    float m_rNextAnimTime = 0.0f;
    int m_fSpeechPending = 0;
    int m_iRestCountdown = 0;
};
