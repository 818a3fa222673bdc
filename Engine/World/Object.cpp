#include "Engine/World/Object.h"

#include "Engine/Core/GameMessage.h"
#include "Engine/World/Parameters.h"

Object::~Object() { delete m_pChildren; }

void Object::AddChild(Object* child) {
    if (!m_pChildren) m_pChildren = new LinkManager;
    m_pChildren->AddLink(child);
}

QFLMessageHandler Object::MapMessageToMethod(Param_Message* message) {
    const QFLMessageHandler byDefault = &QFLObject::ReceiveMessage;
    // A message shorter than its number field matches no entry.
    const bool hasNumber = message->uiSize >= 4;
    unsigned int number = hasNumber ? message->pMessage->GetMsgValue() : 0;
    while (m_pMessageMapCursor) {
        const MessageMapEntry* entry = m_pMessageMapCursor;
        if (entry->iKind == MessageMapEntry::kEnd) return byDefault;
        if (entry->iKind == MessageMapEntry::kChain) {
            m_pMessageMapCursor = entry->pChain;
            continue;
        }
        m_pMessageMapCursor = entry + 1;
        unsigned int accepted = static_cast<unsigned int>(entry->iMessage);
        if (entry->iKind == MessageMapEntry::kParameter) {
            const void* value =
                m_pInstanceParams ? m_pInstanceParams->GetPointer(entry->iMessage, -1) : nullptr;
            if (!value) continue;
            accepted = *static_cast<const unsigned int*>(value);
        }
        if (hasNumber && accepted == number) return entry->pfnHandler;
    }
    return byDefault;
}
