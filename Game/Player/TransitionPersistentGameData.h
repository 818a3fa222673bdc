// TransitionPersistentGameData: the heroes' carried-over records, one per hero template met, which
// outlive a level and let two heroes take turns with their own values.
#pragma once

#include <vector>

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
    void Clear() { m_Players.clear(); }
    int Save(DataResource* r) const;
    // Replaces the records; -1 when the stream is cut short or its count cannot fit, leaving none.
    int Load(DataResource* r);
    int GetNumPlayers() const { return static_cast<int>(m_Players.size()); }
    const PlayerPersistentData& GetPlayer(int i) const { return m_Players[static_cast<size_t>(i)]; }

private:
    PlayerPersistentData* FindRecord(int templateIndex);

    std::vector<PlayerPersistentData> m_Players;
};

extern TransitionPersistentGameData g_TransitionPersistentData;
