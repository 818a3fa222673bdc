// LightManager: the level's light sources. This least form holds none; the lighting work builds
// the lights on it.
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
