#include "Engine/Render/RendererBase.h"

RendererBase* g_pRender = nullptr;
