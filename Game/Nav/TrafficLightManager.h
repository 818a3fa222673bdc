// TrafficLightManager: hands out the frames in which path searches may run. Clients register
// with a weight, touch every frame they still want turns, and search only in the frames whose turn
// is theirs; one turn of the round is current per frame.
#pragma once

#include <cstdint>

#include "Shared/Dynarray.h"

class TrafficLightManager {
public:
    struct Entry {
        int32_t touched;
        int32_t id;
        int32_t weight;
        int32_t remaining;
    };

    TrafficLightManager() { Reset(); }
    TrafficLightManager(const TrafficLightManager&) = delete;
    TrafficLightManager& operator=(const TrafficLightManager&) = delete;

    void Reset();
    // A client without an id (below 0) gets the next one, written back; a registered id changes
    // nothing.
    void Register(int& id, int weight);
    void Touch(int id);
    bool CanIUpdateNow(int id) const;
    // Once per frame: rebuild the turns when the clients changed, else drop the clients that did
    // not touch and move to the next turn.
    void Update();
    void CleanEntries();
    void RegenerateUpdateList();
    Entry* GetTrafficLightEntryFromID(int id);

    int NumClients() const { return m_daClients.Count(); }
    int NumTurns() const { return m_daTurns.Count(); }
    int GetCursor() const { return m_iCursor; }
    bool NeedsRebuild() const { return (m_dwFlags & kRebuild) != 0; }

private:
    static constexpr uint32_t kRebuild = 0x1;

    uint32_t m_dwFlags = 0;
    int32_t m_iCursor = 0;
    int32_t m_iNextId = 0;
    DynamicArrayND<Entry, 3> m_daClients;
    DynamicArrayND<int32_t, 8> m_daTurns;
};

extern TrafficLightManager g_PathfindingManager;
