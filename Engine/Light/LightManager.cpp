#include "Engine/Light/LightManager.h"

LightManager g_Lights;
