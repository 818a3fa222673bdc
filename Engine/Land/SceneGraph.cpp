#include "Engine/Land/SceneGraph.h"

EngineSceneGraph g_SceneGraph;
EngineSceneGraph* g_pSceneGraph = &g_SceneGraph;
EngineVisGraph g_VisGraph;
EngineVisGraph* g_pVisGraph = &g_VisGraph;
