#include "Game/HUD/HUDTexture.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
using Def = HUDTexture::Def;

// The texture with a reference while it is valid; null (and no reference) otherwise.
Texture* Valid(DataUnitID id) {
    Texture* texture = g_Texturedb.GetTextureFromId(id);
    if (!texture) return nullptr;
    if (!texture->IsValid()) {
        texture->Release(0);
        return nullptr;
    }
    return texture;
}
}  // namespace

HUDTexture::HUDTexture(int templateId) : HUDElement(templateId) {
    if (!GetTemplate()) {
        g_Debug.GetOutput()->Error("No template object found for Global HUDs");
        return;
    }
    m_Texture = static_cast<DataUnitID>(ParamInt(Def::Texture, 0));
}

bool HUDTexture::Setup() {
    Texture* texture = m_Texture != 0 ? Valid(m_Texture) : nullptr;
    if (!texture) return false;
    if (m_vSize.x <= 1.0f || m_vSize.y <= 1.0f)
        m_vSize = {static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    const bool done = GUI::Setup();
    texture->Release(0);
    return done;
}

VECTOR2D HUDTexture::GetCenter() const {
    Texture* texture = m_Texture != 0 ? Valid(m_Texture) : nullptr;
    if (!texture) return {0.0f, 0.0f};
    texture->Release(0);
    return {m_vPosition.x + m_vSize.x * 0.5f, m_vPosition.y + m_vSize.y * 0.5f};
}

bool HUDTexture::DrawBeforeChildren() {
    ObjectTemplate* row = GetTemplate();
    if (!row) return true;
    Texture* texture = m_Texture != 0 ? Valid(m_Texture) : nullptr;
    if (!texture) return true;
    const ParamClass& p = row->GetParams();
    // The texel rectangle's size, not the element's (which shares the names XSize and YSize).
    float w = p.Float(Def::XSize_458, 0.0f), h = p.Float(Def::YSize_458, 0.0f);
    if (w <= 1.0f || h <= 1.0f) {
        w = static_cast<float>(texture->Width());
        h = static_cast<float>(texture->Height());
    }
    PackedColor c[4];
    for (PackedColor& corner : c) corner.Set(255, 255, 255, static_cast<unsigned int>(m_fAlpha * 255.0f));
    texture->Render(static_cast<int>(m_vPosition.x), static_cast<int>(m_vPosition.y),
                    static_cast<int>(p.Float(Def::XOffset, 0.0f)),
                    static_cast<int>(p.Float(Def::YOffset, 0.0f)), static_cast<int>(w), static_cast<int>(h),
                    nullptr, 0, c, m_vSize.x / w, m_vSize.y / h);
    texture->Release(0);
    return true;
}
