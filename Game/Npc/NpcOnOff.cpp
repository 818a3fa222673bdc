// The NPC's switching off and on, its part in scripted scenes and conversations, and the prone
// attack's preparation.
#include <cstring>

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Conversation/ConversationHandler.h"
#include "Game/Conversation/LineOfDialog.h"
#include "Game/Npc/Npc.h"

namespace {

constexpr struct {
    int turnOffBehavior = -1;
    int tambleBehavior = -1;
    int conversationBehavior = -1;
    int shouldDestroy = 1;
    int listenAnim = 0;
} kDefault;

constexpr float kProneStunTime = 120.0f;
constexpr int kListenPriority = 5;
constexpr int kInitiateConversationId = 22;

// Whether the hero is held by a scripted scene.
bool PlayerInScene() {
    const DamageableQFLObject* hero =
        g_pObjectManager ? DamageableQFLObject::Get(g_pObjectManager->GetPlayerObject()) : nullptr;
    return hero && hero->IsInScene();
}

}  // namespace

int Npc::TurnOff(bool keepBehaviors) {
    if (m_dwFlags & kOnOffDisabled) return 0;
    const int off = ParamInt(Def::TurnOffBehavior, kDefault.turnOffBehavior);
    if (off == -1) return -1;
    m_dwFlags &= ~kOn;
    // Off already with the tree aside: the counts are out, and the turned-off root runs.
    if (keepBehaviors || !CountedForPlayer()) return 0;
    if (!m_pBehaviorManager->HasRootBeenPushed()) m_pBehaviorManager->PushRootBehavior();
    m_pBehaviorManager->ChangeRootBehaviorFromTemplate(off, nullptr, nullptr);
    if (IsTargetingPlayer()) RemoveNpcTargetingThePlayer();
    if (IsInvestigatingPlayer()) RemoveNpcInvestigatingThePlayer();
    m_dwFlags |= kOffTreePushed;
    return 0;
}

void Npc::TurnOn() {
    const int off = ParamInt(Def::TurnOffBehavior, kDefault.turnOffBehavior);
    if (off == -1) return;
    m_dwFlags |= kOn;
    // A switch-off that only cleared the flag (a scene's) leaves nothing else to undo.
    if (CountedForPlayer()) return;
    // A reaction that ended meanwhile has given the tree back already.
    if (m_pBehaviorManager->HasRootBeenPushed()) m_pBehaviorManager->PopRootBehavior();
    RejoinPlayerCounts();
}

void Npc::RejoinPlayerCounts() {
    m_dwFlags &= ~kOffTreePushed;
    if (IsTargetingPlayer()) AddNpcTargetingThePlayer();
    if (IsInvestigatingPlayer()) AddNpcInvestigatingThePlayer();
}

void Npc::TakeBackPushedTree() {
    if (!m_pBehaviorManager->HasRootBeenPushed()) return;
    m_pBehaviorManager->PopRootBehavior();
    // That ended the turned-off root: switching on finds nothing left to pop.
    if (!CountedForPlayer()) RejoinPlayerCounts();
}

int Npc::EnableOnOff(Param_Message*) {
    m_dwFlags &= ~kOnOffDisabled;
    return 0;
}

int Npc::DisableOnOff(Param_Message*) {
    if (!IsOn()) TurnOn();
    m_dwFlags |= kOnOffDisabled;
    return 0;
}

void Npc::EnterTamble(bool realActor) {
    const int scene = ParamInt(Def::TambleBehavior, kDefault.tambleBehavior);
    if (scene == -1) {
        m_pEngineObject->Error("Missing Tamble Behavior Param!");
        return;
    }
    TakeBackPushedTree();
    m_pBehaviorManager->PushRootBehavior();
    m_pBehaviorManager->ChangeRootBehaviorFromTemplate(scene, nullptr, nullptr);
    m_dwFlags |= realActor ? kRealTambleActor : kInTambleBehavior;
    if (realActor) {
        m_pEngineObject->Show(true);
    } else if (m_pEngineObject->IsVisible()) {
        m_pEngineObject->Show(false);
        m_dwFlags |= kInvisibleForTamble;
    }
}

void Npc::CheckForPlayerEnteringOrLeavingTamble() {
    if (m_dwFlags & kRealTambleActor) return;
    const bool inScene = PlayerInScene();
    if (inScene && !(m_dwFlags & kInTambleBehavior)) {
        EnterTamble(false);
    } else if (!inScene && (m_dwFlags & kInTambleBehavior)) {
        m_dwFlags &= ~kInTambleBehavior;
        GameMessage release(kMsgTambleRelease, nullptr);
        if (g_pMessage) g_pMessage->Message(nullptr, m_pEngineObject, &release, sizeof release, 7);
    }
}

int Npc::StartConversation(Param_Message* message) {
    const int behavior = ParamInt(Def::ConversationBehavior, kDefault.conversationBehavior);
    if (behavior == -1) return -1;
    m_dwFlags |= kInConversation;
    TakeBackPushedTree();
    m_pBehaviorManager->PushRootBehavior();
    InitiateConversationInit init;
    if (Is(message->from)) {
        init.listener.SetObject(message->from);
        init.talkToListener = 0;
    } else {
        init.talkToListener = 1;
    }
    if (message->size >= sizeof(ConversationRequest)) {
        const auto* request = static_cast<const ConversationRequest*>(message->message);
        init.standPoint = VECTOR3D(request->stand[0], request->stand[1], request->stand[2]);
        init.lookPoint = VECTOR3D(request->look[0], request->look[1], request->look[2]);
    }
    m_pBehaviorManager->ChangeRootBehaviorFromTemplate(behavior, &init, nullptr);
    return 0;
}

int Npc::EndConversation() {
    m_dwFlags &= ~kInConversation;
    m_pBehaviorManager->PopRootBehavior();
    return 0;
}

int Npc::AnswerInConversation(Param_Message* message) {
    if (message->size < 16) return 0;
    const int answer = (m_dwFlags & kInConversation) ? 1 : 0;
    std::memcpy(reinterpret_cast<unsigned char*>(message->message) + 12, &answer, sizeof answer);
    return 0;
}

void Npc::SetConversation(Object* object, int handlerTemplate) {
    Object* old = m_olConversation.GetObject();
    if (old && old != object) {
        ObjectTemplate* row = g_Templatedb(old->GetTemplateIndex());
        if (row && row->GetParams().Int(ConversationHandlerDef::ShouldDestroy, kDefault.shouldDestroy) != 0)
            old->Destroy();
    }
    m_iConversationTemplate = handlerTemplate;
    if (object)
        m_olConversation.SetObject(object);
    else
        m_olConversation.ReleaseObject();
}

Object* Npc::GetConversation(Object* object, int handlerTemplate) {
    Object* linked = m_olConversation.GetObject();
    if (object) return linked == object ? linked : nullptr;
    return m_iConversationTemplate == handlerTemplate ? linked : nullptr;
}

void Npc::DoPrefetching() {
    const int behavior = GetBehaviorTemplate(kInitiateConversationId);
    ObjectTemplate* row = behavior >= 0 ? g_Templatedb(behavior) : nullptr;
    if (!row || row->GetClassId() != InitiateConversationBehaviorDef::kClassId) return;
    const ParamClass& p = row->GetParams();
    const int instance = p.Int(InitiateConversationBehaviorDef::ConversationInstance, 0);
    const int handlerTemplate = p.Int(InitiateConversationBehaviorDef::ConversationHandler, -1);
    Object* handler = instance > 0 && g_pLevelObj ? g_pLevelObj->GetObjectByInstanceId(instance) : nullptr;
    if (!handler) handler = m_olConversation.GetObject();
    if (!handler && handlerTemplate == -1) return;
    const auto* running =
        handler ? dynamic_cast<const ConversationHandler*>(handler->GetQFLObjectUnchecked()) : nullptr;
    m_iNextLine = ConversationHandler::PrefetchFirstLine(running, handlerTemplate, m_iNextLine);
}

int Npc::PlayDialog(int line, int section) {
    DataUnitID anim = 0, sound = 0;
    float transition = 0.0f;
    const int sections = LineOfDialog::GetAnimAndSound(line, &anim, &transition, &sound, section);
    if (anim) m_AnimationManager.ChangeToAnim(anim, 0, transition, -1.0f, 1.0f, 0, kListenPriority);
    PlayVocalSound(sound);
    return sections;
}

void Npc::StopDialog() {
    m_Speech.Stop();
    Speech::KillSubtitle();
}

bool Npc::HasCurrentDialogFinished() {
    if (!m_Speech.HasCurrentSoundFinished()) return false;
    const int listen = ParamInt(Def::ListenAnim, kDefault.listenAnim);
    m_AnimationManager.ChangeToAnim(DataUnitID(static_cast<unsigned int>(listen)), 0, -1.0f, -1.0f, 1.0f, 0,
                                    kListenPriority);
    return true;
}

void Npc::PrepareForProneAttack(bool on) {
    m_CollisionSystem.SetNotCollideable(on);
    const float stun = on ? kProneStunTime : 0.0f;
    int bits = 0;
    std::memcpy(&bits, &stun, sizeof bits);
    SendNoticeQuery(kNoticeProneAttack, bits, 20, 7);
}
