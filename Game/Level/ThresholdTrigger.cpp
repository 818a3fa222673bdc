#include "Game/Level/ThresholdTrigger.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    float threshold = 50.0f;
    int method = ThresholdTrigger::kBelow;
    int destroyWhenSent = 1;
} kDefault;

int SideOf(float value, float threshold) { return value > threshold ? 1 : (value < threshold ? -1 : 0); }

}  // namespace

ThresholdTrigger::~ThresholdTrigger() { m_Host.ReleaseObject(); }

int ThresholdTrigger::Initialize(const ObjInitParams*) {
    Object* self = m_pEngineObject;
    if (self->GetLinks().GetCount() == 0) {
        self->Error("has no links!  It will be destroyed.");
        return -6;
    }
    LinkWalker mine;
    mine.SetObject(self);
    while (Object* linked = mine.Next()) {
        LinkWalker theirs;
        theirs.SetObject(linked);
        while (Object* back = theirs.Next()) {
            if (back != self) continue;
            m_Host.SetObject(linked);  // the last double-linked object wins
            break;
        }
    }
    Object* host = m_Host.GetObject();
    if (!host) {
        self->Error("does not have a double-linked host object.  It will be destroyed.");
        return -6;
    }
    // A notice may come before the first run: start from the host's value, not from 0.
    if (IsHost(host)) {
        m_fPrevious = ValueOf(host);
        m_bHaveValue = true;
    }
    return 0;
}

int ThresholdTrigger::Run() {
    Object* host = m_Host.GetObject();
    if (!host) {
        m_pEngineObject->Error("Host object destroyed itself at initialization!");
        m_pEngineObject->Destroy();
        return 0;
    }
    if (!IsHost(host)) {
        m_pEngineObject->Error("%s", WrongHostText());
        m_pEngineObject->Destroy();
        return 0;
    }
    m_fPrevious = ValueOf(host);
    m_bHaveValue = true;
    m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

int ThresholdTrigger::ReceiveMessage(Param_Message* message) {
    if (!message || !message->message || (message->message->GetMsgValue() & 0xFFFFu) != Notice()) return 0;
    Object* host = m_Host.GetObject();
    if (!host || !IsHost(host)) return 0;
    const float v = ValueOf(host);
    if (!m_bHaveValue) {
        m_fPrevious = v;
        m_bHaveValue = true;
        return 0;
    }
    const float threshold = ParamFloat(Def::HealthThreshold, kDefault.threshold);
    const float change = v - m_fPrevious;
    const bool below = ParamInt(Def::ThresholdMethod, kDefault.method) == kBelow;
    if (SideOf(v, threshold) != SideOf(m_fPrevious, threshold) && (below ? change < 0.0f : change > 0.0f)) {
        g_pMessage->SendParameterMessage(m_pEngineObject, Def::Message, nullptr);
        if (ParamInt(Def::DestroyWhenSent, kDefault.destroyWhenSent)) m_pEngineObject->Destroy();
    }
    m_fPrevious = v;
    return 0;
}

int ThresholdTrigger::Save(DataResource* r) {
    r->Write(m_fPrevious);
    m_Host.Save(r);
    return 0;
}

int ThresholdTrigger::Load(DataResource* r) {
    r->Read(&m_fPrevious);
    m_Host.Load(r);
    m_bHaveValue = true;
    return 0;
}
