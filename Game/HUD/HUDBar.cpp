#include "Game/HUD/HUDBar.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
using Def = HUDBar::BarDef;

Output& Console() { return *g_Debug.GetOutput(); }

// A 0 ... 255 byte value in the half-intensity form.
unsigned char HalfByte(int value) {
    const unsigned int half = static_cast<unsigned int>(value) >> 1;
    return static_cast<unsigned char>(half == 127 ? 128 : (half & 0xFF));
}

unsigned char Toward(unsigned char from, unsigned char to, int k) {
    return static_cast<unsigned char>((from + ((to - from) * k) / 256) & 0xFF);
}
}  // namespace

HUDBar::HUDBar(float maxSize, float startSize, int templateId) : HUDElement(templateId) {
    HUDBar::Init(maxSize, startSize, templateId);
}

bool HUDBar::Init(float maxSize, float startSize, int) {
    m_bUseSpecialColor = 0;
    m_fMaxBarSize = maxSize;
    m_fBarSize = m_fDisplayedBarSize = startSize;
    ObjectTemplate* row = GetTemplate();
    m_fAnimSpeed = row ? row->GetParams().Float(Def::AnimSpeed, 2.0f) : 5.0f;
    m_fPixelsPerBarUnit = row ? row->GetParams().Float(Def::Pixels, 1.0f) : 1.0f;
    return row != nullptr;
}

Texture* HUDBar::AcquireTexture(int param) const {
    const int id = ParamInt(param, 0);
    if (id <= 0) return nullptr;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(id));
    if (!texture) return nullptr;
    if (!texture->IsValid()) {
        texture->Release(0);
        return nullptr;
    }
    return texture;
}

bool HUDBar::Setup() {
    if (ParamInt(Def::Texture, 0) > 0) {
        Texture* texture = AcquireTexture(Def::Texture);
        if (!texture) return false;
        texture->Release(0);
    }
    return GUI::Setup();
}

void HUDBar::SetBarSize(float size, bool flash, bool animate) {
    m_fBarSize = size > 0.0f ? size : 0.0f;
    if (flash) Flash();
    if (!animate) m_fDisplayedBarSize = m_fBarSize;
}

void HUDBar::Flash() {
    HUDElement::Flash();
    if (ObjectTemplate* row = GetTemplate()) {
        const int index = m_fBarSize < m_fDisplayedBarSize ? Def::DamageColor : Def::HealingColor;
        m_FlashColor = PackedColor(static_cast<unsigned int>(row->GetParams().Int(index, 0)));
    }
}

PackedColor HUDBar::GetNormalColor() const {
    return PackedColor(
        static_cast<unsigned int>(ParamInt(m_bUseSpecialColor ? Def::SpecialColor : Def::NormalColor, 0)));
}

int HUDBar::Update() {
    if (m_fDisplayedBarSize != m_fBarSize) {
        const float d = m_fBarSize - m_fDisplayedBarSize;
        const float step = m_fAnimSpeed * g_GameState.GetTimeStep() * d;
        // Snap once less than half a pixel is left or the step would pass the value: the approach
        // alone never arrives.
        if (std::fabs(step) >= std::fabs(d) || std::fabs(d * m_fPixelsPerBarUnit) < 0.5f)
            m_fDisplayedBarSize = m_fBarSize;
        else
            m_fDisplayedBarSize += step;
    }
    if (m_fFlashTime > 0.0f && GetTemplate()) {
        const float duration = TemplateFlashTime();
        const float f = duration != 0.0f ? m_fFlashTime / duration : 0.0f;
        m_FlashColor.a = HalfByte(static_cast<int>(m_fAlpha * f * 255.0f));
    }
    return HUDElement::Update();
}

float HUDBar::DrawnValue(float v) const {
    if (v > m_fMaxBarSize) v = m_fMaxBarSize;
    return v > 0.0f ? v : 0.0f;
}

void HUDBar::DrawHorizontalBar(const VECTOR2D& pos, const PackedColor* colour, float value, float maxPixels) {
    if (maxPixels == 0.0f) return;
    const float range = m_fMaxBarSize * m_fPixelsPerBarUnit;
    // A bar without a range (a hero without mana) has nothing to fill.
    if (range <= 0.0f) return;
    const float scale = maxPixels > 0.0f ? maxPixels / range : 1.0f;
    const float v = DrawnValue(value < 0.0f ? m_fDisplayedBarSize : value);
    const float length = v * m_fPixelsPerBarUnit * scale;
    ObjectTemplate* row = GetTemplate();
    if (!row) return;
    const ParamClass& p = row->GetParams();
    const float thickness = p.Float(Def::Thickness, 13.0f);
    PackedColor c;
    if (colour)
        c = *colour;
    else if (length < p.Float(Def::LowThreshhold, 20.0f) * m_fPixelsPerBarUnit * 0.01f * scale)
        c = PackedColor(static_cast<unsigned int>(p.Int(Def::LowColor, 0)));
    else
        c = PackedColor(static_cast<unsigned int>(p.Int(Def::NormalColor, 0)));
    c.a = HalfByte(static_cast<int>(m_fAlpha * 255.0f));
    DrawFilledRect(pos, {length, thickness}, c);
    if (!colour && IsFlashing()) DrawFilledRect(pos, {length, thickness}, m_FlashColor);
}

void HUDBar::DrawTexturedBar(const VECTOR2D& pos) {
    ObjectTemplate* row = GetTemplate();
    if (!row) {
        Console().Error("No template object for bar!");
        return;
    }
    const float shown = DrawnValue(m_fDisplayedBarSize);
    if (shown <= 0.0f) return;
    Texture* texture = AcquireTexture(Def::Texture);
    if (!texture) return;
    const ParamClass& p = row->GetParams();
    const float px = shown * m_fPixelsPerBarUnit;
    const int whole = static_cast<int>(px);
    const float frac = px - static_cast<float>(whole);
    const int empty = static_cast<int>(m_fMaxBarSize * m_fPixelsPerBarUnit - px);
    const int tx = static_cast<int>(p.Float(Def::ULPosX, 0.0f));
    const int ty = static_cast<int>(p.Float(Def::ULPosY, 0.0f));
    const int th = static_cast<int>(p.Float(Def::Thickness, 13.0f));
    const int s = m_fPixelsPerBarUnit <= 1.0f ? 1 : 0;
    const int length = whole - s;

    PackedColor strip[4];
    for (PackedColor& c : strip) {
        c.Set(255, 255, 255, 0);
        c.a = HalfByte(static_cast<int>(frac * 255.0f));
    }
    PackedColor bar = GetNormalColor();
    if (IsFlashing()) {
        const float duration = TemplateFlashTime();
        const int k = duration != 0.0f ? static_cast<int>(std::floor(256.0f * m_fFlashTime / duration)) : 0;
        bar.r = Toward(bar.r, m_FlashColor.r, k);
        bar.g = Toward(bar.g, m_FlashColor.g, k);
        bar.b = Toward(bar.b, m_FlashColor.b, k);
        bar.a = Toward(bar.a, m_FlashColor.a, k);
    }
    const PackedColor corners[4] = {bar, bar, bar, bar};
    const PackedColor* colours = p.Int(Def::ColorSource, 0) == 1 ? corners : nullptr;
    const int x = static_cast<int>(pos.x), y = static_cast<int>(pos.y);
    const float fx = std::trunc(pos.x), fy = std::trunc(pos.y);
    auto stripAt = [&](int dx, int dy, int w, int h) {
        texture->Render(fx + static_cast<float>(dx), fy + static_cast<float>(dy), static_cast<float>(tx + dx),
                        static_cast<float>(ty + dy), static_cast<float>(w), static_cast<float>(h), strip,
                        1.0f, 1.0f);
    };
    // Under a pixel there is no bar piece, only the strip (a width of -1 would be asked otherwise).
    switch (p.Int(Def::DecrementDir, 0)) {
        case 0:
            if (length > 0)
                texture->Render(x + empty + s, y, tx + empty + s, ty, length, th, nullptr, 0, nullptr, 1.0f,
                                1.0f);
            if (s) stripAt(empty, 0, 1, th);
            break;
        case 1:
            if (length > 0) texture->Render(x, y, tx, ty, length, th, nullptr, 0, nullptr, 1.0f, 1.0f);
            if (s) stripAt(whole - 1, 0, 1, th);
            break;
        case 2:
            if (length > 0)
                texture->Render(x, y + empty + s, tx, ty + empty + s, th, length, nullptr, 0, colours, 1.0f,
                                1.0f);
            if (s) stripAt(0, empty, th, 1);
            break;
        default:
            if (length > 0)
                texture->Render(fx, fy, static_cast<float>(tx), static_cast<float>(ty),
                                static_cast<float>(th), static_cast<float>(length), colours, 1.0f, 1.0f);
            if (s) stripAt(0, whole - 1, th, 1);
            break;
    }
    texture->Release(0);
}
