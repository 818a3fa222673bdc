#include "Game/GUI/MapRegion.h"

#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/Interface.h"
#include "Shared/DataResource.h"

namespace {

constexpr int kFirstCapacity = 12;

}  // namespace

MapRegion::~MapRegion() { ClearQuests(); }

ObjectTemplate* MapRegion::GetTemplate() const {
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!ui || m_iRegion < 0) return nullptr;
    int count = 0;
    const int* list = ui->GetParams().List(UserInterfacePropertiesDef::RegionList, &count);
    if (!list || m_iRegion >= count) return nullptr;
    const int index = list[m_iRegion];
    if (index < 0 || index >= g_Templatedb.Size()) return nullptr;
    return g_Templatedb.GetTemplate(index);
}

float MapRegion::Param(int index) const {
    ObjectTemplate* row = GetTemplate();
    return row ? row->GetParams().Float(index, 0.0f) : 0.0f;
}

DataUnitID MapRegion::GetRegionNameID() const {
    ObjectTemplate* row = GetTemplate();
    const int id = row ? row->GetParams().Int(Def::Name, 0) : 0;
    return id == -1 ? DataUnitID(0) : static_cast<DataUnitID>(id);
}

DataUnitID MapRegion::GetRegionDescID() const {
    ObjectTemplate* row = GetTemplate();
    const int id = row ? row->GetParams().Int(Def::Desc, 0) : 0;
    return id == -1 ? DataUnitID(0) : static_cast<DataUnitID>(id);
}

void MapRegion::GetTextureInfo(VECTOR2D* pos, VECTOR2D* size) const {
    if (!GetTemplate()) return;
    if (pos) *pos = {Param(Def::TexPosX), Param(Def::TexPosY)};
    if (size) *size = {Param(Def::TexSizeX), Param(Def::TexSizeY)};
}

void MapRegion::GetMapPositionInfo(VECTOR2D* offset, VECTOR2D* pos) const {
    if (!GetTemplate()) return;
    if (offset) *offset = {Param(Def::TexOffsetX), Param(Def::TexOffsetY)};
    if (pos) *pos = {Param(Def::MapPosX), Param(Def::MapPosY)};
}

VECTOR2D MapRegion::GetStarCenter() const { return {-Param(Def::TexOffsetX), -Param(Def::TexOffsetY)}; }

QuestInfo* MapRegion::GetQuestInfo(DataUnitID questId) {
    for (int i = 0; i < m_iNumQuests; ++i)
        if (m_pQuests[i].questId == questId) return &m_pQuests[i];
    return nullptr;
}

void MapRegion::Grow(int needed) {
    if (needed < m_iCapacity) return;
    int capacity = m_iCapacity ? m_iCapacity : kFirstCapacity;
    while (needed >= capacity) capacity *= 2;
    auto* grown = new QuestInfo[static_cast<size_t>(capacity)];
    for (int i = 0; i < m_iNumQuests; ++i) grown[i] = m_pQuests[i];
    delete[] m_pQuests;
    m_pQuests = grown;
    m_iCapacity = capacity;
}

void MapRegion::AddQuest(const QuestInfo& quest) {
    Grow(m_iNumQuests + 1);
    m_pQuests[m_iNumQuests++] = quest;
}

void MapRegion::ClearQuests() {
    delete[] m_pQuests;
    m_pQuests = nullptr;
    m_iCapacity = m_iNumQuests = 0;
}

int MapRegion::Save(DataResource* r) const {
    r->Write(m_iNumQuests);
    for (int i = 0; i < m_iNumQuests; ++i) {
        r->Write(m_pQuests[i].questId);
        r->Write(m_pQuests[i].completed != 0);
    }
    return 0;
}

int MapRegion::Load(DataResource* r) {
    ClearQuests();
    int count = 0;
    if (r->Read(&count) != 0 || !r->CanHold(count, kQuestRecordBytes)) return -1;
    if (count > 0) Grow(count);
    for (int i = 0; i < count; ++i) {
        QuestInfo quest;
        bool completed = false;
        if (r->Read(&quest.questId) != 0 || r->Read(&completed) != 0) {
            ClearQuests();
            return -1;
        }
        quest.completed = completed ? 1 : 0;
        m_pQuests[m_iNumQuests++] = quest;
    }
    return 0;
}
