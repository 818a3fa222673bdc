// A fixed frame image with a bar inside, flat or cut from a texture strip.
#pragma once

#include "Game/HUD/HUDBar.h"

class HUDMeter : public HUDBar {
public:
    using Def = HUDMeterDef;

    HUDMeter(float maxSize, float startSize, int templateId);
    ~HUDMeter() override = default;

    bool DrawBeforeChildren() override;
    bool Init(float, float, int) override { return true; }
    using HUDBar::Init;
    virtual void DrawBar();
    virtual void DrawFrame();
};
