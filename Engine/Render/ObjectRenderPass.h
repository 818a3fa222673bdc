// Scratch state shared by the object render pass's units: one object is drawn at a time.
#pragma once

#include "Engine/Render/VUMeshTypes.h"

class MaterialTable;
class Model;
class Object;
struct LandMaterialLookup;

// The model of the run the world pass is drawing (null outside a run) and the run's textures.
extern Model* g_pCurrentModel;
extern LandMaterialLookup g_ObjMaterials;

// Fills g_ObjMaterials from a table: false (and the lookup left empty) when a texture the table
// names is missing or still loading. A slot without a texture asks for none.
bool FillObjectMaterials(const MaterialTable* table);

// The renderers' view of g_ObjMaterials (the textures it has taken, and its waveform).
MaterialLookup ObjectMaterialView();
// The one light list every object draw fills.
ActiveLightList& ObjectLightList();
// The object whose polygons PolygonIndexDepthCompare is sorting.
extern Object* PolygonIndexDepthCompare_pObj;
