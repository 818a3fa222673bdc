#include "Game/Level/MessageRelay.h"

#include <cstdlib>

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int enabled = 1;
    int lifetime = 0;
    int numOut = 0;
    int method = MessageRelay::kSequential;
} kDefault;

}  // namespace

const MessageMap MessageRelay::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgIn, &MessageRelay::Triggered),
    MessageMap::Parameter(Def::MsgEnable, &MessageRelay::Enable),
    MessageMap::Parameter(Def::MsgDisable, &MessageRelay::Disable),
    MessageMap::Parameter(Def::MsgDestroy, &MessageRelay::Destroy),
    MessageMap::End(),
};

MessageRelay::MessageRelay(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

MessageRelay::~MessageRelay() { m_Targets.Clear(); }

int MessageRelay::Initialize(const ObjInitParams*) {
    m_iLifetime = ParamInt(Def::Lifetime, kDefault.lifetime);
    m_bEnabled = ParamInt(Def::Enabled, kDefault.enabled) > 0;
    if (ParamInt(Def::NumOut, kDefault.numOut) != 0) BuildTargets();
    return 0;
}

void MessageRelay::BuildTargets() {
    if (!m_Targets.IsEmpty()) return;
    LinkWalker links;
    links.SetObject(m_pEngineObject);
    while (Object* target = links.Next()) m_Targets.Add(ObjectLink(target));
}

int MessageRelay::Triggered(Param_Message* message) {
    if (!m_bEnabled) return 0;
    Object* about = message && message->message ? message->message->GetAboutObject() : nullptr;
    bool destroy = false;
    if (m_iLifetime != 0 && --m_iLifetime == 0) destroy = true;

    const int numOut = ParamInt(Def::NumOut, kDefault.numOut);
    if (numOut == 0) {
        g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgOut, about);
    } else {
        const int number = ParamInt(Def::MsgOut, 0);
        const int method = ParamInt(Def::Method, kDefault.method);
        for (int sent = 0; sent < numOut;) {
            BuildTargets();
            if (m_Targets.IsEmpty()) {
                destroy = true;
                break;
            }
            const int index = method == kSequential ? 0 : std::rand() % m_Targets.Count();
            Object* target = m_Targets[index].GetObject();
            if (!target || method != kRandom) m_Targets.Remove(index);
            if (!target) continue;
            g_pMessage->SendMessage(m_pEngineObject, target, number, about);
            ++sent;
        }
    }
    if (destroy) m_pEngineObject->Destroy();
    return 0;
}

int MessageRelay::Enable(Param_Message*) {
    m_bEnabled = true;
    return 0;
}

int MessageRelay::Disable(Param_Message*) {
    m_bEnabled = false;
    return 0;
}

int MessageRelay::Destroy(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}

int MessageRelay::Save(DataResource* r) {
    r->Write(m_bEnabled);
    r->Write(m_iLifetime);
    r->Write(m_Targets.Count());
    for (ObjectLink& link : m_Targets) link.Save(r);
    return 0;
}

int MessageRelay::Load(DataResource* r) {
    r->Read(&m_bEnabled);
    r->Read(&m_iLifetime);
    int count = 0;
    r->Read(&count);
    // Each link takes four bytes: a count beyond what is left is a damaged record.
    if (count < 0 || static_cast<unsigned int>(count) > r->BytesRemaining() / 4) return -1;
    // Initialize has built the list from the level's links; the saved one replaces it.
    m_Targets.Clear();
    for (int i = 0; i < count; ++i) m_Targets[m_Targets.Add(ObjectLink())].Load(r);
    return 0;
}

int MessageRelay::RestoreMethod() const {
    const bool asMade = m_bEnabled == (ParamInt(Def::Enabled, kDefault.enabled) > 0) &&
                        m_iLifetime == ParamInt(Def::Lifetime, kDefault.lifetime) &&
                        m_Targets.Count() == m_pEngineObject->GetLinks().GetCount();
    return asMade ? kRestoreAsLevel : kRestoreFull;
}
