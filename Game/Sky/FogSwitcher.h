// FogSwitcher: on its activate message blends the level's sky and fog over a few seconds toward
// another "Sky Properties" template and puts that template's skies first; on its reverse message
// blends back. It runs only while it blends; the switcher messaged last drives the sky.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Sky/SkyProps.h"

class FogSwitcher : public QFLObject {
public:
    using Def = FogSkySwitcherDef;

    explicit FogSwitcher(Object* object);
    ~FogSwitcher() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int Activate(Param_Message*);
    int Reverse(Param_Message*);
    // The procedural skies first, then the active template's skies in its order, then the rest.
    static void SetupSkyOrder();

    bool IsCurrent() const;
    float GetElapsed() const { return m_fElapsed; }
    int GetPreviousTemplate() const { return m_iPreviousTemplate; }
    const SkyProps::CycleParams& GetStartParams() const { return m_Start; }

    static ObjectLink sm_olCurrentSwitcher;

private:
    void Begin(int target, int previous);

    static const MessageMap s_msgmap[];

    float m_fElapsed = 0.0f;
    int m_iPreviousTemplate = -1;
    SkyProps::CycleParams m_Start;
};
