#include "Engine/Light/LightingCache.h"

LightingCache g_Lighting;
