#include "Game/GUI/GUIBackground.h"

#include "Engine/Render/Display.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {
using Def = ScreenBackgroundDef;
constexpr int kPieces = 6;
constexpr int kOrder[kPieces] = {Def::UL, Def::UC, Def::UR, Def::LL, Def::LC, Def::LR};
}  // namespace

bool GUIBackground::GetTextureIds(unsigned int* ids) const {
    ObjectTemplate* row = g_Templatedb.GetTemplate(m_iTemplateId);
    if (!row) return false;
    if (!row->IsResolved()) g_Templatedb.ResolveTemplate(m_iTemplateId, nullptr);
    for (int i = 0; i < kPieces; ++i) ids[i] = static_cast<unsigned int>(row->GetParams().Int(kOrder[i], 0));
    return true;
}

bool GUIBackground::Prefetch() {
    if (m_iTemplateId == -1) return true;
    unsigned int ids[kPieces];
    if (!GetTextureIds(ids)) return false;
    bool all = true;
    for (unsigned int id : ids)
        if (g_Texturedb.Prefetch(id, 0, ePrefetchLeave, true) != eDataUnitValid) all = false;
    return all;
}

bool GUIBackground::Render() {
    if (m_iTemplateId == -1) return true;
    unsigned int ids[kPieces];
    if (!GetTextureIds(ids) || !g_pDisplay) return false;
    for (unsigned int id : ids)
        if (g_Texturedb.Prefetch(id, 0, ePrefetchLeave, true) != eDataUnitValid) return false;
    Texture* textures[kPieces];
    for (int i = 0; i < kPieces; ++i) textures[i] = g_Texturedb.GetTextureFromId(ids[i]);
    const int W = g_pDisplay->GetWidth(), H = g_pDisplay->GetHeight();
    if (textures[0] && textures[0]->Width() > 0 && textures[0]->Height() > 0) {
        const float w = static_cast<float>(textures[0]->Width()),
                    h = static_cast<float>(textures[0]->Height());
        const float sx = static_cast<float>(W) / (3.0f * w), sy = static_cast<float>(H) / (2.0f * h);
        const float t = static_cast<float>(static_cast<int>(w * sx));
        const float c = static_cast<float>(W / 2);
        const int columns[3] = {static_cast<int>(c - 1.5f * t), static_cast<int>(c - 0.5f * t),
                                static_cast<int>(c + 0.5f * t)};
        const int rows[2] = {H / 2 - static_cast<int>(h * sy), H / 2};
        RECT clip{0, 0, W, H};
        for (int i = 0; i < kPieces; ++i) {
            Texture* piece = textures[i];
            if (!piece) continue;
            piece->Render(columns[i % 3], rows[i / 3], 0, 0, piece->Width(), piece->Height(), &clip, 0,
                          nullptr, sx, sy);
        }
    }
    for (Texture* piece : textures)
        if (piece) piece->Release(0);
    return true;
}
