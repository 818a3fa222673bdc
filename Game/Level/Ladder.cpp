#include "Game/Level/Ladder.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"

namespace {

constexpr struct { float dismountHeight = 400000.0f; } kDefault;

}  // namespace

const MessageMap Ladder::s_msgmap[] = {
    MessageMap::Fixed(0x2062, &Ladder::ReceiveBurnMsg),
    MessageMap::End(),
};

Ladder::Ladder(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int Ladder::Initialize(const ObjInitParams* params) {
    if (m_pEngineObject->GetModelID() == 0) {
        m_pEngineObject->Error("needs a model!");
        return -18;
    }
    if (m_pEngineObject->GetFlags() & Object::kScaled) {
        m_pEngineObject->Error("cannot be scaled!");
        return -18;
    }
    if (ParamFloat(Def::DismountHeight, kDefault.dismountHeight) < m_pEngineObject->GetPosition().y + 500.0f)
        m_pEngineObject->Error("Dismount height is lower than ladder origin!");
    AddObjectToWorld(params);
    return 0;
}

void Ladder::SendMountMessage() const {
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::MountMessage, nullptr);
}

void Ladder::SendDismountMessage() const {
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::DismountMessage, nullptr);
}

int Ladder::ReceiveBurnMsg(Param_Message* message) {
    Object* from = message ? message->from : nullptr;
    if (!from) return 0;
    GameMessage answer(0x2061, nullptr);
    g_pMessage->Message(m_pEngineObject, from, &answer, sizeof answer, 7);
    return 0;
}
