// The regions of the world map, one per entry of the UI template's list, with the quests started
// in each. The game's one array is carried across level transitions and saved with the game; it
// is built from the list on first use.
#pragma once

#include "Game/GUI/MapRegion.h"

class MapRegionArray {
public:
    MapRegionArray() = default;
    ~MapRegionArray() { Clear(); }
    MapRegionArray(const MapRegionArray&) = delete;
    MapRegionArray& operator=(const MapRegionArray&) = delete;
    // A load reads into a fresh array and takes its regions over once the whole record was read.
    MapRegionArray(MapRegionArray&& other) noexcept { Swap(other); }
    MapRegionArray& operator=(MapRegionArray&& other) noexcept {
        if (this != &other) {
            Clear();
            Swap(other);
        }
        return *this;
    }

    // One region per entry of the UI template's list, dropping the old ones.
    void Initialize();
    void Clear();
    // Initialize when empty, as every user does before a look-up.
    void EnsureInitialized() {
        if (m_iCount == 0) Initialize();
    }
    int GetCount() const { return m_iCount; }
    MapRegion* GetMapRegion(int i) const { return i >= 0 && i < m_iCount ? m_ppRegions[i] : nullptr; }
    // Appends to region `region`; false, adding nothing, for an index outside the array.
    bool AddQuest(int region, const QuestInfo& quest);
    QuestInfo* GetQuestInfo(DataUnitID questId) const;
    // The number of regions a level whose "Map Region" is `levelRegion` reaches: clamped to the
    // regions that exist.
    int RegionsReached(int levelRegion) const;
    // The current level's "Map Region", counted from 1 (1 without level properties).
    static int LevelRegionNumber();

    int Save(DataResource* r) const;
    // Rebuilds the array from the list, then reads every region's record; -1 when one fails.
    int Load(DataResource* r);

private:
    void Swap(MapRegionArray& other) noexcept {
        MapRegion** regions = m_ppRegions;
        const int count = m_iCount;
        m_ppRegions = other.m_ppRegions;
        m_iCount = other.m_iCount;
        other.m_ppRegions = regions;
        other.m_iCount = count;
    }

    MapRegion** m_ppRegions = nullptr;
    int m_iCount = 0;
};
