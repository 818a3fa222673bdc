// ListenBehavior: the NPC idles and listens to the noises of the last frame. A noise loud and near
// enough, and important enough, sends it to look (an Investigate child) after one hear-you line;
// a more important noise meanwhile restarts the look towards it. Reports 5 when a look starts and
// 6 when it is over.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class Npc;

class ListenBehavior : public Behavior {
public:
    using Def = ListenBehaviorDef;

    using Behavior::Behavior;
    bool HasParams() const override { return true; }
    // The record is the Hostility's ListenInit: the home and a noise already heard (zero: none).
    void Start(BehaviorInit* init) override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    void Update() override;
    const char* GetString() const override { return "Listen"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;

    bool HasNoise() const { return m_fHasNoise != 0; }
    bool HasSpoken() const { return m_fSpoken != 0; }
    float GetImportance() const { return m_rImportance; }
    const VECTOR3D& GetNoise() const { return m_vNoise; }
    const VECTOR3D& GetHome() const { return m_vHome; }

private:
    Npc* Owner() const;
    void SayHearYou();
    float HearingRadius() const;
    void Investigate();

    VECTOR3D m_vHome;
    VECTOR3D m_vNoise;
    float m_rHearRadius2 = 0.0f;
    float m_rImportance = 0.0f;
    int m_fHasNoise = 0;
    int m_fSpoken = 0;
};
