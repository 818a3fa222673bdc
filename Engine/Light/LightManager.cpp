#include "Engine/Light/LightManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Light/ShadowManager.h"
#include "Shared/DataResource.h"

LightManager g_Lights;
LightManager* g_pLights = &g_Lights;

LightManager::~LightManager() { Reset(); }

LightSource* LightManager::CreatePointLight(const Frame& frame) {
    LightSource* l = new PointLightSource(frame);
    AddLight(l);
    return l;
}

LightSource* LightManager::CreateDynamicPointLight(const Frame& frame) {
    LightSource* l = new DynamicPointLightSource(frame);
    AddLight(l);
    return l;
}

LightSource* LightManager::CreateSpotLight(const Frame& frame, float length, float startRadius,
                                           float endRadius) {
    LightSource* l = new SpotLightSource(frame, length, startRadius, endRadius);
    AddLight(l);
    return l;
}

LightSource* LightManager::CreateDynamicSpotLight(const Frame& frame, float length, float startRadius,
                                                  float endRadius) {
    LightSource* l = new DynamicSpotLightSource(frame, length, startRadius, endRadius);
    AddLight(l);
    return l;
}

void LightManager::AddLight(LightSource* light) {
    if (!light) return;
    light->SetId(++m_iNextId);
    m_daLights.Add(light);
}

int LightManager::DeleteLight(LightSource* light) {
    int at = -1;
    for (int i = 0; i < m_daLights.Count(); ++i)
        if (m_daLights[i] == light) {
            at = i;
            break;
        }
    if (at < 0) return 0;
    light->RemoveFromLayers();
    m_daLights.Remove(at);
    if (g_pDebugFlags->GetState(DEBUGFLAG_ENABLE_SHADOWS)) g_Shadows.DeleteShadowByLight(light);
    delete light;
    return 1;
}

LightSource* LightManager::GetLightFromId(int id) const {
    for (int i = 0; i < m_daLights.Count(); ++i)
        if (m_daLights[i]->GetId() == id) return m_daLights[i];
    return nullptr;
}

int LightManager::SaveLights(DataResource* s) const {
    s->Write(m_iNextId);
    int n = 0;
    for (int i = 0; i < m_daLights.Count(); ++i) n += m_daLights[i]->ShouldSave() ? 1 : 0;
    s->Write(n);
    for (int i = 0; i < m_daLights.Count(); ++i)
        if (m_daLights[i]->ShouldSave()) m_daLights[i]->Save(s);
    return 1;
}

int LightManager::RestoreSavedLights(DataResource* s) {
    s->Read(&m_iNextId);
    int n = 0;
    s->Read(&n);
    for (int i = 0; i < n; ++i) {
        LightSource* l = LightSource::LoadLightSource(s);
        // A record of an unknown type cannot be skipped (its length depends on the type): the
        // lights restored so far stay, the rest of the block is not read.
        if (!l) {
            if (Output* out = g_Debug.GetOutput())
                out->Error("RestoreSavedLights: light %d of %d has an unknown type\n", i, n);
            break;
        }
        l->AddToLayers();
        m_daLights.Add(l);
    }
    return 1;
}

void LightManager::ClearMoves() {
    ServiceTrace::Record("LightManager::ClearMoves");
    for (int i = 0; i < m_daLights.Count(); ++i) m_daLights[i]->Moved(false);
}

void LightManager::Reset() {
    ServiceTrace::Record("LightManager::Reset");
    for (int i = 0; i < m_daLights.Count(); ++i) delete m_daLights[i];
    m_daLights.Clear();
}
