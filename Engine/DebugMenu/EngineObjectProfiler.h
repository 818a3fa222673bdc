// EngineObjectProfiler: the developer menu's listing switches and a small table of per-object peak
// values. An entry's values only ever rise; it expires when none of them has risen for
// constTimeout seconds of game time. Objects whose four values sum below the threshold are not
// recorded.
#pragma once

#include "Shared/Dynarray.h"

class EngineObjectProfiler {
public:
    struct ProfileObjEntry {
        int m_iObjectId;
        float m_fValues[4];
        float m_fTimeLeft;  // seconds
        // Ages the entry by this frame's game time step; true once it has expired.
        bool Age();
    };

    static constexpr float constTimeout = 3.5f;

    // The index of the object's entry, or -1 when nothing was recorded.
    int UpdateEntry(int objectId, float a, float b, float c, float d);
    // Ages every entry once and removes the expired ones (the last entry takes a removed one's place).
    void AgeEntries();

    int NumEntries() const { return m_Entries.Count(); }
    const ProfileObjEntry& Entry(int index) const { return m_Entries[index]; }

    // True while one of the three full-screen listings is on.
    bool IsFullScreenListing() const { return m_bProfileDataLoading || m_bProfileInfo || m_bListObjects; }

    // Threshold steps of the menu: up by 1.0, back to 1.0 past 10.0.
    void StepThreshold();

    int m_bProfileDataLoading = 0;
    int m_bProfileInfo = 0;
    int m_bListObjects = 0;
    int m_bListLinks = 0;
    int m_bFilter = 0;
    float m_fThreshold = 1.0f;
    int m_iMinListCount = 0;
    DynamicArrayND<ProfileObjEntry, 8> m_Entries;
};
