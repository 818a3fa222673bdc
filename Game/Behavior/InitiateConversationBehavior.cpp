#include "Game/Behavior/InitiateConversationBehavior.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/Combat/CombatRecords.h"
#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Conversation/ConversationHandler.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr struct {
    float radius = 3.0f;
    float accuracy = 0.3f;
    float vertical = 1.0f;
    int moveToListener = 1;
    int canTurn = 1;
    int handlerTemplate = -1;
} kDefault;

constexpr float kLevelUnit = 2048.0f;
// A member called to its place stops this near it the first time.
constexpr float kPlaceArrival = 614.4f;
using Id = NpcBehaviorManager;

// A time in [1, 3) seconds before the next attempt.
float RetryTime() { return 1.0f + 2.0f * static_cast<float>(DecisionRand()) / 2147483648.0f; }

Object* Instance(int id) { return id > 0 && g_pLevelObj ? g_pLevelObj->GetObjectByInstanceId(id) : nullptr; }

}  // namespace

InitiateConversationBehavior::~InitiateConversationBehavior() {
    m_olListener.ReleaseObject();
    m_olConversation.ReleaseObject();
}

bool InitiateConversationBehavior::StaysInPlace() const {
    return GetParams().Int(Def::ConversationInstant, kDefault.moveToListener) == 0;
}
bool InitiateConversationBehavior::CanTurn() const {
    return GetParams().Int(Def::ConversationTurning, kDefault.canTurn) != 0;
}

void InitiateConversationBehavior::Start() {
    InitiateConversationInit init;
    Object* target = Instance(GetParams().Int(Def::ConversationTarget, 0));
    if (!target && g_pObjectManager) target = g_pObjectManager->GetPlayerObject();
    init.listener.SetObject(target);
    init.talkToListener = 1;
    Start(&init);
}

void InitiateConversationBehavior::Start(BehaviorInit* init) {
    auto* r = static_cast<InitiateConversationInit*>(init);
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (npc) {
        npc->PushRunAlways();
        npc->PushDetectAlways();
    }
    Object* listener = r ? r->listener.GetObject() : nullptr;
    if (!listener) listener = Instance(GetParams().Int(Def::ConversationTarget, 0));
    if (!listener && g_pObjectManager) listener = g_pObjectManager->GetPlayerObject();
    m_olListener.SetObject(listener);
    m_fTalkToListener = r ? r->talkToListener : 1;
    m_vStandPoint = r ? r->standPoint : VECTOR3D();
    m_vLookPoint = r ? r->lookPoint : VECTOR3D();
    m_rTimer = -1.0f;
    m_rMaxHeightDiff = GetParams().Float(Def::ConversationVertical, kDefault.vertical) * kLevelUnit;
    m_fStartPending = 0;
    if (StaysInPlace()) {
        if (npc) npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, false);
        AddChildBehavior(Id::kIdle, kWholeBody, nullptr);
        LookAtInit look;
        look.object = m_olListener;
        look.flags = CanTurn() ? 1 : 0;
        AddChildBehavior(Id::kLookAt, kWholeBody, &look);
        if (m_fTalkToListener)
            m_fStartPending = 1;
        else
            SendReady();
        return;
    }
    MoveToInit move;
    if (m_fTalkToListener) {
        move.m_olTarget = m_olListener;
        move.m_rArrivalRadius = GetParams().Float(Def::ConversationRadius, kDefault.radius) * kLevelUnit;
    } else {
        move.m_rArrivalRadius = kPlaceArrival;
    }
    move.m_vPosition = m_vStandPoint;
    move.m_eMoveState = eMS_Running;
    AddChildBehavior(Id::kMoveTo, kWholeBody, &move);
}

void InitiateConversationBehavior::SendReady() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    Object* listener = m_olListener.GetObject();
    if (!npc || !listener || !g_pMessage) return;
    GameMessage ready(kMsgReady, nullptr);
    g_pMessage->Message(npc->GetEngineObject(), listener, &ready, sizeof ready, 7);
}

void InitiateConversationBehavior::AddLookAt() {
    LookAtInit look;
    if (m_fTalkToListener)
        look.object = m_olListener;
    else
        look.point = m_vLookPoint;
    look.flags = CanTurn() ? 1 : 0;
    AddChildBehavior(Id::kLookAt, kWholeBody, &look);
}

void InitiateConversationBehavior::MoveOn(float arrival) {
    MoveToInit move;
    if (m_fTalkToListener) move.m_olTarget = m_olListener;
    move.m_rArrivalRadius = arrival;
    move.m_vPosition = m_vStandPoint;
    move.m_eMoveState = eMS_Running;
    RemoveChild(Id::kLookAt);
    ChangeChildBehavior(Id::kIdle, Id::kMoveTo, kWholeBody, &move);
}

void InitiateConversationBehavior::Update() {
    if (m_fStartPending) {
        m_fStartPending = 0;
        StartConversation();
    }
    if (m_rTimer < 0.0f) return;
    m_rTimer -= g_GameState.GetTimeStep();
    if (m_rTimer >= 0.0f) return;
    if (StaysInPlace()) {
        if (m_fTalkToListener)
            m_fStartPending = 1;
        else
            SendReady();
        return;
    }
    MoveOn(m_fTalkToListener ? GetParams().Float(Def::ConversationRadius, kDefault.radius) * kLevelUnit
                             : GetParams().Float(Def::ConversationAccuracy, kDefault.accuracy) * kLevelUnit);
}

void InitiateConversationBehavior::ReadyConversation() {
    AddLookAt();
    if (m_fTalkToListener)
        m_fStartPending = 1;
    else
        SendReady();
}

int InitiateConversationBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child == Id::kFaceTowards && message == kFinished) {
        ChangeChildBehavior(Id::kFaceTowards, Id::kIdle, kWholeBody, nullptr);
        ReadyConversation();
        return 1;
    }
    if (child != Id::kMoveTo) return 0;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (message == kFailed) {
        // A member that cannot reach its place reports ready from where it stands, so that the
        // handler does not wait for it to its timeout or for good.
        if (!m_fTalkToListener && npc) {
            ChangeChildBehavior(Id::kMoveTo, Id::kIdle, kWholeBody, nullptr);
            ReadyConversation();
            return 1;
        }
        return 0;
    }
    if (message != kFinished) return 0;
    Object* listener = m_olListener.GetObject();
    if (!npc || !listener) return 0;
    const float dy = npc->GetEngineObject()->GetPosition().y - listener->GetPosition().y;
    if (dy > m_rMaxHeightDiff || -dy > m_rMaxHeightDiff) {
        ChangeChildBehavior(Id::kMoveTo, Id::kIdle, kWholeBody, nullptr);
        AddLookAt();
        m_rTimer = RetryTime();
        return 1;
    }
    FaceTowardsInit face;
    if (m_fTalkToListener)
        face.m_olTarget = m_olListener;
    else
        face.m_vTarget = m_vLookPoint;
    face.m_fKeepFacing = 0;
    if (!CanTurn()) {
        ChangeChildBehavior(Id::kMoveTo, Id::kIdle, kWholeBody, nullptr);
        ReadyConversation();
    } else {
        ChangeChildBehavior(Id::kMoveTo, Id::kFaceTowards, kWholeBody, &face);
    }
    return 1;
}

int InitiateConversationBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message || (message->message->GetMsgValue() & 0xFFFFu) != kMsgStart) return 0;
    Object* sender = message->from;
    const bool fromPlayer = sender && g_pObjectManager && sender == g_pObjectManager->GetPlayerObject();
    m_fTalkToListener = fromPlayer ? 1 : 0;
    m_olListener.SetObject(sender);
    if (!m_fTalkToListener && message->size >= sizeof(ConversationCall)) {
        const auto* call = static_cast<const ConversationCall*>(message->message);
        m_vStandPoint = VECTOR3D(call->stand[0], call->stand[1], call->stand[2]);
        m_vLookPoint = VECTOR3D(call->centre[0], call->centre[1], call->centre[2]);
    }
    if (StaysInPlace()) {
        FaceTowardsInit face;
        if (m_fTalkToListener)
            face.m_olTarget.SetObject(sender);
        else
            face.m_vTarget = m_vLookPoint;
        face.m_fKeepFacing = 0;
        RemoveChild(Id::kLookAt);
        if (!CanTurn())
            ReadyConversation();
        else
            ChangeChildBehavior(Id::kIdle, Id::kFaceTowards, kWholeBody, &face);
    } else {
        m_rTimer = 0.0f;
    }
    return 1;
}

void InitiateConversationBehavior::StartConversation() {
    Object* instance = Instance(GetParams().Int(Def::ConversationInstance, 0));
    const int handlerTemplate = GetParams().Int(Def::ConversationHandler, kDefault.handlerTemplate);
    if (!instance && handlerTemplate == -1) return;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    Object* conversation = npc->GetConversation(instance, handlerTemplate);
    if (!conversation) {
        if (instance) {
            m_olConversation.SetObject(instance);
            npc->SetConversation(instance, handlerTemplate);
        } else {
            int line = npc->GetNextLine();
            ObjInitParams params;
            params.SetParamType(ConversationHandler::kParamType);
            params.SetParent(self);
            params.pTypeData = &line;
            Object* spawned = g_pObjectManager ? g_pObjectManager->SpawnObject(self, &self->GetFrame(),
                                                                               &params, handlerTemplate)
                                               : nullptr;
            if (!spawned) return;
            m_olConversation.SetObject(spawned);
            npc->SetConversation(spawned, handlerTemplate);
        }
    } else {
        m_olConversation.SetObject(conversation);
    }
    Object* handlerObject = m_olConversation.GetObject();
    auto* handler =
        handlerObject ? dynamic_cast<ConversationHandler*>(handlerObject->GetQFLObjectUnchecked()) : nullptr;
    if (handler && handler->Start(self, m_olListener.GetObject()) == 0) m_rTimer = RetryTime();
}

void InitiateConversationBehavior::End() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    npc->PopRunAlways();
    npc->PopDetectAlways();
    if (StaysInPlace()) npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
}

void InitiateConversationBehavior::Push() {
    if (Npc* npc = steering::OwnerNpc(m_pManager)) {
        npc->PopRunAlways();
        npc->PopDetectAlways();
    }
}

void InitiateConversationBehavior::Pop() {
    if (Npc* npc = steering::OwnerNpc(m_pManager)) {
        npc->PushRunAlways();
        npc->PushDetectAlways();
    }
}

int InitiateConversationBehavior::Save(DataResource* r) {
    r->Write(m_rTimer);
    r->Write(m_rMaxHeightDiff);
    r->Write(m_fTalkToListener != 0);
    r->Write(m_fStartPending != 0);
    saverecord::Write(r, m_vStandPoint);
    saverecord::Write(r, m_vLookPoint);
    m_olListener.Save(r);
    m_olConversation.Save(r);
    return 0;
}

int InitiateConversationBehavior::Load(Object*, DataResource* r) {
    bool talk = false, pending = false;
    r->Read(&m_rTimer);
    r->Read(&m_rMaxHeightDiff);
    r->Read(&talk);
    r->Read(&pending);
    saverecord::Read(r, m_vStandPoint);
    saverecord::Read(r, m_vLookPoint);
    m_olListener.ReleaseObject();
    m_olListener.Load(r);
    m_olConversation.ReleaseObject();
    m_olConversation.Load(r);
    m_fTalkToListener = talk ? 1 : 0;
    m_fStartPending = pending ? 1 : 0;
    return 0;
}
