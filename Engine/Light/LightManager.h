// LightManager: the level's light sources (g_Lights, reached by the game library through
// g_pLights). It creates, numbers, deletes, saves and restores every light, and owns them.
#pragma once

#include "Engine/Light/LightSource.h"
#include "Shared/Dynarray.h"

class DataResource;
class Frame;

class LightManager {
public:
    LightManager() = default;
    virtual ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // ---- virtual operations, in slot order ----
    virtual LightSource* CreatePointLight(const Frame& frame);
    virtual LightSource* CreateDynamicPointLight(const Frame& frame);
    virtual LightSource* CreateSpotLight(const Frame& frame, float length, float startRadius,
                                         float endRadius);
    virtual LightSource* CreateDynamicSpotLight(const Frame& frame, float length, float startRadius,
                                                float endRadius);
    // 1 when the light was in the list (it is then destroyed), else 0.
    virtual int DeleteLight(LightSource* light);
    virtual int GetIdFromLight(const LightSource* light) const { return light->GetId(); }
    virtual LightSource* GetLightFromId(int id) const;

    void AddLight(LightSource* light);
    int SaveLights(DataResource* stream) const;
    // The manager is empty when a save game restores its lights.
    int RestoreSavedLights(DataResource* stream);
    // Forgets which lights moved this frame.
    void ClearMoves();
    int Size() const { return m_daLights.Count(); }
    LightSource* operator[](int i) const { return m_daLights[i]; }
    LightSource* GetLightByObjectId(int id) { return GetLightFromId(id); }
    int GetNextId() const { return m_iNextId; }

    // The destructor's work between levels, keeping the manager usable: every light destroyed
    // without leaving the layers (the landscape goes with the level); the next id stays.
    void Reset();

private:
    int m_iNextId = 0;
    DynamicArray<LightSource*, 64> m_daLights;
};

extern LightManager g_Lights;
extern LightManager* g_pLights;
