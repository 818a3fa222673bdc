// Landscape: the height-field world of stacked layers (g_Land, reached through g_pLand): the layer
// search, the layer list, the visibility-set prefetch and splats, the render pass and the reset
// between levels. Until layers load there are none, and each pass only marks that it was asked.
#pragma once

class Layer {
public:
    virtual ~Layer() = default;
    // Set when a layer's splat chunks were built in the current frame.
    static int sm_fSplatsBuiltThisFrame;
    // Frees the texture splats not used recently.
    static void FreeOldSplatsLRU();
    // Frees every chunk of the layers' object link-node heap (Layer::LinkNodeHeap) and empties it.
    static void FreeLinkNodeHeap();
};

class LandSplatChunk {
public:
    // The splat cache size in bytes: the budget the chunks of all layers are held to.
    static int sm_iMaxSplatMemoryUse;
};

class Landscape {
public:
    virtual ~Landscape() = default;
    // Layer ids of level data against positions in the layer list; until layers load, no id has
    // a layer (-1) and no layer has an id (0).
    virtual int GetLayerIndexFromId(int id) const { return -1; }
    virtual int GetLayerIdFromIndex(int index) const { return 0; }
    // Index of the layer whose surface lies nearest below (x, y, z), searching from the given
    // layer; -1 outside the world or when there is none.
    virtual int LayerBelow(int layer, float x, float y, float z, unsigned int flags) const;

    int NumLayers() const { return m_iNumLayers; }
    // The layer of an index, or null outside the list.
    Layer* GetLayer(int index) const {
        return index >= 0 && index < m_iNumLayers ? m_ppLayers[index] : nullptr;
    }

    // Requests the data of everything visible from the layer.
    virtual void PrefetchVisSet(Layer* layer);
    virtual void PrebuildVisSetSplats(Layer* layer);
    virtual void RenderBegin();
    // Draws the layers and their visible objects.
    virtual void RenderZBuffer();
    virtual void RenderEnd();
    virtual void SetSplatCacheSize(int bytes) { LandSplatChunk::sm_iMaxSplatMemoryUse = bytes; }
    // Empties the landscape between levels and keeps it usable (its destructor, in place).
    virtual void Reset();

protected:
    Layer** m_ppLayers = nullptr;
    int m_iNumLayers = 0;
};

extern Landscape g_Land;
extern Landscape* g_pLand;
