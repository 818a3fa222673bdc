// DynamicSpotLight: a cone of light that stays an object for the level: it follows the first
// object it links to, switches on and off on messages, and may run a lighting effect that animates
// its colour, length and end radius. It detects while on.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class DynamicSpotLightSource;

class DynamicSpotLight : public QFLObject {
public:
    using Def = DynamicSpotLightDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    // The choices of StartState.
    enum StartState { kOff = 0, kOn = 1 };

    explicit DynamicSpotLight(Object* object);
    ~DynamicSpotLight() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    int HandleMessageOn(Param_Message* message);
    int HandleMessageOff(Param_Message* message);
    // Switches the light over; the new on state.
    bool ToggleOnOff();
    // The colour blended by t from the template's own towards that of template `templateIndex`.
    void Interpolate(int templateIndex, float t);

    DynamicSpotLightSource* GetSpotLightSource() const { return m_pLight; }
    bool IsOn() const { return m_bOn != 0; }
    Object* GetEffect() { return m_olEffect.GetObject(); }

private:
    void SpawnEffect();

    static const MessageMap s_msgmap[];

    DynamicSpotLightSource* m_pLight = nullptr;
    ObjectLink m_olEffect;
    int m_bOn = 0;
    // Set by a load: the effect, never saved, is spawned again at the next detect.
    bool m_bRespawnEffect = false;
};
