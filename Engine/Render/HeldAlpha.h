// Held translucent drawing: translucent objects and polygons are held during the scene and drawn
// afterwards, farthest first. What the held drawing needs of an object (its box, its drawing, its
// particle system) it asks through HeldObjectDrawer, which object drawing provides.
#pragma once

#include <cstdint>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/RenderVertex.h"

class Object;
class Texture;

class HeldObjectDrawer {
public:
    virtual ~HeldObjectDrawer() = default;
    // The object's world-space box: its particle system's box when it has one.
    virtual AlignedBoundingBox GetBox(Object* object);
    virtual bool HasParticleSystem(Object*) { return false; }
    // The view-space z of the particle system's centre when the system asks for it (its first
    // field non-zero); false to sort at the box's mid-distance instead.
    virtual bool GetParticleCentreViewZ(Object*, float*) { return false; }
    // Draws the object's model when it is loaded (referenced and queued for deferred release).
    virtual void Render(Object*, bool acrossWater, const RenderState& state) {}
    virtual void RenderParticles(Object*) {}
    virtual void RenderSpecial(Object*, const RenderState& state) {}
};

// Null restores the default, which draws objects through their own render pass.
void SetHeldObjectDrawer(HeldObjectDrawer* drawer);
HeldObjectDrawer* GetHeldObjectDrawer();

struct AlphaPolyRecord {
    void* pointer;   // the polygon's Texture*, or the Object* of a particle object
    uint16_t count;  // 0 marks a particle object
    uint16_t firstVertex;
    float key;  // three times the mean inverse distance; larger is nearer
};

// Polygons beyond this many in a set are dropped; particle-object entries still go in.
constexpr int kMaxHeldAlphaPolys = 500;

// Empties both polygon sets (capacity kept), returning the texture references still held.
void HWPolygon_ResetAlphaSort();
// qsort comparison over record indices of the set being sorted (AlphaPolygonDepthSort_Polys):
// ascending key, farthest first; NaN keys count as the farthest.
int AlphaPolygonDepthSort(const void* a, const void* b);
extern AlphaPolyRecord* AlphaPolygonDepthSort_Polys;

// Tests read the sets.
int HeldAlphaPolygonCount(int set);
const AlphaPolyRecord& HeldAlphaPolygon(int set, int index);
AlphaPolyRecord* HeldAlphaPolygonRecords(int set);
int HeldAlphaObjectCount(int set);
int HeldWarpObjectCount();
