#include "Engine/Render/RendererBase.h"

RendererBase* g_pRender = nullptr;

RendererBase* RendererBase::Create() { return new RendererBase(); }
