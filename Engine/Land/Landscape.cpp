#include "Engine/Land/Landscape.h"

Landscape g_Land;
Landscape* g_pLand = &g_Land;

// No layers are loaded yet: there is nothing below any point.
int Landscape::LayerBelow(int, float, float, float, unsigned int) const { return -1; }
