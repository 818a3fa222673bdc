// The layout controls: the horizontal and vertical boxes, the rule and the texture rectangle.
#include <algorithm>

#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIControls.h"

namespace {
// A padding in percent of the display's height, in double precision as the designers' tables were.
float PaddingPixels(float percent) {
    return static_cast<float>(static_cast<double>(percent) *
                              (static_cast<double>(GUI::DisplayHeight()) * 0.01));
}
}  // namespace

// ---- Shared by the controls ------------------------------------------------------------------------

void GUIControl::SetStatusWithChildren(EGUIState status) {
    GUI::SetStatus(status);
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->SetStatus(status);
}

GUIControl_Text* GUIControl::AddTemplateLabel(int templateId, int textParam) {
    if (ParamInt(textParam, -1) == -1) return nullptr;
    auto* label = new GUIControl_Text(templateId, 0);
    Add(label);
    return label;
}

// ---- Boxes ------------------------------------------------------------------------------------------

GUIControl_HBox::GUIControl_HBox(int templateId) : GUIControl(templateId) {
    if (GetTemplate()) {
        SetPaddingPc(ParamFloat(Def::VPadding, 0.0f));
        return;
    }
    m_FocusColor.Set(255, 255, 255, 255);
    m_FocusColor.a = 0;
}

void GUIControl_HBox::SetPaddingPc(float percent) { m_fPadding = PaddingPixels(percent); }

void GUIControl_HBox::SetStatus(EGUIState status) { SetStatusWithChildren(status); }

bool GUIControl_HBox::Setup() {
    float cursor = m_vPosition.x, height = 0.0f;
    for (int i = 0; i < m_Children.Count(); ++i) {
        GUI* child = m_Children[i];
        child->MoveTo({cursor, m_vPosition.y});
        cursor += child->GetSize().x + m_fPadding;
        height = std::max(height, child->GetSize().y);
    }
    // An empty box keeps the size it was given.
    if (m_Children.Count() > 0) {
        const GUI* last = m_Children[m_Children.Count() - 1];
        m_vSize = {last->GetPosition().x + last->GetSize().x - m_vPosition.x, height};
    }
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->AlignToParent(false, true);
    return GUI::Setup();
}

bool GUIControl_HBox::DrawBeforeChildren() {
    if (m_eStatus == eGUIFocused) {
        PackedColor white;
        white.Set(255, 255, 255, 255);
        DrawBox(m_vPosition, m_vSize, eGUIBorderNone, white, true, &m_FocusColor);
    }
    return true;
}

GUIControl_VBox::GUIControl_VBox(int templateId) : GUIControl(templateId) {
    if (GetTemplate()) SetPaddingPc(ParamFloat(Def::VPadding, 0.0f));
}

void GUIControl_VBox::SetPaddingPc(float percent) { m_fPadding = PaddingPixels(percent); }

void GUIControl_VBox::SetStatus(EGUIState status) { SetStatusWithChildren(status); }

bool GUIControl_VBox::Setup() {
    float cursor = m_vPosition.y, width = 0.0f;
    for (int i = 0; i < m_Children.Count(); ++i) {
        GUI* child = m_Children[i];
        child->MoveTo({m_vPosition.x, cursor});
        cursor += child->GetSize().y + m_fPadding;
        width = std::max(width, child->GetSize().x);
    }
    if (m_Children.Count() > 0) {
        const GUI* last = m_Children[m_Children.Count() - 1];
        m_vSize = {width, last->GetPosition().y + last->GetSize().y - m_vPosition.y};
    }
    for (int i = 0; i < m_Children.Count(); ++i) m_Children[i]->AlignToParent(true, false);
    return GUI::Setup();
}

// ---- Rule -------------------------------------------------------------------------------------------

GUIControl_HRule::GUIControl_HRule(int templateId) : GUIControl(-1) {
    GUI::Init(templateId, UserInterfacePropertiesDef::DefaultHRule);
    if (!GetTemplate()) return;
    m_Color = PackedColor(static_cast<unsigned int>(ParamInt(Def::Color, 0)));
    m_fThickness = ParamFloat(Def::Thickness, 0.0f);
}

bool GUIControl_HRule::Setup() {
    if (m_pParent) m_vSize.x = m_pParent->GetSize().x;
    return true;
}

bool GUIControl_HRule::DrawBeforeChildren() {
    DrawFilledRect({m_vPosition.x, m_vPosition.y + (m_vSize.y - m_fThickness) / 2.0f},
                   {m_vSize.x, m_fThickness}, m_Color);
    return true;
}

// ---- Texture rectangle ------------------------------------------------------------------------------

GUIControl_Texture::GUIControl_Texture(int templateId, int textureId, const VECTOR2D* sourcePosition,
                                       const VECTOR2D* sourceSize, bool flipVertical)
    : GUIControl(-1) {
    GUI::Init(templateId, 0);
    m_bFlip = flipVertical ? 1 : 0;
    if (textureId != -1) {
        SetTexture(textureId, sourcePosition, sourceSize);
    } else if (GetTemplate()) {
        const VECTOR2D pos{ParamFloat(Def::SrcPosX, 0.0f), ParamFloat(Def::SrcPosY, 0.0f)};
        const VECTOR2D size{ParamFloat(Def::SrcSizeX, 0.0f), ParamFloat(Def::SrcSizeY, 0.0f)};
        SetTexture(ParamInt(Def::Texture, 0), &pos, &size);
    }
}

void GUIControl_Texture::SetTexture(int textureId, const VECTOR2D* sourcePosition,
                                    const VECTOR2D* sourceSize) {
    m_TextureId = static_cast<DataUnitID>(textureId);
    if (sourcePosition) m_vSourcePos = *sourcePosition;
    if (sourceSize) m_vSourceSize = *sourceSize;
    NeedToSetup();
}

bool GUIControl_Texture::Setup() {
    Texture* texture = g_Texturedb.GetTextureFromId(m_TextureId);
    if (!texture) return false;
    const bool ready = texture->IsValid() && texture->Width() != 0;
    if (ready) {
        if (m_vSourceSize.x == 0.0f) m_vSourceSize.x = static_cast<float>(texture->Width());
        if (m_vSourceSize.y == 0.0f) m_vSourceSize.y = static_cast<float>(texture->Height());
        m_vSize = m_vSourceSize;
    }
    texture->Release(0);
    return ready;
}

bool GUIControl_Texture::DrawBeforeChildren() {
    Texture* texture = g_Texturedb.GetTextureFromId(m_TextureId);
    if (!texture) return true;
    if (texture->IsValid()) {
        float left = m_vPosition.x, top = m_vPosition.y;
        float right = left + m_vSourceSize.x, bottom = top + m_vSourceSize.y;
        float sx = m_vSourcePos.x, sy = m_vSourcePos.y;
        if (m_pParent) {
            const GUIClipRect clip = m_pParent->GetClipRect();
            if (clip.left > left) {
                sx += clip.left - left;
                left = clip.left;
            }
            if (clip.top > top) {
                sy += clip.top - top;
                top = clip.top;
            }
            right = std::min(right, clip.right);
            bottom = std::min(bottom, clip.bottom);
        }
        const float w = std::min(right - left, static_cast<float>(texture->Width()));
        const float h = std::min(bottom - top, static_cast<float>(texture->Height()));
        PackedColor white;
        white.Set(255, 255, 255, 255);
        const PackedColor c = ColorWithAlpha(white, static_cast<int>(m_fAlpha * 255.0f));
        const PackedColor corners[4] = {c, c, c, c};
        if (w > 0.0f && h > 0.0f) {
            if (!m_bFlip) {
                texture->Render(left, top, sx, sy, w, h, corners, m_vScale.x, m_vScale.y);
            } else {
                const float flippedY = static_cast<float>(texture->Height()) - sy - h;
                texture->Render(static_cast<int>(left), static_cast<int>(top), static_cast<int>(sx),
                                static_cast<int>(flippedY), static_cast<int>(w), static_cast<int>(h), nullptr,
                                2, corners, m_vScale.x, m_vScale.y);
            }
        }
    }
    texture->Release(0);
    return true;
}
