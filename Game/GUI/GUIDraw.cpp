// The element's own drawing: the shaded background and textured border DrawAll puts behind every
// element with a template, and the rectangles and texture pieces screens draw. Every call draws at
// once through the texture's screen-space renders, so later draws cover earlier ones.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUI.h"
#include "Game/GUI/Interface.h"

namespace {
using Def = GUI::CommonDef;
using BorderDef = GUIBorderDef;

Output& Console() { return *g_Debug.GetOutput(); }

struct Corners {
    explicit Corners(PackedColor c) : c{c, c, c, c} {}
    PackedColor c[4];
};

PackedColor White(int alpha) {
    PackedColor colour;
    colour.Set(255, 255, 255, static_cast<unsigned int>(alpha));
    return colour;
}

// The white texture for a fill, with a reference; null (and nothing drawn) without the UI template
// or a valid white texture.
Texture* FillTexture() {
    if (!Interface::GetUITemplate()) {
        Console().Error("Couldn't get UI template!");
        return nullptr;
    }
    Texture* white = Interface::GetWhiteTexture();
    if (white && !white->IsValid()) {
        white->Release(0);
        return nullptr;
    }
    return white;
}
}  // namespace

void GUI::DrawShadedBackground() {
    ObjectTemplate* row = GetTemplate();
    if (!row) return;
    const ParamClass& p = row->GetParams();
    const float transparency = p.Float(Def::Transparency, 100.0f);
    if (transparency >= 99.9f) return;
    int index = Def::BackgroundColor;
    if (m_eStatus == eGUIFocused) index = Def::FocusedBackgroundColor;
    if (m_eStatus == eGUIInactive) index = Def::DimBackgroundColor;
    const PackedColor colour(static_cast<unsigned int>(p.Int(index, 0)));
    DrawFilledRect(
        m_vPosition, m_vSize,
        ColorWithAlpha(colour, static_cast<int>(m_fAlpha * (1.0f - transparency * 0.01f) * 255.0f)));
}

void GUI::DrawFilledRect(VECTOR2D pos, VECTOR2D size, const PackedColor& colour) {
    Texture* white = FillTexture();
    if (!white) return;
    if (m_pParent) {
        const GUIClipRect clip = m_pParent->GetClipRect();
        const float left = std::fmax(pos.x, clip.left), top = std::fmax(pos.y, clip.top);
        const float right = std::fmin(pos.x + size.x, clip.right),
                    bottom = std::fmin(pos.y + size.y, clip.bottom);
        pos = {left, top};
        size = {right - left, bottom - top};
    }
    if (size.x >= 0.0f && size.y >= 0.0f) {
        Corners c(colour);
        white->Render(pos.x, pos.y, 0.0f, 0.0f, size.x, size.y, c.c, 1.0f, -1.0f);
    }
    white->Release(0);
}

void GUI::DrawOutlineRect(VECTOR2D pos, const VECTOR2D& size, const PackedColor& colour) {
    Texture* white = FillTexture();
    if (!white) return;
    Corners c(colour);
    white->Render(pos.x, pos.y, 0.0f, 0.0f, size.x, 1.0f, c.c, 1.0f, -1.0f);
    white->Render(pos.x, pos.y + size.y, 0.0f, 0.0f, size.x, 1.0f, c.c, 1.0f, -1.0f);
    white->Render(pos.x, pos.y, 0.0f, 0.0f, 1.0f, size.y, c.c, 1.0f, -1.0f);
    white->Render(pos.x + size.x, pos.y, 0.0f, 0.0f, 1.0f, size.y, c.c, 1.0f, -1.0f);
    white->Release(0);
}

void GUI::DrawBox(const VECTOR2D& pos, const VECTOR2D& size, EGUIBorderStyle style, const PackedColor& colour,
                  bool filled, const PackedColor* fillColour) {
    if (filled) {
        DrawFilledRect(pos, size, fillColour ? *fillColour : colour);
        if (style == eGUIBorderNone) return;
    } else if (style == eGUIBorderNone) {
        Console().Error("Drawing an unfilled box with no border is pointless!");
        return;
    }
    DrawOutlineRect(pos, size, colour);
}

void GUI::DrawBorder(int borderTemplate, int sizePx) const {
    ObjectTemplate* row = g_Templatedb.GetTemplate(borderTemplate);
    if (!row || sizePx < 1) return;
    if (!row->IsResolved()) g_Templatedb.ResolveTemplate(borderTemplate, nullptr);
    const ParamClass& p = row->GetParams();
    const int C = p.Int(BorderDef::CornerSize, 0), TX = p.Int(BorderDef::TopLeftX, 0),
              TY = p.Int(BorderDef::TopLeftY, 0), IW = p.Int(BorderDef::InsideWidth, 0),
              IH = p.Int(BorderDef::InsideHeight, 0);
    // A border without corners or inside would divide by zero.
    if (C == 0 || IW == 0 || IH == 0) return;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(p.Int(BorderDef::Texture, 0)));
    if (!texture) return;
    const float s = static_cast<float>(sizePx) / static_cast<float>(C);
    const int I = static_cast<int>(static_cast<float>(p.Int(BorderDef::InnerOffset, 0)) * s);
    const int W = std::max(0, static_cast<int>(m_vSize.x) - 2 * I);
    const int H = std::max(0, static_cast<int>(m_vSize.y) - 2 * I);
    const int X0 = static_cast<int>(m_vPosition.x) - sizePx + I;
    const int Y0 = static_cast<int>(m_vPosition.y) - sizePx + I;
    const float sx = static_cast<float>(W) / static_cast<float>(IW);
    const float sy = static_cast<float>(H) / static_cast<float>(IH);
    PackedColor colour = White(static_cast<int>(m_fAlpha * 255.0f));
    Corners c(colour);
    const bool repeat = p.Int(BorderDef::BorderRepeat, 0) != 0;
    auto piece = [&](int x, int y, int srcX, int srcY, int srcW, int srcH, float scaleX, float scaleY) {
        texture->Render(x, y, srcX, srcY, srcW, srcH, nullptr, 0, c.c, scaleX, scaleY);
    };
    auto tiled = [&](int x, int y, int srcX, int srcY, int srcW, int srcH, float destW, float destH) {
        DrawTextureRect(texture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(srcX),
                        static_cast<float>(srcY), static_cast<float>(srcW), static_cast<float>(srcH), colour,
                        destW / static_cast<float>(srcW), destH / static_cast<float>(srcH), s, s);
    };
    const float size = static_cast<float>(sizePx);
    piece(X0, Y0, TX, TY, C, C, s, s);
    if (repeat) {
        tiled(X0 + sizePx, Y0, TX + C, TY, IW, C, static_cast<float>(W), size);
        tiled(X0, Y0 + sizePx, TX, TY + C, C, IH, size, static_cast<float>(H));
        tiled(X0 + sizePx, Y0 + sizePx + H, TX + C, TY + C + IH, IW, C, static_cast<float>(W), size);
        tiled(X0 + sizePx + W, Y0 + sizePx, TX + C + IW, TY + C, C, IH, size, static_cast<float>(H));
    } else {
        piece(X0 + sizePx, Y0, TX + C, TY, IW, C, sx, s);
        piece(X0, Y0 + sizePx, TX, TY + C, C, IH, s, sy);
        piece(X0 + sizePx, Y0 + sizePx + H, TX + C, TY + C + IH, IW, C, sx, s);
        piece(X0 + sizePx + W, Y0 + sizePx, TX + C + IW, TY + C, C, IH, s, sy);
    }
    piece(X0 + sizePx + W, Y0, TX + C + IW, TY, C, C, s, s);
    piece(X0 + sizePx, Y0 + sizePx, TX + C, TY + C, IW, IH, sx, sy);
    piece(X0, Y0 + sizePx + H, TX, TY + C + IH, C, C, s, s);
    piece(X0 + sizePx + W, Y0 + sizePx + H, TX + C + IW, TY + C + IH, C, C, s, s);
    texture->Release(0);
}

void GUI::DrawTextureRect(Texture* texture, const VECTOR2D& srcPos, const VECTOR2D& srcSize,
                          VECTOR2D screenPos, const VECTOR2D& destSize, const PackedColor& colour,
                          bool repeat, float scaleX, float scaleY) const {
    if (!texture || texture->IsInvalid() || srcSize.x == 0.0f || srcSize.y == 0.0f) return;
    Corners c(colour);
    if (!repeat) {
        texture->Render(screenPos.x, screenPos.y, srcPos.x, srcPos.y, srcSize.x, srcSize.y, c.c,
                        destSize.x / srcSize.x, destSize.y / srcSize.y);
        return;
    }
    // Tiles of no size would never cover the destination.
    if (scaleX <= 0.0f || scaleY <= 0.0f) return;
    const float tileW = scaleX * srcSize.x, tileH = scaleY * srcSize.y;
    const int nx = static_cast<int>(destSize.x / tileW), ny = static_cast<int>(destSize.y / tileH);
    const float restW = std::fmod(destSize.x, tileW), restH = std::fmod(destSize.y, tileH);
    float y = screenPos.y;
    for (int row = 0; row <= ny; ++row) {
        const float h = row == ny ? restH / scaleY : srcSize.y;
        float x = screenPos.x;
        for (int col = 0; col <= nx; ++col) {
            const float w = col == nx ? restW / scaleX : srcSize.x;
            texture->Render(x, y, srcPos.x, srcPos.y, w, h, c.c, scaleX, scaleY);
            x += tileW;
        }
        y += tileH;
    }
}

void GUI::DrawTextureRect(Texture* texture, float x, float y, float srcX, float srcY, float srcW, float srcH,
                          PackedColor& colour, float countX, float countY, float scaleX, float scaleY) const {
    DrawTextureRect(texture, {srcX, srcY}, {srcW, srcH}, {x, y}, {countX * srcW, countY * srcH}, colour, true,
                    scaleX, scaleY);
}

void GUI::DrawTexture(Texture* texture, const VECTOR2D& screenPos, const VECTOR2D& srcSize,
                      const VECTOR2D& srcPos, int alpha) const {
    if (!texture || texture->IsInvalid()) return;
    const float sx = std::trunc(srcPos.x), sy = std::trunc(srcPos.y);
    VECTOR2D size = srcSize;
    if (srcSize.x * srcSize.x + srcSize.y * srcSize.y < FLT_MIN)
        size = {static_cast<float>(texture->Width()) - sx, static_cast<float>(texture->Height()) - sy};
    Corners c(White(alpha));
    texture->Render(std::trunc(screenPos.x), std::trunc(screenPos.y), sx, sy, size.x, size.y, c.c, 1.0f,
                    1.0f);
}

void GUI::DrawTexture(int textureId, const VECTOR2D& screenPos, const VECTOR2D& srcSize,
                      const VECTOR2D& srcPos, int alpha) const {
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(textureId));
    if (!texture) return;
    if (!texture->IsInvalid()) DrawTexture(texture, screenPos, srcSize, srcPos, alpha);
    texture->Release(0);
}
