#include "Game/Player/TransitionPersistentGameData.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

TransitionPersistentGameData g_TransitionPersistentData;

namespace {

// Template identifier, five floats, an inventory count and a spell identifier.
constexpr unsigned int kLeastRecordBytes = 4 + 5 * 4 + 4 + 4;

}  // namespace

PlayerPersistentData* TransitionPersistentGameData::FindRecord(int templateIndex) {
    for (PlayerPersistentData& record : m_Players)
        if (record.GetTemplate() == templateIndex) return &record;
    return nullptr;
}

void TransitionPersistentGameData::CapturePlayerData() {
    Object* o = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    if (!o) return;
    PlayerPersistentData* record = FindRecord(o->GetTemplateIndex());
    if (!record) {
        if (m_Players.empty()) m_Players.reserve(5);
        m_Players.emplace_back();
        record = &m_Players.back();
    }
    record->CaptureFromPlayer();
}

int TransitionPersistentGameData::RestorePlayerData() {
    Object* o = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    if (!o) return 0;
    const PlayerPersistentData* record = FindRecord(o->GetTemplateIndex());
    if (!record) return 0;
    record->RestoreToPlayer();
    return 1;
}

int TransitionPersistentGameData::Save(DataResource* r) {
    r->Write(static_cast<int>(m_Players.size()));
    for (const PlayerPersistentData& record : m_Players) record.Save(r);
    return GetMapRegions().Save(r);
}

int TransitionPersistentGameData::Load(DataResource* r) {
    Clear();
    int count = 0;
    if (r->Read(&count) != 0 || !r->CanHold(count, kLeastRecordBytes)) return -1;
    for (int i = 0; i < count; ++i) {
        PlayerPersistentData record;
        if (record.Load(r) != 0) {
            Clear();
            return -1;
        }
        m_Players.push_back(record);
    }
    if (m_MapRegions.Load(r) != 0) {
        Clear();
        return -1;
    }
    return 0;
}
