#include "Game/Level/Timer.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Level/LevelPrint.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int startInstantly = 0;
    float time = 5.0f;
    int repeat = 0;
    int destroy = 1;
} kDefault;

}  // namespace

const MessageMap Timer::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgStart, &Timer::Start),
    MessageMap::Parameter(Def::MsgReset, &Timer::Reset),
    MessageMap::Parameter(Def::MsgEnable, &Timer::Enable),
    MessageMap::Parameter(Def::MsgDisable, &Timer::Disable),
    MessageMap::Parameter(Def::MsgDestroy, &Timer::Destroy),
    MessageMap::End(),
};

Timer::Timer(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int Timer::Initialize(const ObjInitParams*) {
    m_bEnabled = true;
    if (!ParamInt(Def::StartInstantly, kDefault.startInstantly))
        m_pEngineObject->SetRunState(Object::kRunNever);
    m_fRemaining = ParamFloat(Def::Time, kDefault.time);
    return 0;
}

int Timer::Run() {
    m_fRemaining -= g_GameState.GetTimeStep();
    if (m_fRemaining >= 0.0f) return 0;
    PrintLevelObject(m_pEngineObject, "Reached Zero");
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgSend, m_About.GetObject());
    // The overshoot of the last frame is dropped: each period starts whole.
    m_fRemaining = ParamFloat(Def::Time, kDefault.time);
    if (ParamInt(Def::Destroy, kDefault.destroy)) {
        m_pEngineObject->Destroy();
        return 0;
    }
    if (!ParamInt(Def::Repeat, kDefault.repeat)) m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

int Timer::Start(Param_Message* message) {
    if (!m_bEnabled) return 0;
    PrintLevelObject(m_pEngineObject, "STARTED!");
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_About.SetObject(message && message->message ? message->message->GetAboutObject() : nullptr);
    return 0;
}

int Timer::Reset(Param_Message*) {
    PrintLevelObject(m_pEngineObject, "RESET!");
    m_pEngineObject->SetRunState(Object::kRunNever);
    m_fRemaining = ParamFloat(Def::Time, kDefault.time);
    return 0;
}

int Timer::Enable(Param_Message*) {
    if (m_bEnabled) return 0;
    PrintLevelObject(m_pEngineObject, "ENABLED!");
    m_bEnabled = true;
    return 0;
}

int Timer::Disable(Param_Message*) {
    if (!m_bEnabled) return 0;
    PrintLevelObject(m_pEngineObject, "DISABLE!");
    m_bEnabled = false;
    m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

int Timer::Destroy(Param_Message*) {
    PrintLevelObject(m_pEngineObject, "DESTROYED!");
    m_pEngineObject->Destroy();
    return 0;
}

int Timer::Save(DataResource* r) {
    r->Write(m_fRemaining);
    r->Write(m_bEnabled);
    return 0;
}

int Timer::Load(DataResource* r) {
    r->Read(&m_fRemaining);
    r->Read(&m_bEnabled);
    return 0;
}

int Timer::RestoreMethod() const {
    if (ParamInt(Def::StartInstantly, kDefault.startInstantly)) return kRestoreFull;
    const bool asMade = m_bEnabled && m_pEngineObject->RunState() == Object::kRunNever &&
                        m_fRemaining == ParamFloat(Def::Time, kDefault.time);
    return asMade ? kRestoreAsLevel : kRestoreFull;
}
