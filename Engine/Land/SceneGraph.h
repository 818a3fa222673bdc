// The level's scene graph (resource 38) and visibility graph of zones and portals (resource 39).
#pragma once

#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
