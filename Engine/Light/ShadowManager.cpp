#include "Engine/Light/ShadowManager.h"

#include "Engine/Debug/ServiceTrace.h"

float rFullShadowDist = 0.0f;
float rMinShadowDist = 0.0f;
float rMaxShadowDist = 0.0f;
int iFadeDistance = 0;
int iVertShadowOffset = 0;

ShadowManager g_Shadows;

// No shadow is cast yet.
void ShadowManager::UpdateShadows() { ServiceTrace::Record("ShadowManager::UpdateShadows"); }
void ShadowManager::Reset() { ServiceTrace::Record("ShadowManager::Reset"); }
void ShadowManager::UpdateShadowsWithLight(LightSource*) {
    ServiceTrace::Record("ShadowManager::UpdateShadowsWithLight");
}
void ShadowManager::DeleteShadowByLight(LightSource*) {
    ServiceTrace::Record("ShadowManager::DeleteShadowByLight");
}
void ShadowManager::AddShadow(Object*, int, int) { ServiceTrace::Record("ShadowManager::AddShadow"); }
