// SoundDataBase: the sound database. Only what the game state and the frame loop call so far
// (pausing and resuming every sound, the per-frame update, stopping and flushing between levels,
// switching the system off during a load, the developer displays); the sound work builds the
// database on it.
#pragma once

#include "Engine/Data/DataCache.h"

class SoundDataBase : public DataCache {
public:
    // The sound work sets the real limit when it builds the database; until then nothing is held.
    SoundDataBase() : DataCache(0, eDataTypeSound) {}
    void PauseAll();
    void ResumeAll();
    void Update();
    void StopAll(bool) {}
    void EnableSoundSystem(bool) {}
    // The voice and memory displays of the developer menu.
    void DisplayVoices() {}
    void DisplayMemory() {}
    // Empties the database between runs and keeps it usable.
    void Reset() { FlushAll(true, 0); }
};

extern SoundDataBase g_Sounddb;
extern SoundDataBase* g_pSounddb;
