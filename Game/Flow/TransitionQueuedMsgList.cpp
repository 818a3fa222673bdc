#include "Game/Flow/TransitionQueuedMsgList.h"

#include <algorithm>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Flow/TransitionMsgHandler.h"
#include "Shared/DataResource.h"

TransitionQueuedMsgList gQueuedTransitionMsgs;

namespace {

// The records start with room for this many and double when full.
constexpr size_t kFirstCapacity = 9;
// Where a message block holds the link of the object it is about.
constexpr size_t kAboutOffset = 8;
// A record's least bytes: its size, an empty block and its handler's identifier.
constexpr unsigned int kLeastRecordBytes = 4 + 4;

Output& Console() { return *g_pDebug->GetOutput(); }

}  // namespace

void LevelTransitionQueuedMsg::SetFromParamMessage(const Param_Message* message) {
    m_uSize = message ? message->size : 0;
    m_Data.assign(std::max<size_t>(m_uSize, sizeof(GameMessage)), 0);
    if (m_uSize > 0 && message->message) std::memcpy(m_Data.data(), message->message, m_uSize);
    if (m_Data.size() >= kAboutOffset + sizeof(ObjectLink))
        std::memset(m_Data.data() + kAboutOffset, 0, sizeof(ObjectLink));
}

void TransitionQueuedMsgList::Grow() {
    if (m_Records.size() < m_Records.capacity()) return;
    m_Records.reserve(m_Records.empty() ? kFirstCapacity : m_Records.capacity() * 2);
}

int TransitionQueuedMsgList::Find(uint32_t handlerId) const {
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].m_uHandlerId == handlerId) return static_cast<int>(i);
    return -1;
}

void TransitionQueuedMsgList::Queue(uint32_t handlerId, const Param_Message* message) {
    const int old = Find(handlerId);
    if (old >= 0) {
        // Only the newest survives: the last record takes the old one's place.
        m_Records[static_cast<size_t>(old)] = std::move(m_Records.back());
        m_Records.pop_back();
    }
    Grow();
    m_Records.emplace_back();
    m_Records.back().SetFromParamMessage(message);
    m_Records.back().m_uHandlerId = handlerId;
}

void TransitionQueuedMsgList::SendQueuedMessages() {
    if (m_Records.empty() || !g_pObjectManager) return;
    int cursor = 0;
    while (Object* object = g_pObjectManager->GetNextObjectInLevel(cursor)) {
        const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
        if (!row || row->GetClassId() != TransitionMsgHandler::kClassId) continue;
        auto* handler = dynamic_cast<TransitionMsgHandler*>(object->GetQFLObjectUnchecked());
        if (!handler) {
            Console().Error("QFLObject not initialized!  GetQFLObject() returning NULL");
            continue;
        }
        // A handler with nobody to tell keeps its message for a later entry.
        if (object->GetLinkManager().GetCount() <= 0) continue;
        const int at = Find(static_cast<uint32_t>(handler->GetID()));
        if (at < 0) continue;
        PrintHandler(object, "Sending message");
        // The record leaves the queue before delivery: a receiver may queue again.
        LevelTransitionQueuedMsg record = std::move(m_Records[static_cast<size_t>(at)]);
        m_Records.erase(m_Records.begin() + at);
        g_pMessage->SendEx(object, reinterpret_cast<GameMessage*>(record.Data()), record.m_uSize, 1);
        if (m_Records.empty()) return;
    }
}

int TransitionQueuedMsgList::Save(DataResource* res) const {
    res->Write(static_cast<int>(m_Records.size()));
    for (const LevelTransitionQueuedMsg& record : m_Records) {
        res->Write(record.m_uSize);
        res->WriteData(record.m_Data.data(), record.m_uSize);
        res->Write(record.m_uHandlerId);
    }
    return 0;
}

int TransitionQueuedMsgList::Load(DataResource* res) {
    int count = 0;
    if (res->Read(&count) != 0 || !res->CanHold(count, kLeastRecordBytes)) return -1;
    std::vector<LevelTransitionQueuedMsg> read;
    for (int i = 0; i < count; ++i) {
        LevelTransitionQueuedMsg record;
        if (res->Read(&record.m_uSize) != 0 || record.m_uSize > kMaxMessageBytes ||
            !res->CanHold(1, record.m_uSize + 4))
            return -1;
        if (m_bTransitionLoad) {
            if (record.m_uSize > 0 && res->SkipData(record.m_uSize) != 0) return -1;
        } else {
            record.m_Data.assign(std::max<size_t>(record.m_uSize, sizeof(GameMessage)), 0);
            unsigned int size = record.m_uSize;
            if (size > 0 && (res->ReadData(record.m_Data.data(), &size) != 0 || size != record.m_uSize))
                return -1;
        }
        if (res->Read(&record.m_uHandlerId) != 0) return -1;
        if (!m_bTransitionLoad) read.push_back(std::move(record));
    }
    // The destination of a transition keeps the queue in memory: it is newer than the save's.
    if (m_bTransitionLoad) return 0;
    Clear();
    if (!read.empty()) m_Records.reserve(std::max(kFirstCapacity, read.size()));
    for (LevelTransitionQueuedMsg& record : read) m_Records.push_back(std::move(record));
    return 0;
}

void TransitionQueuedMsgList::Clear() { m_Records.clear(); }
