#include "Game/Player/PlayerSpawnPoint.h"

#include <algorithm>
#include <cstring>

#include "Engine/Core/FileManager.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int initiallyActive = 1;
    int levelName = 0;
} kDefault;

// The list starts with room for this many and doubles when full.
constexpr size_t kFirstCapacity = 36;
constexpr size_t kNameCompared = 256;

Output& Console() { return *g_pDebug->GetOutput(); }

// A level file name as it is compared: separators as '/', ASCII folded to lower case, at most
// 256 characters.
void Normalized(const char* name, char* out) {
    std::strncpy(out, name, kNameCompared);
    out[kNameCompared] = 0;
    if (g_pFileManager)
        g_pFileManager->ReplaceSlashes(out);
    else
        for (char* c = out; *c; ++c)
            if (*c == '\\') *c = '/';
    for (char* c = out; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

}  // namespace

std::vector<ObjectLink> PlayerSpawnPoint::m_sdaActiveSpawnPoints;
bool PlayerSpawnPoint::m_sfWasLoaded = false;

const MessageMap PlayerSpawnPoint::s_msgmap[] = {
    MessageMap::Parameter(Def::ActivateMsg, &PlayerSpawnPoint::Activate),
    MessageMap::End(),
};

PlayerSpawnPoint::PlayerSpawnPoint(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int PlayerSpawnPoint::Initialize(const ObjInitParams*) {
    if (!m_sfWasLoaded && ParamInt(Def::InitiallyActive, kDefault.initiallyActive) != 0) AddToActiveList();
    return 0;
}

int PlayerSpawnPoint::Activate(Param_Message*) {
    AddToActiveList();
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    Console().Print(" at X=%d, Z=%d activated!", static_cast<int>(at.x / 2048.0f),
                    static_cast<int>(at.z / 2048.0f));
    return 0;
}

char* PlayerSpawnPoint::GetLevelName() const {
    const auto id = static_cast<DataUnitID>(ParamInt(Def::LevelName, kDefault.levelName));
    if (id == 0 || !g_pStringdb) return nullptr;
    unsigned short size = 0;
    g_pStringdb->GetStringSize(id, size, false);
    if (size <= 1) return nullptr;
    char* name = new char[size + 4]();
    g_pStringdb->GetStringFromId(id, name, false, size);
    if (name[0] == 0) {
        delete[] name;
        return nullptr;
    }
    return name;
}

void PlayerSpawnPoint::Append(ObjectLink link) {
    if (m_sdaActiveSpawnPoints.size() == m_sdaActiveSpawnPoints.capacity())
        m_sdaActiveSpawnPoints.reserve(
            m_sdaActiveSpawnPoints.empty() ? kFirstCapacity : 2 * m_sdaActiveSpawnPoints.capacity());
    m_sdaActiveSpawnPoints.push_back(std::move(link));
}

void PlayerSpawnPoint::AddToActiveList() {
    char* name = GetLevelName();
    const int entry = GetActiveListEntry(name);
    delete[] name;
    if (entry >= 0)
        m_sdaActiveSpawnPoints[static_cast<size_t>(entry)].SetObject(m_pEngineObject);
    else
        Append(ObjectLink(m_pEngineObject));
}

int PlayerSpawnPoint::GetActiveListEntry(const char* levelName) {
    char wanted[kNameCompared + 1] = {};
    if (levelName) Normalized(levelName, wanted);
    int match = -1;
    int fallback = -1;
    for (size_t i = 0; i < m_sdaActiveSpawnPoints.size(); ++i) {
        Object* object = m_sdaActiveSpawnPoints[i].GetObject();
        if (!object) continue;
        auto* point = dynamic_cast<PlayerSpawnPoint*>(object->GetQFLObjectUnchecked());
        if (!point) continue;
        char* name = point->GetLevelName();
        if (!name) {
            fallback = static_cast<int>(i);
            if (!levelName) match = static_cast<int>(i);
        } else if (levelName) {
            char stored[kNameCompared + 1];
            Normalized(name, stored);
            if (std::strcmp(stored, wanted) == 0) match = static_cast<int>(i);
        }
        delete[] name;
    }
    return match >= 0 ? match : fallback;
}

Object* PlayerSpawnPoint::GetActiveSpawnPoint(const char* levelName) {
    const int entry = GetActiveListEntry(levelName);
    if (entry < 0) {
        Console().Error("No active PlayerSpawnPoint found!");
        return nullptr;
    }
    return m_sdaActiveSpawnPoints[static_cast<size_t>(entry)].GetObject();
}

int PlayerSpawnPoint::SaveActiveSpawnPointList(DataResource* res) {
    int result = res->Write(static_cast<int>(m_sdaActiveSpawnPoints.size()));
    for (ObjectLink& link : m_sdaActiveSpawnPoints)
        if (result == 0) result = link.Save(res);
    return result;
}

int PlayerSpawnPoint::ReadActiveSpawnPointList(DataResource* res, std::vector<ObjectLink>* list) {
    list->clear();
    int count = 0;
    // Each entry is one 32-bit save index: a count the record cannot hold is refused.
    if (res->Read(&count) != 0 || !res->CanHold(count, 4)) return -1;
    list->reserve(count > 0 ? std::max(static_cast<size_t>(count), kFirstCapacity) : 0);
    for (int i = 0; i < count; ++i) {
        ObjectLink link;
        if (link.Load(res) != 0) {
            list->clear();
            return -1;
        }
        list->push_back(std::move(link));
    }
    return 0;
}

void PlayerSpawnPoint::SetActiveSpawnPointList(std::vector<ObjectLink>&& list) {
    InitializeActiveSpawnPoints();
    if (list.empty()) return;
    m_sdaActiveSpawnPoints = std::move(list);
    m_sfWasLoaded = true;
}

int PlayerSpawnPoint::LoadActiveSpawnPointList(DataResource* res) {
    std::vector<ObjectLink> list;
    if (ReadActiveSpawnPointList(res, &list) != 0) return -1;
    SetActiveSpawnPointList(std::move(list));
    return 0;
}

void PlayerSpawnPoint::InitializeActiveSpawnPoints() {
    m_sfWasLoaded = false;
    m_sdaActiveSpawnPoints.clear();
}

void PlayerSpawnPoint::FreeActiveSpawnPoints() {
    InitializeActiveSpawnPoints();
    std::vector<ObjectLink>().swap(m_sdaActiveSpawnPoints);
}
