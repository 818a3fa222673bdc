// SimpleConversationBehavior ("SimpleConversation"): an NPC speaks lines of dialog by itself, with
// no conversation handler, cameras or talking hero. It says its primary lines to its listener (the
// hero by default) once the listener comes near, after walking up to it or beckoning it if asked,
// then its player-initiated lines each time the hero asks it to talk. It reports finished when it
// has nothing more to say, and may send a designer message after each set.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"

class SimpleConversationBehavior : public Behavior {
public:
    using Def = SimpleConversationBehaviorDef;
    static constexpr unsigned int kMsgStart = 0x2041;

    enum ESimpleConversationState : int {
        eWaitForListener = 0,
        eMoveToListener = 1,
        ePrimaryLines = 2,
        eSummonListener = 3,
        eWaitForPlayer = 4,
        eInitiatedLines = 5,
    };

    SimpleConversationBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}
    ~SimpleConversationBehavior() override;
    bool HasParams() const override { return true; }
    void Start() override;
    void Start(BehaviorInit*) override { Start(); }
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "SimpleConversation"; }
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;

    void InitializeStaticMembers();
    void ChangeConversationState(ESimpleConversationState state);
    bool HandleLinesOfDialog(int linesParameter, int orderParameter);
    bool IsInRangeForPrimaryDialog();
    bool IsInRangeForSummonDialog();
    bool HasPrimaryLines() const;
    bool HasPlayerInitiatedLines() const;
    bool HasSummonLines() const;
    void AddIdleBehavior();
    void AddLookAtBehavior();
    void AddBeckonBehavior();
    void AddMoveToBehavior();
    void ConversationSucceed();

    ESimpleConversationState GetState() const { return m_eState; }
    int GetLine() const { return m_iLine; }
    int GetSection() const { return m_iSection; }
    int GetNumSections() const { return m_iNumSections; }
    bool IsGesturing() const { return m_fGesturing != 0; }
    Object* GetListener() { return m_olListener.GetObject(); }
    float GetPrimaryXZ2() const { return m_rPrimaryXZ2; }

private:
    int m_iLine = -1;
    int m_iSection = 0;
    int m_iNumSections = 0;
    ESimpleConversationState m_eState = eWaitForListener;
    int m_fGesturing = 0;
    ObjectLink m_olListener;
    float m_rPrimaryXZ2 = 0.0f, m_rPrimaryY2 = 0.0f;
    float m_rSummonXZ2 = 0.0f, m_rSummonY2 = 0.0f;
};
