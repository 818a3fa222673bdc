#include "Engine/Land/Landscape.h"

#include "Engine/Debug/ServiceTrace.h"

#include "Engine/Math/Camera.h"

int Layer::sm_fSplatsBuiltThisFrame = 0;
int LandSplatChunk::sm_iMaxSplatMemoryUse = 0;

Landscape g_Land;
Landscape* g_pLand = &g_Land;

namespace {

int CameraLayerBelow(int layer, float x, float y, float z, unsigned int flags) {
    return g_pLand ? g_pLand->LayerBelow(layer, x, y, z, flags) : layer;
}

// The camera asks the landscape through its hook, so that the maths needs no landscape.
const bool g_bCameraHooked = (g_pCameraLayerLookup = &CameraLayerBelow, true);

}  // namespace

// No layers are loaded yet: there is nothing below any point.
int Landscape::LayerBelow(int, float, float, float, unsigned int) const { return -1; }

void Layer::FreeOldSplatsLRU() { ServiceTrace::Record("Layer::FreeOldSplatsLRU"); }
void Layer::FreeLinkNodeHeap() { ServiceTrace::Record("Layer::FreeLinkNodeHeap"); }

void Landscape::PrefetchVisSet(Layer*) { ServiceTrace::Record("Landscape::PrefetchVisSet"); }
void Landscape::PrebuildVisSetSplats(Layer*) { ServiceTrace::Record("Landscape::PrebuildVisSetSplats"); }
void Landscape::RenderBegin() { ServiceTrace::Record("Landscape::RenderBegin"); }
void Landscape::RenderZBuffer() { ServiceTrace::Record("Landscape::RenderZBuffer"); }
void Landscape::RenderEnd() { ServiceTrace::Record("Landscape::RenderEnd"); }
void Landscape::Reset() { ServiceTrace::Record("Landscape::Reset"); }
