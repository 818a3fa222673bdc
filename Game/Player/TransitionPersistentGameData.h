// TransitionPersistentGameData: what belongs to the game rather than to a level: the heroes'
// carried-over records, one per hero template met, which let two heroes take turns with their own
// values, and the map regions with the quests started in each.
#pragma once

#include <vector>

#include "Game/GUI/MapRegionArray.h"
#include "Game/Player/PlayerPersistentData.h"

class DataResource;

class TransitionPersistentGameData {
public:
    // The player object's values into the record of its template, added when there is none.
    void CapturePlayerData();
    // 1 when the player object's template has a record and the values came back from it, else 0.
    int RestorePlayerData();
    int CapturePersistentData() {
        CapturePlayerData();
        return 0;
    }
    int RestorePersistentData() { return RestorePlayerData(); }
    void Clear() {
        m_Players.clear();
        m_MapRegions.Clear();
    }
    int Save(DataResource* r);
    // The heroes' records, then the map regions (built from the UI template's list first when
    // empty).
    // Replaces the records; -1 when the stream is cut short or its count cannot fit, leaving none.
    int Load(DataResource* r);
    int GetNumPlayers() const { return static_cast<int>(m_Players.size()); }
    const PlayerPersistentData& GetPlayer(int i) const { return m_Players[static_cast<size_t>(i)]; }
    // The game's map regions, built from the UI template's list when empty.
    MapRegionArray& GetMapRegions() {
        m_MapRegions.EnsureInitialized();
        return m_MapRegions;
    }

private:
    PlayerPersistentData* FindRecord(int templateIndex);

    std::vector<PlayerPersistentData> m_Players;
    MapRegionArray m_MapRegions;
};

extern TransitionPersistentGameData g_TransitionPersistentData;
