#include "Engine/Light/LightManager.h"

#include "Engine/Debug/ServiceTrace.h"

LightManager g_Lights;

void LightManager::ClearMoves() { ServiceTrace::Record("LightManager::ClearMoves"); }
void LightManager::Reset() { ServiceTrace::Record("LightManager::Reset"); }
