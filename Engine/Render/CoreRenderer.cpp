#include "Engine/Render/CoreRenderer.h"

CoreRenderer g_CoreRenderer;
CoreRenderer* g_pCoreRenderer = &g_CoreRenderer;
