// SequenceDataBase: the cache of scripted scenes (g_Sequencedb), a data cache of type 6. No scene
// plays until scripted scenes are built; the frame's object update and the level's release
// reach it here.
#pragma once

#include "Engine/Data/DataCache.h"

class SequenceDataBase : public DataCache {
public:
    SequenceDataBase() : DataCache(0, eDataTypeSequence) {}
    // Advances the playing scenes once a frame (the object update's start).
    virtual void Update();
    // Stops every playing scene.
    virtual void StopAll();
};

extern SequenceDataBase g_Sequencedb;
