// Landscape: the height-field world of stacked layers (g_Land, reached through g_pLand): the layer
// search, the layer list, the visibility-set prefetch and splats, the render pass and the reset
// between levels. Until layers load there are none, and each pass only marks that it was asked.
#pragma once

class RsrcFile;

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

    // The level's size in landscape elements: 0, or -1 when a side is 1,025 or more.
    virtual int SetSize(unsigned int width, unsigned int height) {
        if (width >= 1025 || height >= 1025) return -1;
        m_uiWidth = width;
        m_uiHeight = height;
        return 0;
    }
    unsigned int GetWidth() const { return m_uiWidth; }
    unsigned int GetHeight() const { return m_uiHeight; }
    // Reads the level file's layers (resource 1): 0, or the reader's failure code. Until the
    // landscape reader lands a level has no layers.
    virtual int ReadLayers(RsrcFile* file, unsigned int levelVersion) { return 0; }

    // The level's vertex colours, entries 1 to 64 (entry 0 is the landscape's own); bit 0x2 of an
    // entry's flags marks a colour the level set.
    struct VertexColor {
        float r = 1.0f, g = 1.0f, b = 1.0f;
        unsigned int flags = 0;
    };
    static constexpr int kNumVertexColors = 65;
    virtual void SetVertexColor(int entry, float r, float g, float b) {
        if (entry < 1 || entry >= kNumVertexColors) return;
        m_aVertexColors[entry] = {r, g, b, m_aVertexColors[entry].flags | 0x2u};
    }
    const VertexColor& GetVertexColor(int entry) const { return m_aVertexColors[entry]; }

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
    VertexColor m_aVertexColors[kNumVertexColors];
    unsigned int m_uiWidth = 0;
    unsigned int m_uiHeight = 0;
};

extern Landscape g_Land;
extern Landscape* g_pLand;
