// The world render pass's records: the per-frame parameters of the layer drawing and the frame's
// render list of world objects, grouped by model so that each model and its textures are fetched
// once per run of objects.
#pragma once

#include <cstdint>

struct FogParams;
class GeometryList;
class Object;
struct RenderState;

struct LayerRenderStruct {
    FogParams* m_pFogParams = nullptr;
};

class RenderObjectsByModel {
public:
    static constexpr int kChains = 128;

    RenderObjectsByModel() { Clear(); }
    void Clear();
    void AddObject(Object* obj);
    void RenderAllObjects(GeometryList& list);
    void RenderObjectList(Object* head);
    // Prints each frame's object pass time ("objectpass N us M objects") for the benchmark.
    static bool s_bTrace;
    Object* Chain(int i) const { return m_apChains[i]; }

private:
    void RenderAll(GeometryList& list);
    Object* m_apChains[kChains];
};

// Starts the fade-in of every opaque object of a chain (objects whose model or textures are not
// loaded yet, so that they do not pop in when they can be drawn).
void FadeObjects(Object* head);

// The shadows, drawn over the land and its objects before what lies between the layers. The
// shadows (Engine/Light/ShadowManager.h, above the land) define it.
void RenderShadowsOverLand();
