// The shadow system: the shadow manager (g_Shadows), which updates the shadow maps once a frame,
// and its distances, which the game state sets from the level and the shadow system reads (world
// units), with its fade and vertical offset. The manager's least form casts no shadows yet.
#pragma once

extern float rFullShadowDist;
extern float rMinShadowDist;
extern float rMaxShadowDist;
extern int iFadeDistance;
extern int iVertShadowOffset;

class ShadowManager {
public:
    virtual ~ShadowManager() = default;
    void UpdateShadows() {}
    // Empties the manager between levels and keeps it usable.
    void Reset() {}
};

extern ShadowManager g_Shadows;
