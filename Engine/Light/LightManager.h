// LightManager: the level's light sources (g_Lights; none are held until lighting is built).
#pragma once

class LightManager {
public:
    virtual ~LightManager() = default;
    // Forgets which lights moved this frame.
    virtual void ClearMoves();
    // Empties the manager between levels and keeps it usable (its destructor, in place).
    virtual void Reset();
};

extern LightManager g_Lights;
