// A sound database for the level objects' tests: it keeps every sound played and stopped, and
// hands out handles from 1; a list's first entry is chosen.
#pragma once

#include <vector>

#include "Engine/Sound/SoundDataBase.h"

namespace leveltest {

class LevelSounds : public SoundDataBase {
public:
    struct Played {
        unsigned int id;
        unsigned int flags;
        int handle;
        bool attached;  // played on an object rather than at a place
    };
    int Play(DataUnitID id, const VECTOR3D&, unsigned int flags, float) override {
        played.push_back({static_cast<unsigned int>(id), flags, ++next, false});
        return next;
    }
    int Play(DataUnitID id, Object*, unsigned int flags, float) override {
        played.push_back({static_cast<unsigned int>(id), flags, ++next, true});
        return next;
    }
    int PSound_Stop(int handle, float) override {
        stopped.push_back(handle);
        return 0;
    }
    DataUnitID ChooseDataUnit(DataUnitID* ids, int count, int, int) override {
        ++chosen;
        return count > 0 ? ids[0] : DataUnitID(0);
    }
    std::vector<unsigned int> Ids() const {
        std::vector<unsigned int> out;
        for (const Played& p : played) out.push_back(p.id);
        return out;
    }
    int HandleOf(unsigned int id) const {
        for (const Played& p : played)
            if (p.id == id) return p.handle;
        return 0;
    }
    std::vector<Played> played;
    std::vector<int> stopped;
    int chosen = 0;
    int next = 0;
};

// Puts the sounds in place for one test and the old ones back after it.
class UseSounds {
public:
    explicit UseSounds(SoundDataBase* sounds) : m_pSaved(g_pSounddb) { g_pSounddb = sounds; }
    ~UseSounds() { g_pSounddb = m_pSaved; }
    UseSounds(const UseSounds&) = delete;
    UseSounds& operator=(const UseSounds&) = delete;

private:
    SoundDataBase* m_pSaved;
};

}  // namespace leveltest
