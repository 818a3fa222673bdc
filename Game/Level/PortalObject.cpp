#include "Game/Level/PortalObject.h"

#include <cstring>

#include "ConsoleSdk/MemoryMap.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int startState = 0;  // "Enabled"
} kDefault;

void SetMark(Portal* portal, bool disabled) {
    if (!portal) return;
    if (disabled)
        portal->m_usFlags = static_cast<uint16_t>(portal->m_usFlags | PortalObject::kPortalDisabled);
    else
        portal->m_usFlags = static_cast<uint16_t>(portal->m_usFlags & ~PortalObject::kPortalDisabled);
}

}  // namespace

const MessageMap PortalObject::s_msgmap[] = {
    MessageMap::Parameter(Def::EnabledMessage, &PortalObject::HandleMessageEnable),
    MessageMap::Parameter(Def::DisableMessage, &PortalObject::HandleMessageDisable),
    MessageMap::Fixed(kMsgPortalCreated, &PortalObject::HandleMessagePortalCreated),
    MessageMap::End(),
};

PortalObject::PortalObject(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int PortalObject::Initialize(const ObjInitParams*) {
    m_dwFlags = ParamInt(Def::StartState, kDefault.startState) == 0 ? static_cast<uint32_t>(kEnabled) : 0u;
    return 0;
}

void PortalObject::Mark(bool disabled) {
    SetMark(m_apPortals[0], disabled);
    SetMark(m_apPortals[1], disabled);
}

int PortalObject::HandleMessageEnable(Param_Message*) {
    Mark(false);
    m_dwFlags |= kEnabled;
    return 0;
}

int PortalObject::HandleMessageDisable(Param_Message*) {
    Mark(true);
    m_dwFlags &= ~kEnabled;
    return 0;
}

int PortalObject::HandleMessagePortalCreated(Param_Message* message) {
    // The portal's console address follows the message's header.
    if (!message || !message->message || message->size < sizeof(GameMessage) + sizeof(uint32_t)) return 0;
    uint32_t address = 0;
    std::memcpy(&address, reinterpret_cast<const unsigned char*>(message->message) + sizeof(GameMessage),
                sizeof address);
    auto* portal = static_cast<Portal*>(sdk::ConsoleRangeToPointer(address, sizeof(Portal)));
    if (!portal) return 0;
    if (!m_apPortals[0])
        m_apPortals[0] = portal;
    else
        m_apPortals[1] = portal;
    if (!IsEnabled()) SetMark(portal, true);
    return 0;
}

int PortalObject::SaveMinimal(DataResource* r) {
    r->Write(static_cast<unsigned int>(m_dwFlags));
    return 0;
}

int PortalObject::LoadMinimal(DataResource* r) {
    unsigned int flags = 0;
    r->Read(&flags);
    m_dwFlags = flags;
    return 0;
}
