// LightingEffect: drives the colour, radius (a spot light's length) and spot end radius of
// dynamic lights along sampled curves: a torch's flicker, a pulsing glow. Spawned by a light it
// runs from that light's detect while the light is on; placed and linked to lights it runs from
// its own detect, switched by messages.
#pragma once

#include "Engine/Data/DataUnit.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class LightingEffect : public QFLObject {
public:
    using Def = LightingEffectDef;

    explicit LightingEffect(Object* object);
    ~LightingEffect() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    // The record is empty; a load takes the lights from the object's links again.
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int StartMessage(Param_Message* message);
    int StopMessage(Param_Message* message);
    int DestroyMessage(Param_Message* message);
    int ResetMessage(Param_Message* message);

    // Advances the curves by the time step and applies them to every driven light.
    void Update();
    void UpdateColor(DataUnitID wave) const;
    void UpdateRadius(DataUnitID wave) const;
    void UpdateEndRadius(DataUnitID wave) const;

    int NumLights() const { return m_Lights.Count(); }
    Object* GetLight(int i) { return m_Lights[i].GetObject(); }
    float GetElapsed() const { return m_fElapsed; }
    bool IsRunning() const { return m_bRunning != 0; }
    bool IsSpawnedByLight() const { return m_bSpawnedByLight != 0; }

private:
    // The dynamic point and spot lights among the object's links, gone links dropped.
    void TakeLinkedLights();
    // The curve's fraction 0..1 at the elapsed time; false when nothing is to be applied.
    bool Sample(DataUnitID wave, float* fraction) const;
    template <class Apply>
    void ForEachLight(Apply apply) const;

    static const MessageMap s_msgmap[];

    DynamicArray<ObjectLink, 8> m_Lights;
    float m_fElapsed = 0.0f;
    int m_bRunning = 0;
    int m_bSpawnedByLight = 0;
};
