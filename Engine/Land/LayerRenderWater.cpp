// Water layers keep their place in the world pass; their drawing comes with the water code. In
// this least form a water layer draws nothing.
#include "Engine/Land/Landscape.h"

void Layer::RenderWater(LayerRenderStruct&) {}
