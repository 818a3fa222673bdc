#include "Game/GUI/MapRegionArray.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/Interface.h"

void MapRegionArray::Initialize() {
    Clear();
    ObjectTemplate* ui = Interface::GetUITemplate();
    int n = 0;
    if (ui) ui->GetParams().List(UserInterfacePropertiesDef::RegionList, &n);
    if (n <= 0) return;
    m_ppRegions = new MapRegion*[static_cast<size_t>(n)];
    for (int i = 0; i < n; ++i) m_ppRegions[i] = new MapRegion(i);
    m_iCount = n;
}

void MapRegionArray::Clear() {
    for (int i = 0; i < m_iCount; ++i) delete m_ppRegions[i];
    delete[] m_ppRegions;
    m_ppRegions = nullptr;
    m_iCount = 0;
}

bool MapRegionArray::AddQuest(int region, const QuestInfo& quest) {
    MapRegion* r = GetMapRegion(region);
    if (!r) return false;
    r->AddQuest(quest);
    return true;
}

QuestInfo* MapRegionArray::GetQuestInfo(DataUnitID questId) const {
    for (int i = 0; i < m_iCount; ++i)
        if (QuestInfo* q = m_ppRegions[i]->GetQuestInfo(questId)) return q;
    return nullptr;
}

int MapRegionArray::RegionsReached(int levelRegion) const {
    if (levelRegion < 0) return 0;
    return levelRegion < m_iCount ? levelRegion : m_iCount;
}

int MapRegionArray::LevelRegionNumber() {
    const ParamClass* level = g_GameState.GetLevelParams();
    return level ? level->Int(LevelPropertiesDef::MapRegion, 1) : 1;
}

int MapRegionArray::Save(DataResource* r) const {
    for (int i = 0; i < m_iCount; ++i) m_ppRegions[i]->Save(r);
    return 0;
}

int MapRegionArray::Load(DataResource* r) {
    Initialize();
    for (int i = 0; i < m_iCount; ++i)
        if (m_ppRegions[i]->Load(r) != 0) return -1;
    return 0;
}
