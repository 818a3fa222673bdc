// VBMeshRenderer: one level of detail of an object's model drawn on vector unit 1. It gathers what
// the mesh needs from the object (vertex lighting, normals, lighting mode, fade, chrome mapping,
// animated texture coordinates) and drives the VU renderer through one whole mesh.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/VUMeshTypes.h"
#include "Shared/DataTypes.h"

class DataUnit;
class Object;
struct FogParams;
using FogParam = FogParams;

// What the drawer reads from objects and the vertex-lighting cache through the model and lighting
// code; those install the entries (until then objects are drawn unlit and without vertex lighting).
struct VBMeshObjectAccess {
    EModelLighting (*lightingMode)(const Object*) = nullptr;
    const Normal* (*vertexNormals)(const Object*) = nullptr;
    // The vertex-lighting unit of an identifier with a reference taken (as the cache's GetByID with
    // data type 9, then 1 and 0), or null.
    DataUnit* (*getLighting)(DataUnitID) = nullptr;
    // A level's colours and vertex count (null and 0 for a level the unit does not have).
    const PackedColor* (*lightingData)(DataUnit*, int lod, int* vertexCount) = nullptr;
};
extern VBMeshObjectAccess g_VBMeshObjectAccess;

class VBMeshRenderer {
public:
    void RenderVBMesh(VBMesh* mesh, const SimpleFrame& view, const FogParam* fog, bool clip, bool,
                      const ActiveLightList& lights, const VECTOR3D* positions, bool translucent,
                      const MaterialLookup* materials, Object* object, int vertexCount, RenderState& state,
                      unsigned int skipMask);
};

extern VBMeshRenderer g_VBMeshRenderer;
