#include "Engine/Collide/Collide.h"

#include "Engine/Debug/ServiceTrace.h"

Collide g_Collide;
Collide* g_pCollide = &g_Collide;

// Nothing collides yet: each step only marks that the engine took it.
void Collide::Init() { ServiceTrace::Record("Collide::Init"); }
void Collide::ClearCollideSweepCache() { ServiceTrace::Record("Collide::ClearCollideSweepCache"); }
void Collide::ClearCollideHash() { ServiceTrace::Record("Collide::ClearCollideHash"); }
void Collide::Reset() { ServiceTrace::Record("Collide::Reset"); }
