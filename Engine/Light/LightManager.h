// LightManager: the level's light sources (none are held).
#pragma once

class LightManager {
public:
    virtual ~LightManager() = default;
    // Forgets which lights moved this frame.
    void ClearMoves() {}
    // Empties the manager between levels and keeps it usable.
    void Reset() {}
};

extern LightManager g_Lights;
