// The object-render operations the world pass calls, in their least form until the object render
// pass lands: every object passes its tests, the render-cache bits say opaque and near, and
// drawing an object draws nothing yet.
#include "Engine/Land/LandSplat.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"

Model* g_pCurrentModel = nullptr;
LandMaterialLookup g_ObjMaterials;

bool Object::ShouldRender(bool) { return true; }

void Object::ComputeRenderCacheFlags() { m_dwFlags2 |= kRenderCacheFlags; }

const MaterialTable* Object::GetMaterialTable() { return nullptr; }

void Object::Render(bool, RenderState&, InstanceRenderData*) {}
