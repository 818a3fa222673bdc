// A HUD element with a value and a range, drawn as a bar: the shown value follows a new value at
// the template's speed, and a change flashes the bar in the colour of its direction.
#pragma once

#include "Game/HUD/HUDElement.h"

class Texture;

class HUDBar : public HUDElement {
public:
    // "HUD Meter" and "HUD Variable Meter" hold the bar's parameters at the same indices.
    using BarDef = HUDMeterDef;

    HUDBar(float maxSize, float startSize, int templateId);
    ~HUDBar() override = default;

    bool Setup() override;
    int Update() override;
    void Flash() override;
    virtual bool Init(float maxSize, float startSize, int templateId);
    using HUDElement::Init;
    virtual PackedColor GetNormalColor() const;

    void SetBarSize(float size, bool flash, bool animate);
    float GetBarSize() const { return m_fBarSize; }
    float GetDisplayedBarSize() const { return m_fDisplayedBarSize; }
    float GetMaxBarSize() const { return m_fMaxBarSize; }
    void SetMaxBarSize(float size) { m_fMaxBarSize = size > 0.0f ? size : 0.0f; }
    float GetPixelsPerBarUnit() const { return m_fPixelsPerBarUnit; }
    void SetPixelsPerBarUnit(float pixels) { m_fPixelsPerBarUnit = pixels; }
    void SetUseSpecialColor(bool on) { m_bUseSpecialColor = on ? 1 : 0; }
    bool IsDecreasing() const { return m_fBarSize < m_fDisplayedBarSize; }
    PackedColor GetFlashColor() const { return m_FlashColor; }

    // A flat bar; value < 0 draws the shown value, maxPixels > 0 fits the range into that many
    // pixels, < 0 draws at the bar's own pixels per unit, 0 draws nothing.
    void DrawHorizontalBar(const VECTOR2D& pos, const PackedColor* colour, float value, float maxPixels);
    // A bar cut from a strip of the bar texture.
    void DrawTexturedBar(const VECTOR2D& pos);

protected:
    // The texture a template parameter names, with a reference; null when it is missing or not
    // valid yet.
    Texture* AcquireTexture(int param) const;
    // A value as drawn: kept to 0 ... range, so that a bar never leaves its frame.
    float DrawnValue(float v) const;

    int m_bUseSpecialColor = 0;
    float m_fAnimSpeed = 5.0f;
    float m_fPixelsPerBarUnit = 1.0f;
    float m_fMaxBarSize = 0.0f;
    float m_fBarSize = 0.0f;
    float m_fDisplayedBarSize = 0.0f;
    PackedColor m_FlashColor;
};
