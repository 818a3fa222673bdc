#include "Game/Behavior/SimpleConversationBehavior.h"

#include <cmath>
#include <cstdlib>

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/BeckonBehavior.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr struct {
    int listenerIsPlayer = 1;
    int moveToListener = 0;
    int moveType = 1;
    int summon = 0;
    float summonXZ = 5.0f;
    float summonY = 3.0f;
    float primaryXZ = 4.0f;
    float primaryY = 2.0f;
    int primaryOrder = 1;
    int initiatedOrder = 0;
    int succeedAfterInitiated = 0;
} kDefault;

constexpr float kLevelUnit = 2048.0f;
constexpr int kSequential = 1;
using Id = NpcBehaviorManager;

float Squared(float lu) { return lu * kLevelUnit * lu * kLevelUnit; }

}  // namespace

SimpleConversationBehavior::~SimpleConversationBehavior() { m_olListener.ReleaseObject(); }

void SimpleConversationBehavior::InitializeStaticMembers() {
    const ParamClass p = GetParams();
    m_rPrimaryXZ2 = Squared(p.Float(Def::XZDistanceToPrimaryDialog, kDefault.primaryXZ));
    m_rPrimaryY2 = Squared(p.Float(Def::YDistanceToPrimaryDialog, kDefault.primaryY));
    m_rSummonXZ2 = Squared(p.Float(Def::XZDistanceToSummonDialog, kDefault.summonXZ));
    m_rSummonY2 = Squared(p.Float(Def::YDistanceToSummonDialog, kDefault.summonY));
}

bool SimpleConversationBehavior::HasPrimaryLines() const {
    int count = 0;
    GetParams().List(Def::PrimaryLinesOfDialog, &count);
    return count > 0;
}
bool SimpleConversationBehavior::HasPlayerInitiatedLines() const {
    int count = 0;
    GetParams().List(Def::InitiatedLinesOfDialog, &count);
    return count > 0;
}
bool SimpleConversationBehavior::HasSummonLines() const {
    return GetParams().Int(Def::SummonListener, kDefault.summon) != 0;
}

bool SimpleConversationBehavior::IsInRangeForPrimaryDialog() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    return npc && npc->IsInRange2OfTarget(&m_olListener, m_rPrimaryXZ2, &m_rPrimaryY2);
}
bool SimpleConversationBehavior::IsInRangeForSummonDialog() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    return npc && npc->IsInRange2OfTarget(&m_olListener, m_rSummonXZ2, &m_rSummonY2);
}

void SimpleConversationBehavior::AddIdleBehavior() { AddChildBehavior(Id::kIdle, kWholeBody, nullptr); }

void SimpleConversationBehavior::AddLookAtBehavior() {
    if (!m_olListener.GetObject()) return;
    LookAtInit look;
    look.object = m_olListener;
    look.flags = 1;
    AddChildBehavior(Id::kLookAt, kWholeBody, &look);
}

void SimpleConversationBehavior::AddBeckonBehavior() {
    if (!m_olListener.GetObject()) return;
    BeckonInit beckon;
    beckon.m_olTarget = m_olListener;
    AddChildBehavior(Id::kBeckon, kWholeBody, &beckon);
}

void SimpleConversationBehavior::AddMoveToBehavior() {
    if (!m_olListener.GetObject()) return;
    MoveToInit move;
    move.m_olTarget = m_olListener;
    move.m_rArrivalRadius = std::sqrt(m_rPrimaryXZ2);
    move.m_eMoveState =
        GetParams().Int(Def::MoveToListenerMovementType, kDefault.moveType) == 1 ? eMS_Running : eMS_Walking;
    AddChildBehavior(Id::kMoveTo, kWholeBody, &move);
}

void SimpleConversationBehavior::ConversationSucceed() { SendToParent(kFinished, nullptr); }

void SimpleConversationBehavior::ChangeConversationState(ESimpleConversationState state) {
    ClearChildren();
    switch (state) {
        case eWaitForListener:
            AddIdleBehavior();
            AddLookAtBehavior();
            break;
        case eMoveToListener:
            AddMoveToBehavior();
            break;
        case ePrimaryLines:
        case eInitiatedLines:
            AddLookAtBehavior();
            m_iLine = -1;
            break;
        case eSummonListener:
            m_fGesturing = 0;
            AddBeckonBehavior();
            break;
        case eWaitForPlayer:
            AddIdleBehavior();
            break;
    }
    m_eState = state;
}

void SimpleConversationBehavior::Start() {
    const ParamClass p = GetParams();
    Object* listener = nullptr;
    if (p.Int(Def::ListenerIsPlayer, kDefault.listenerIsPlayer) != 0)
        listener = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    else if (const int instance = p.Int(Def::ListenerInstance, 0); instance > 0 && g_pLevelObj)
        listener = g_pLevelObj->GetObjectByInstanceId(instance);
    m_olListener.SetObject(listener);
    InitializeStaticMembers();
    if (!listener) {
        if (HasPrimaryLines())
            ChangeConversationState(ePrimaryLines);
        else if (!HasPlayerInitiatedLines())
            ConversationSucceed();
        else
            ChangeConversationState(eWaitForPlayer);
        return;
    }
    if (HasPrimaryLines() && p.Int(Def::MoveToListener, kDefault.moveToListener) != 0 &&
        !IsInRangeForPrimaryDialog())
        ChangeConversationState(eMoveToListener);
    else if (HasPrimaryLines())
        ChangeConversationState(eWaitForListener);
    else if (!HasPlayerInitiatedLines())
        ConversationSucceed();
    else
        ChangeConversationState(eWaitForPlayer);
}

bool SimpleConversationBehavior::HandleLinesOfDialog(int linesParameter, int orderParameter) {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc || !npc->HasCurrentDialogFinished()) return false;
    int count = 0;
    int* lines = GetParams().List(linesParameter, &count);
    const bool sequential =
        GetParams().Int(orderParameter, orderParameter == Def::PrimaryLinesOfDialogPlayOrder
                                            ? kDefault.primaryOrder
                                            : kDefault.initiatedOrder) == kSequential;
    ++m_iSection;
    if (m_iLine != -1 && m_iSection < m_iNumSections && lines && m_iLine < count) {
        npc->PlayDialog(lines[m_iLine], m_iSection);
        return false;
    }
    m_iSection = 0;
    bool done;
    if (sequential) {
        ++m_iLine;
        done = m_iLine >= count;
    } else if (m_iLine == -1) {
        m_iLine = count > 0 ? DecisionRand() % count : 0;
        done = count <= 0;
    } else {
        done = true;
    }
    if (!done && lines) m_iNumSections = npc->PlayDialog(lines[m_iLine], 0);
    return done;
}

void SimpleConversationBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    switch (m_eState) {
        case eWaitForListener:
            if (!m_olListener.GetObject() || IsInRangeForPrimaryDialog())
                ChangeConversationState(ePrimaryLines);
            else if (HasSummonLines() && IsInRangeForSummonDialog())
                ChangeConversationState(eSummonListener);
            break;
        case eMoveToListener:
            break;
        case ePrimaryLines:
            if (HandleLinesOfDialog(Def::PrimaryLinesOfDialog, Def::PrimaryLinesOfDialogPlayOrder)) {
                if (HasPlayerInitiatedLines())
                    ChangeConversationState(eWaitForPlayer);
                else
                    ConversationSucceed();
                const int message = GetParams().Int(Def::MessageToSendWhenPrimaryLinesSpoken, 0);
                if (message != 0 && npc && g_pMessage)
                    g_pMessage->SendMessage(npc->GetEngineObject(), message, nullptr);
            }
            break;
        case eSummonListener:
            if (m_fGesturing) break;
            if (IsInRangeForPrimaryDialog())
                ChangeConversationState(ePrimaryLines);
            else if (!IsInRangeForSummonDialog())
                ChangeConversationState(eWaitForListener);
            break;
        case eWaitForPlayer:
            break;
        case eInitiatedLines:
            if (HandleLinesOfDialog(Def::InitiatedLinesOfDialog, Def::InitiatedLinesOfDialogPlayOrder)) {
                if (GetParams().Int(Def::SucceedAfterInitiatedLines, kDefault.succeedAfterInitiated) != 0)
                    ConversationSucceed();
                else
                    ChangeConversationState(eWaitForPlayer);
                const int message = GetParams().Int(Def::MessageToSendWhenPlayerInitiatedLinesSpoken, 0);
                if (message != 0 && npc && g_pMessage)
                    g_pMessage->SendMessage(npc->GetEngineObject(), message, nullptr);
            }
            break;
    }
}

int SimpleConversationBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child == Id::kMoveTo) {
        if (message == kFinished) {
            ChangeConversationState(ePrimaryLines);
            return 1;
        }
        // A listener out of reach: the NPC waits for it to come near instead of standing in the
        // walk for good.
        if (message == kFailed && m_eState == eMoveToListener) ChangeConversationState(eWaitForListener);
        return 0;
    }
    if (child == Id::kBeckon && m_eState == eSummonListener) {
        if (message == kEngaged) m_fGesturing = 1;
        if (message == kFinished) m_fGesturing = 0;
    }
    return 0;
}

int SimpleConversationBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message || (message->message->GetMsgValue() & 0xFFFFu) != kMsgStart) return 0;
    if (m_eState != eWaitForPlayer) return 0;
    ChangeConversationState(eInitiatedLines);
    return 1;
}

int SimpleConversationBehavior::Save(DataResource* r) {
    r->Write(m_iLine);
    r->Write(m_iSection);
    r->Write(m_iNumSections);
    r->Write(static_cast<int>(m_eState));
    r->Write(m_fGesturing != 0);
    m_olListener.Save(r);
    return 0;
}

int SimpleConversationBehavior::Load(Object*, DataResource* r) {
    int state = 0;
    bool gesturing = false;
    r->Read(&m_iLine);
    r->Read(&m_iSection);
    r->Read(&m_iNumSections);
    r->Read(&state);
    r->Read(&gesturing);
    m_olListener.ReleaseObject();
    m_olListener.Load(r);
    m_eState = state >= eWaitForListener && state <= eInitiatedLines
                   ? static_cast<ESimpleConversationState>(state)
                   : eWaitForListener;
    m_fGesturing = gesturing ? 1 : 0;
    InitializeStaticMembers();
    return 0;
}
