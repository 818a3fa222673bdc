// Landscape: the height-field world of stacked layers. Only the layer search the camera needs is
// here so far; the landscape itself fills in the rest.
#pragma once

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
};

extern Landscape g_Land;
extern Landscape* g_pLand;
