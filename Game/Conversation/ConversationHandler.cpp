#include "Game/Conversation/ConversationHandler.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Core/EngineFlags.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/NpcShared.h"
#include "Game/Conversation/ConversationMember.h"
#include "Game/Conversation/LineOfDialog.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Include/FileIO_PSX2.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr struct {
    int retainControl = 0;
    float timeOut = 3.0f;
    float radius = 2.0f;
    int playMode[ConversationHandler::kNumStates] = {1, 1, 1, 1, 0};
} kDefault;

constexpr int kDialogParam[ConversationHandler::kNumStates] = {
    ConversationHandlerDef::BegDialog, ConversationHandlerDef::IncDialog, ConversationHandlerDef::ComDialog,
    ConversationHandlerDef::WODialog, ConversationHandlerDef::FinDialog};
constexpr int kPlayModeParam[ConversationHandler::kNumStates] = {
    ConversationHandlerDef::BegPlayMode, ConversationHandlerDef::IncPlayMode,
    ConversationHandlerDef::ComPlayMode, ConversationHandlerDef::WOPlayMode,
    ConversationHandlerDef::FinPlayMode};
constexpr int kMessageParam[ConversationHandler::kNumStates] = {
    ConversationHandlerDef::BegMessage, ConversationHandlerDef::IncMessage,
    ConversationHandlerDef::ComMessage, ConversationHandlerDef::WoMessage,
    ConversationHandlerDef::FinMessage};
const char* const kStateText[ConversationHandler::kNumStates] = {"Introduction", "Incomplete", "Complete",
                                                                 "Complete w/o Intro", "Final"};
constexpr float kLevelUnit = 2048.0f;
constexpr int kSequential = 1;

Output* Console() { return g_pDebug ? g_pDebug->GetOutput() : nullptr; }

int CountBits(unsigned int v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

void PrefetchLine(int line, int section, unsigned int priority) {
    DataUnitID anim = 0, sound = 0;
    float delay = 0.0f;
    LineOfDialog::GetAnimAndSound(line, &anim, &delay, &sound, section);
    if (anim) g_Animdb.Prefetch(anim, priority, ePrefetchLeave, true);
    if (sound) g_Sounddb.Prefetch(sound, priority, ePrefetchLeave, true);
}

bool IsPlayer(const Object* object) {
    const unsigned short index = object->GetTemplateIndex();
    if (index == Object::kNoTemplate || index >= g_Templatedb.Size()) return false;
    const ObjectTemplate* row = g_Templatedb(index);
    return row && row->GetClassId() == ConversationHandler::kPlayerClass;
}

Object* Instance(int id) { return id > 0 && g_pLevelObj ? g_pLevelObj->GetObjectByInstanceId(id) : nullptr; }

}  // namespace

int ConversationHandler::ms_fConversing = 0;
bool ConversationHandler::s_bTrace = false;

const MessageMap ConversationHandler::s_msgmap[] = {
    MessageMap::Parameter(Def::BegInMessage, &ConversationHandler::HandleMessageIntroductory),
    MessageMap::Parameter(Def::IncInMessage, &ConversationHandler::HandleMessageIncomplete),
    MessageMap::Parameter(Def::ComInMessage, &ConversationHandler::HandleMessageComplete),
    MessageMap::Parameter(Def::FinInMessage, &ConversationHandler::HandleMessageFinal),
    MessageMap::Fixed(kMsgReady, &ConversationHandler::HandleMessageReady),
    MessageMap::End(),
};

ConversationHandler::ConversationHandler(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

ConversationHandler::~ConversationHandler() {
    // A handler that goes while it runs takes the game's conversation with it.
    if (m_bRunning) ms_fConversing = 0;
    m_olTarget.ReleaseObject();
    m_olInitiator.ReleaseObject();
    m_olSpeaker.ReleaseObject();
    m_olListener.ReleaseObject();
    m_olPrevCameraTarget.ReleaseObject();
    m_olHiddenMember.ReleaseObject();
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
}

int ConversationHandler::Initialize(const ObjInitParams* params) {
    if (params && params->iParamType == kParamType && params->pTypeData)
        m_iNextLine = *static_cast<const int*>(params->pTypeData);
    for (int s = 0; s < kNumStates; ++s) {
        int count = 0;
        ParamList(kDialogParam[s], &count);
        if (count > kMaxLines && m_pEngineObject)
            m_pEngineObject->Error("has %d lines in state %s; only the first %d are played", count,
                                   kStateText[s], kMaxLines);
    }
    m_Random.Seed(DecisionSeed(g_pLevelObj ? g_pLevelObj->GetIdByObject(m_pEngineObject) : -1,
                               m_pEngineObject ? static_cast<unsigned int>(g_Templatedb.GetIDFromTemplate(
                                                     m_pEngineObject->GetTemplateIndex()))
                                               : 0u,
                               m_pEngineObject ? m_pEngineObject->GetLinkID() : 0u, g_iFrameCounter));
    m_dwUsedLines = 0;
    m_iSectionCount = m_iCurrentSection = m_iCurrentLine = 0;
    m_rSavedMusicAttenuation = 0.0f;
    m_iCameraLine = -1;
    m_bTakesControl = 0;
    m_bCameraTaken = 0;
    SetState(eConvIntroduction);
    if (m_iNextLine >= NumberOfLinesInState(-1)) m_iNextLine = -1;
    if (m_iNextLine != -1)
        m_dwUsedLines |= 1u << m_iNextLine;
    else
        m_iNextLine = GenNextRandom();
    m_iCameraPosition = 0;
    return 0;
}

int* ConversationHandler::Lines(int state, int* count) const {
    if (state < 0) state = m_eState;
    *count = 0;
    if (state >= kNumStates) return nullptr;
    int* list = ParamList(kDialogParam[state], count);
    if (!list) *count = 0;
    if (*count > kMaxLines) *count = kMaxLines;
    return list;
}

int ConversationHandler::NumberOfLinesInState(int state) const {
    int count = 0;
    Lines(state, &count);
    return count;
}

int ConversationHandler::LookupTemplate(int index) const {
    int count = 0;
    int* list = Lines(-1, &count);
    return list && index >= 0 && index < count ? list[index] : -1;
}

int ConversationHandler::GetDialogParam(int state) const {
    return kDialogParam[state < 0 ? m_eState : state];
}
int ConversationHandler::GetMessageParam(int state) const {
    return kMessageParam[state < 0 ? m_eState : state];
}
int ConversationHandler::GetPlayModeForState(int state) const {
    const int s = state < 0 ? m_eState : state;
    return ParamInt(kPlayModeParam[s], kDefault.playMode[s]);
}
bool ConversationHandler::IsSequential(int state) const { return GetPlayModeForState(state) == kSequential; }
bool ConversationHandler::MoreDialogsLeft() const { return m_iCurrentLine < NumberOfLinesInState(-1); }

int ConversationHandler::NumMembers() const {
    int count = 0;
    ParamList(Def::MemberList, &count);
    return count;
}

Object* ConversationHandler::Member(int i) const {
    int count = 0;
    int* list = ParamList(Def::MemberList, &count);
    return list && i >= 0 && i < count ? Instance(list[i]) : nullptr;
}

int ConversationHandler::GenNextRandom() {
    const int lines = NumberOfLinesInState(-1);
    const int remaining = lines - CountBits(m_dwUsedLines);
    if (remaining < 1) return -1;
    const int k = m_Random.Next() % remaining;
    unsigned int free = ~m_dwUsedLines;
    for (int i = 0; i < k; ++i) free &= free - 1;
    int index = 0;
    while (index < 31 && !(free & (1u << index))) ++index;
    if (remaining == 1) m_dwUsedLines = 0;
    m_dwUsedLines |= 1u << index;
    return index;
}

void ConversationHandler::SetState(EConversationState state) {
    m_eState = state;
    if (NumberOfLinesInState(state) == 0)
        for (int s = state + 1; s < kNumStates; ++s)
            if (NumberOfLinesInState(s) > 0) {
                m_eState = static_cast<EConversationState>(s);
                break;
            }
    m_dwUsedLines = 0;
    char name[256] = "";
    const int text = ParamInt(Def::DebugName, 0);
    if (text > 0 && g_pStringdb)
        g_pStringdb->GetStringFromId(DataUnitID(static_cast<unsigned int>(text)), name, false, sizeof name);
    if (Output* out = Console()) out->Print("%s has changed to state %s", name, kStateText[m_eState]);
}

int ConversationHandler::HandleMessageIntroductory(Param_Message*) {
    SetState(eConvIntroduction);
    return 0;
}
int ConversationHandler::HandleMessageIncomplete(Param_Message*) {
    SetState(eConvIncomplete);
    return 0;
}
int ConversationHandler::HandleMessageComplete(Param_Message*) {
    SetState(m_eState != eConvIntroduction ? eConvComplete : eConvCompleteWithoutIntro);
    return 0;
}
int ConversationHandler::HandleMessageFinal(Param_Message*) {
    SetState(eConvFinal);
    return 0;
}
int ConversationHandler::HandleMessageReady(Param_Message*) {
    ++m_iMembersReady;
    return 0;
}

int ConversationHandler::Start(Object* initiator, Object* target) {
    if (ms_fConversing) return 0;
    ms_fConversing = 1;
    m_bRunning = true;
    m_olHiddenMember.ReleaseObject();
    m_bTakesControl = ParamInt(Def::ControledState, kDefault.retainControl) == 0;
    if (m_bTakesControl && g_pDeviceManager) g_pDeviceManager->LockCommand(&m_InputUser, -1, false);
    m_olTarget.SetObject(target);
    m_olInitiator.SetObject(initiator);
    m_bRandomLinePlayed = 0;
    m_iSectionCount = m_iCurrentSection = m_iCurrentLine = -1;
    m_rArrivalTimer = ParamFloat(Def::TimeOut, kDefault.timeOut);
    bool initiatorIsMember = false;
    const int n = NumMembers();
    for (int i = 0; i < n; ++i) {
        Object* member = Member(i);
        if (!member) continue;
        if (member == initiator) initiatorIsMember = true;
        if (NpcShared::Is(member))
            if (DamageableQFLObject* d = DamageableQFLObject::Get(member); d && d->IsDead()) {
                Done();
                return 1;
            }
    }
    m_iMembersReady = initiatorIsMember ? 0 : -1;
    TellMembersToReport();
    if (m_bTakesControl) {
        m_rSavedMusicAttenuation = g_Sounddb.GetMasterAttenuation(eSoundCatMusic);
        g_Sounddb.SetMasterAttenuation(eSoundCatMusic, kMusicAttenuation, kMusicFadeTime);
    }
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_pEngineObject->SetDetectState(Object::kDetectAlways);
    return 1;
}

void ConversationHandler::TellMembersToReport() {
    Object* target = m_olTarget.GetObject();
    Object* initiator = m_olInitiator.GetObject();
    if (!target || !initiator || !g_pMessage) return;
    const int n = NumMembers();
    SimpleFrame turn;
    turn.SetYAxisRotation(n > 0 ? 2.0f * 3.14159265f / static_cast<float>(n) : 0.0f);
    const VECTOR3D targetAt = target->GetWorldSpaceBSphere().center;
    const VECTOR3D initiatorAt = initiator->GetWorldSpaceBSphere().center;
    const float radius = ParamFloat(Def::ConversationRadius, kDefault.radius) * kLevelUnit;
    VECTOR3D d(initiatorAt.x - targetAt.x, 0.0f, initiatorAt.z - targetAt.z);
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    // Two characters on one vertical line give no direction: the circle opens along world z.
    d = length > 0.0f ? d * (radius / length) : VECTOR3D(0.0f, 0.0f, radius);
    const VECTOR3D centre = targetAt + d;
    VECTOR3D offset = d * -1.0f;
    bool initiatorIsMember = false;
    for (int i = 0; i < n; ++i) {
        Object* member = Member(i);
        if (!member) {
            // The members after a missing one are not called; they count as ready so that the
            // wait ends with the members called.
            m_iMembersReady += n - i;
            break;
        }
        if (member == initiator) initiatorIsMember = true;
        if (IsPlayer(member) && !m_bTakesControl)
            if (Output* out = Console()) out->Error("Conversations involving the player MUST take control");
        ConversationCall call;
        call.SetMsgValue(kMsgReport);
        const VECTOR3D stand = centre + offset;
        call.stand[0] = stand.x, call.stand[1] = stand.y, call.stand[2] = stand.z;
        call.centre[0] = centre.x, call.centre[1] = centre.y, call.centre[2] = centre.z;
        g_pMessage->Message(initiator, member, &call, sizeof call, 7);
        offset = turn.RotateVector(offset);
    }
    if (!initiatorIsMember) {
        ConversationCall call;
        call.SetMsgValue(kMsgReport);
        const VECTOR3D stand = centre + d;
        call.stand[0] = stand.x, call.stand[1] = stand.y, call.stand[2] = stand.z;
        call.centre[0] = centre.x, call.centre[1] = centre.y, call.centre[2] = centre.z;
        g_pMessage->Message(initiator, initiator, &call, sizeof call, 7);
    }
}

int ConversationHandler::Run() {
    const float dt = g_GameState.GetTimeStep();
    // The wait ends when the timer reaches 0, so that frame steps that divide the timeout
    // exactly end it too.
    if (m_rArrivalTimer > 0.0f && m_rArrivalTimer - dt <= 0.0f) {
        Done();
        return 0;
    }
    m_rArrivalTimer -= dt;
    if (m_iMembersReady < NumMembers()) return 0;
    m_rArrivalTimer = -1.0f;
    if (!HasCurrentDialogFinished()) return 0;
    ++m_iCurrentSection;
    if (m_iCurrentSection < m_iSectionCount) {
        PlayCurrentDialog();
        return 0;
    }
    m_iCurrentSection = 0;
    if (IsSequential(-1)) {
        m_iNextLine = m_iCurrentLine + 2;
        ++m_iCurrentLine;
        if (m_iCurrentLine >= NumberOfLinesInState(-1)) {
            m_iNextLine = 0;
            Done();
            return 0;
        }
        PlayCurrentDialog();
        return 0;
    }
    if (m_bRandomLinePlayed) {
        Done();
        return 0;
    }
    if (NumberOfLinesInState(-1) < 2) {
        m_iNextLine = GenNextRandom();
        if (m_iNextLine == -1) m_iNextLine = 0;
        m_iCurrentLine = 0;
    } else {
        m_iCurrentLine = m_iNextLine;
        m_iNextLine = GenNextRandom();
        if (m_iNextLine == -1) {
            Done();
            return 0;
        }
    }
    PlayCurrentDialog();
    m_bRandomLinePlayed = 1;
    return 0;
}

int ConversationHandler::Detect() {
    if (!m_bTakesControl || !g_pDeviceManager) return 0;
    if (g_pDeviceManager->GetTapCount(&m_InputUser, kCmdEndConversation, true) != 0) {
        SkipDialogLine();
        Done();
        return 0;
    }
    if (g_pDeviceManager->GetTapCount(&m_InputUser, kCmdSkipLine, true) != 0) SkipDialogLine();
    return 0;
}

int ConversationHandler::GetJawChannel(const Object* object) {
    const ConversationMember* member = ConversationMember::Get(object);
    return member ? member->GetJawChannel() : -1;
}

bool ConversationHandler::HasCurrentDialogFinished() {
    Object* speaker = m_olSpeaker.GetObject();
    if (!speaker) return true;
    ConversationMember* member = ConversationMember::Get(speaker);
    return member ? member->HasCurrentDialogFinished() : true;
}

void ConversationHandler::SkipDialogLine() {
    if (ConversationMember* member = ConversationMember::Get(m_olSpeaker.GetObject())) member->StopDialog();
}

void ConversationHandler::SetSpeakerAndListener() {
    const int line = LookupTemplate(m_iCurrentLine);
    ObjectTemplate* row = line >= 0 ? g_Templatedb(line) : nullptr;
    if (!row) return;
    Object* initiator = m_olInitiator.GetObject();
    Object* speaker = Instance(row->GetParams().Int(LineDef::Speaker, 0));
    Object* listener = Instance(row->GetParams().Int(LineDef::Listener, 0));
    if (!speaker) speaker = initiator;
    if (!listener) listener = initiator;
    m_olSpeaker.SetObject(speaker);
    m_olListener.SetObject(listener);
    if (speaker && speaker == listener)
        if (Output* out = Console()) out->Error("Listener and Speaker cannot be the same object");
}

namespace {

VECTOR3D HeadOf(Object* object, int channel) {
    SimpleFrame frame;
    if (const Actor* actor = object->GetActor())
        if (channel != -1 && actor->GetWorldFrameFromNode(channel, frame)) return frame.position;
    return object->GetWorldSpaceBSphere().center;
}

void AnimateNow(Object* object) {
    if (Actor* actor = object->GetActor())
        if (!actor->IsAnimated()) actor->AnimateCharacter(true);
}

}  // namespace

void ConversationHandler::PlayCurrentDialog() {
    const int line = LookupTemplate(m_iCurrentLine);
    if (line < 0) return;
    SetSpeakerAndListener();
    Object* speaker = m_olSpeaker.GetObject();
    Object* listener = m_olListener.GetObject();
    if (speaker && listener) {
        AnimateNow(speaker);
        AnimateNow(listener);
        const VECTOR3D speakerHead = HeadOf(speaker, GetJawChannel(speaker));
        const VECTOR3D listenerHead = HeadOf(listener, GetJawChannel(listener));
        ConversationMember* member = ConversationMember::Get(speaker);
        m_iSectionCount = member ? member->PlayDialog(line, m_iCurrentSection) : 0;
        SetCamera(line, listener, listenerHead, speaker, speakerHead);
    }
    if (s_bTrace) {
        const auto id = [](const Object* o) {
            return o ? static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(o->GetTemplateIndex())) & 0xFFFFu
                     : 0u;
        };
        char text[160];
        std::snprintf(text, sizeof text,
                      "conversation %u %s line %u section %d of %d speaker %u listener %u\n",
                      id(m_pEngineObject), kStateText[m_eState],
                      static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(line)) & 0xFFFFu,
                      m_iCurrentSection, m_iSectionCount, id(speaker), id(listener));
        OutputDebugString(text);
    }
    AlterGazes();
    Prefetch();
}

void ConversationHandler::Prefetch() {
    bool any = false;
    for (int s = m_eState; s < kNumStates && !any; ++s) any = NumberOfLinesInState(s) > 0;
    if (!any) return;
    int line, section;
    if (m_iCurrentSection + 1 < m_iSectionCount) {
        line = LookupTemplate(m_iCurrentLine);
        section = m_iCurrentSection + 1;
    } else {
        line = LookupTemplate(IsSequential(-1) ? m_iCurrentLine + 1 : m_iNextLine);
        section = 0;
    }
    if (line == -1) return;
    PrefetchLine(line, section, 8);
}

int ConversationHandler::PrefetchFirstLine(const ConversationHandler* handler, int handlerTemplate,
                                           int line) {
    if (ms_fConversing) return -1;
    int index = -1;
    int count = 0;
    int* list = nullptr;
    if (handler) {
        int state = handler->m_eState;
        while (state < kNumStates && handler->NumberOfLinesInState(state) == 0) ++state;
        if (state >= kNumStates) return -1;
        list = handler->Lines(state, &count);
        index = handler->IsSequential(state) ? 0 : handler->m_iNextLine;
    } else {
        if (handlerTemplate == -1) return -1;
        ObjectTemplate* row = g_Templatedb(handlerTemplate);
        if (!row) return -1;
        ParamClass& p = row->GetParams();
        int state = 0;
        for (; state < kNumStates; ++state) {
            list = p.List(kDialogParam[state], &count);
            if (list && count > 0) break;
        }
        if (state >= kNumStates) return -1;
        if (count > kMaxLines) count = kMaxLines;
        if (p.Int(kPlayModeParam[state], kDefault.playMode[state]) == kSequential)
            index = 0;
        else
            index = line != -1 ? line : DecisionRand() % count;
    }
    if (index < 0 || index >= count || !list || list[index] == -1) return -1;
    PrefetchLine(list[index], 0, 0);
    return index;
}

void ConversationHandler::Release(Object* from, Object* to) {
    GameMessage over(kMsgOver, nullptr);
    if (g_pMessage && to) g_pMessage->Message(from, to, &over, sizeof over, 7);
}

void ConversationHandler::Done() {
    if (s_bTrace) {
        char text[96];
        std::snprintf(
            text, sizeof text, "conversation %u done in %s\n",
            static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(m_pEngineObject->GetTemplateIndex())) &
                0xFFFFu,
            kStateText[m_eState]);
        OutputDebugString(text);
    }
    if (Object* hidden = m_olHiddenMember.GetObject()) hidden->Show(true);
    m_olHiddenMember.ReleaseObject();
    ExitConversationMode();
    const int message = ParamInt(GetMessageParam(-1), 0);
    Object* initiator = m_olInitiator.GetObject();
    if (message != 0 && initiator && g_pMessage) {
        GameMessage out(static_cast<unsigned int>(message), nullptr);
        g_pMessage->SendEx(initiator, &out, sizeof out, 1);
    }
    if (m_eState == eConvIntroduction) {
        SetState(eConvIncomplete);
    } else if (m_eState == eConvComplete || m_eState == eConvCompleteWithoutIntro) {
        SetState(eConvFinal);
    } else {
        return;
    }
    m_iCurrentLine = 0;
    m_iNextLine = GenNextRandom();
}

void ConversationHandler::ExitConversationMode() {
    if (m_bTakesControl) {
        RevertCamera();
        if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
    }
    m_pEngineObject->SetRunState(0);
    m_pEngineObject->SetDetectState(0);
    Object* initiator = m_olInitiator.GetObject();
    bool initiatorIsMember = false;
    const int n = NumMembers();
    for (int i = 0; i < n; ++i) {
        Object* member = Member(i);
        if (!member) continue;
        if (member == initiator) initiatorIsMember = true;
        if (!m_bTakesControl && IsPlayer(member)) continue;
        Release(initiator, member);
    }
    if (!initiatorIsMember && initiator) Release(initiator, initiator);
    if (m_bTakesControl)
        g_Sounddb.SetMasterAttenuation(eSoundCatMusic, m_rSavedMusicAttenuation, kMusicFadeTime);
    ms_fConversing = 0;
    m_bRunning = false;
}

int ConversationHandler::Save(DataResource* r) {
    // The first field tells whether this handler was the one running.
    r->Write(m_bRunning);
    saverecord::Write(r, m_frCameraGoal);
    saverecord::Write(r, m_frSavedCamera);
    r->Write(m_iSectionCount);
    r->Write(m_iCurrentSection);
    r->Write(m_iCurrentLine);
    r->Write(m_iCameraLine);
    r->Write(m_iNextLine);
    r->Write(m_iMembersReady);
    r->Write(m_rSideViewMultiplier);
    r->Write(m_rArrivalTimer);
    r->Write(m_rCameraSwingSpeed);
    r->Write(m_rSavedMusicAttenuation);
    r->Write(m_dwUsedLines);
    r->Write(m_bRandomLinePlayed != 0);
    r->Write(m_bTakesControl != 0);
    r->Write(m_bCameraTaken != 0);
    m_olTarget.Save(r);
    m_olInitiator.Save(r);
    m_olSpeaker.Save(r);
    m_olListener.Save(r);
    m_olPrevCameraTarget.Save(r);
    m_olHiddenMember.Save(r);
    r->Write(static_cast<int>(m_eState));
    r->Write(m_iCameraPosition);
    r->Write(m_Random.State());
    return 0;
}

int ConversationHandler::Load(DataResource* r) {
    bool running = false, played = false, control = false, camera = false;
    r->Read(&running);
    saverecord::Read(r, m_frCameraGoal);
    saverecord::Read(r, m_frSavedCamera);
    r->Read(&m_iSectionCount);
    r->Read(&m_iCurrentSection);
    r->Read(&m_iCurrentLine);
    r->Read(&m_iCameraLine);
    r->Read(&m_iNextLine);
    r->Read(&m_iMembersReady);
    r->Read(&m_rSideViewMultiplier);
    r->Read(&m_rArrivalTimer);
    r->Read(&m_rCameraSwingSpeed);
    r->Read(&m_rSavedMusicAttenuation);
    r->Read(&m_dwUsedLines);
    r->Read(&played);
    r->Read(&control);
    r->Read(&camera);
    // A handler loaded over one that ran lets its links go first.
    for (ObjectLink* link : {&m_olTarget, &m_olInitiator, &m_olSpeaker, &m_olListener, &m_olPrevCameraTarget,
                             &m_olHiddenMember}) {
        link->ReleaseObject();
        link->Load(r);
    }
    int state = 0;
    r->Read(&state);
    m_eState = state >= 0 && state < kNumStates ? static_cast<EConversationState>(state) : eConvIntroduction;
    int e = r->Read(&m_iCameraPosition);
    unsigned int stream = 0;
    if (e == 0) e = r->Read(&stream);
    m_Random.Seed(stream);
    m_bRandomLinePlayed = played;
    m_bTakesControl = control;
    m_bCameraTaken = camera;
    // Only a handler saved running makes the game's conversation run; an idle one never ends
    // another's.
    m_bRunning = running;
    if (running) ms_fConversing = 1;
    // The command lock is not part of the record: a running handler that takes control takes it
    // again.
    if (running && m_bTakesControl && g_pDeviceManager)
        g_pDeviceManager->LockCommand(&m_InputUser, -1, false);
    return e;
}
