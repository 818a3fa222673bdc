// One region of the world map: its entry in the UI template's list of regions (which gives its
// name, description and picture pieces) and the quests started in it, in the order they started.
#pragma once

#include "Engine/Math/VECTOR2D.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GUI/QuestInfo.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class DataResource;
class ObjectTemplate;

class MapRegion {
public:
    using Def = MapRegionDef;
    // Each saved quest takes its identifier and its flag.
    static constexpr unsigned int kQuestRecordBytes = 8;

    explicit MapRegion(int region) : m_iRegion(region) {}

    int GetRegion() const { return m_iRegion; }
    // The region's template, resolved; null when the list has no such entry or it names none.
    ObjectTemplate* GetTemplate() const;
    DataUnitID GetRegionNameID() const;
    DataUnitID GetRegionDescID() const;
    // Each written only when given, and only with a template.
    void GetTextureInfo(VECTOR2D* pos, VECTOR2D* size) const;
    void GetMapPositionInfo(VECTOR2D* offset, VECTOR2D* pos) const;
    VECTOR2D GetStarCenter() const;

    QuestInfo* GetQuestInfo(DataUnitID questId);
    void AddQuest(const QuestInfo& quest);
    int GetNumQuests() const { return m_iNumQuests; }
    const QuestInfo& GetQuest(int i) const { return m_pQuests[i]; }
    int GetQuestCapacity() const { return m_iCapacity; }

    int Save(DataResource* r) const;
    // -1 when the record is cut short or names more quests than its bytes can hold; the region is
    // left empty then.
    int Load(DataResource* r);

    ~MapRegion();
    MapRegion(const MapRegion&) = delete;
    MapRegion& operator=(const MapRegion&) = delete;

private:
    void Grow(int needed);
    void ClearQuests();
    float Param(int index) const;

    int m_iRegion;
    // Room for 12 at first, doubling whenever the count plus one would reach it.
    QuestInfo* m_pQuests = nullptr;
    int m_iCapacity = 0;
    int m_iNumQuests = 0;
};
