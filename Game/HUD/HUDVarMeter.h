// The variable meter: a horizontal gauge whose frame stretches with its range (a left cap, as many
// centre tiles as the range needs and a right cap, cut from one texture), a flat bar inside, a
// glass layer over it and an optional indicator above. The hero's health and mana, the loading
// meter and the slider's bar.
#pragma once

#include "Game/HUD/HUDBar.h"

class HUDVarMeter : public HUDBar {
public:
    using Def = HUDVariableMeterDef;

    HUDVarMeter(float maxSize, float startSize, int templateId);
    ~HUDVarMeter() override;

    bool Setup() override;
    bool DrawBeforeChildren() override;
    bool Init(float maxSize, float startSize, int templateId) override;
    using HUDBar::Init;
    virtual void DrawBar();
    virtual void DrawFrame();
    virtual void DrawGlass();
    virtual void DrawIndicator();

    int GetCenterTiles() const { return m_iCenterTiles; }
    float GetMaxBarPixels() const { return m_fMaxBarPixels; }
    void ShowIndicator(bool on) { m_bShowIndicator = on ? 1 : 0; }
    void SetIndicatorValue(float v) { m_fIndicatorValue = v; }

protected:
    // The three-part layout of the frame or the glass at (x, y): caps and n tiles of the frame's
    // tile width, every piece `height` high.
    void DrawStrip(Texture* texture, float x, float y, VECTOR2D left, float leftW, VECTOR2D centre,
                   VECTOR2D right, float rightW, float height) const;
    void WhiteCorners(PackedColor* c) const;

    int m_iCenterTiles = 0;
    float m_fMaxBarPixels = 0.0f;
    int m_bShowIndicator = 0;
    float m_fIndicatorValue = 0.0f;
};
