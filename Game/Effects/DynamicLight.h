// DynamicLight: a point light that stays an object for the level: it keeps to its object's place
// or follows a linked object, switches on and off on messages, and may run a lighting effect that
// animates its colour and radius. It detects while on.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class PointLightSource;

class DynamicLight : public QFLObject {
public:
    using Def = DynamicLightDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    // The choices of StartState.
    enum StartState { kOff = 0, kOn = 1 };

    explicit DynamicLight(Object* object);
    ~DynamicLight() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int HandleMessageOn(Param_Message* message);
    int HandleMessageOff(Param_Message* message);

    PointLightSource* GetPointLightSource() const { return m_pLight; }
    bool IsOn() const { return m_bOn != 0; }
    Object* GetFollowed() { return m_olFollowed.GetObject(); }
    Object* GetEffect() { return m_olEffect.GetObject(); }

private:
    void CreateLight();
    void SpawnEffect();

    static const MessageMap s_msgmap[];

    PointLightSource* m_pLight = nullptr;
    ObjectLink m_olFollowed;
    ObjectLink m_olEffect;
    int m_bOn = 0;
    // Set by a load: the effect, never saved, is spawned again at the next detect.
    bool m_bRespawnEffect = false;
};
