#include "Engine/Collide/Collide.h"

Collide g_Collide;
Collide* g_pCollide = &g_Collide;
