// InitiateConversationBehavior ("InitiateConversation"): brings an NPC into a conversation. Told to
// talk to a listener (the hero unless the template names another), it walks up to it, checks that
// it stands near and level enough, turns to it and starts the conversation handler it finds or
// spawns; called by a handler as a member, it walks to the stand point it was given, turns to the
// look point and reports ready. It never reports to its parent: it lives as the NPC's pushed root
// for the length of the conversation.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class InitiateConversationBehavior : public Behavior {
public:
    using Def = InitiateConversationBehaviorDef;
    static constexpr unsigned int kMsgStart = 0x2041;
    static constexpr unsigned int kMsgReady = 0x2043;

    InitiateConversationBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}
    ~InitiateConversationBehavior() override;
    bool HasParams() const override { return true; }
    void Start(BehaviorInit* init) override;
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "InitiateConversation"; }
    void Pop() override;
    void Push() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    void StartConversation();
    void ReadyConversation();

    float GetTimer() const { return m_rTimer; }
    bool TalksToListener() const { return m_fTalkToListener != 0; }
    bool IsStartPending() const { return m_fStartPending != 0; }
    const VECTOR3D& GetStandPoint() const { return m_vStandPoint; }
    const VECTOR3D& GetLookPoint() const { return m_vLookPoint; }
    Object* GetListener() { return m_olListener.GetObject(); }
    Object* GetConversation() { return m_olConversation.GetObject(); }

private:
    bool StaysInPlace() const;
    bool CanTurn() const;
    void SendReady();
    void AddLookAt();
    void MoveOn(float arrival);

    float m_rTimer = -1.0f;
    float m_rMaxHeightDiff = 0.0f;
    ObjectLink m_olListener;
    ObjectLink m_olConversation;
    int m_fTalkToListener = 0;
    int m_fStartPending = 0;
    VECTOR3D m_vStandPoint;
    VECTOR3D m_vLookPoint;
};
