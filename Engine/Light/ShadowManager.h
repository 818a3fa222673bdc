// The shadow system: the shadow manager (g_Shadows), which updates the shadow maps once a frame,
// and its distances, which the game state sets from the level and the shadow system reads (world
// units), with its fade and vertical offset. The manager casts no shadows.
#pragma once

extern float rFullShadowDist;
extern float rMinShadowDist;
extern float rMaxShadowDist;
extern int iFadeDistance;
extern int iVertShadowOffset;

class LightSource;
class Object;

class ShadowManager {
public:
    virtual ~ShadowManager() = default;
    virtual void UpdateShadows();
    // A dynamic light moved near the camera: shadows it casts are drawn again.
    virtual void UpdateShadowsWithLight(LightSource* light);
    // A light is about to be destroyed: shadows that use it go.
    virtual void DeleteShadowByLight(LightSource* light);
    // Starts a shadow for an object (the two values are the map's fade range).
    virtual void AddShadow(Object* object, int near, int far);
    // Empties the manager between levels and keeps it usable (its destructor, in place).
    virtual void Reset();
    // Draws the shadows of the frame's visible objects, after them in the world pass (none are
    // made yet).
    virtual void RenderShadows() {}
};

extern ShadowManager g_Shadows;
