// ObjectLandLinks: what an object needs of the landscape it stands on (Engine/Land/Landscape.h):
// its links into the layers around a move, which layers a layer sees, the layers' ids (for saved
// parameters), and the ground's height and normal. The landscape implements it; the objects,
// their children and the actors' attachments reach the active landscape through it.
#pragma once

class Object;
struct VECTOR3D;

class ObjectLandLinks {
public:
    // Before and after an object moves: its links to the layers follow it.
    virtual void PreMove(Object* object) = 0;
    virtual void PostMove(Object* object) = 0;
    virtual void AssociateObjectToLayers(Object* object, int startLayer) = 0;
    virtual void DisassociateObjectFromLayers(Object* object) = 0;
    // The layer at index `layer` (if any) has its object links rebuilt.
    virtual void MarkLayerLinksChanged(int layer) = 0;
    // Whether the layer at index `layer` sees the layer at index `other`; false when there is no
    // layer at `layer`.
    virtual bool LayerSeesLayer(int layer, int other) const = 0;
    virtual int GetLayerIndexFromId(unsigned int id) const = 0;
    // The id of the layer at an index, 0 when there is none.
    virtual int GetLayerIdFromIndex(int index) const = 0;
    virtual float ActualHeightAndNormal(int layer, float x, float y, float z, VECTOR3D* normal,
                                        unsigned int flags, unsigned int searchFlags) = 0;

protected:
    ~ObjectLandLinks() = default;
};

// The active landscape (g_pLand), null while there is none, and the level's own (g_Land); the
// landscape defines both.
ObjectLandLinks* ActiveObjectLandLinks();
ObjectLandLinks& TheObjectLandLinks();
