// SoundDataBase: the sound database. Only what the game state calls so far (pausing and resuming
// every sound, the per-frame update); the sound work builds the database on it.
#pragma once

#include "Engine/Data/DataCache.h"

class SoundDataBase : public DataCache {
public:
    // The sound work sets the real limit when it builds the database; until then nothing is held.
    SoundDataBase() : DataCache(0, eDataTypeSound) {}
    void PauseAll();
    void ResumeAll();
    void Update();
};

extern SoundDataBase g_Sounddb;
extern SoundDataBase* g_pSounddb;
