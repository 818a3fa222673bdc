#include "Engine/Light/ShadowManager.h"

float rFullShadowDist = 0.0f;
float rMinShadowDist = 0.0f;
float rMaxShadowDist = 0.0f;
int iFadeDistance = 0;
int iVertShadowOffset = 0;

ShadowManager g_Shadows;
