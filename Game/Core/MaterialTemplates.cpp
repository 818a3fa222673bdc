#include "Game/Core/MaterialTemplates.h"

#include "Engine/Core/GameState.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
// "Default Material Properties" of "Level Properties".
constexpr int kDefaultMatParam = 91;
}  // namespace

ObjectTemplate* GetClassTemplateFromTexture(DataUnitID id) {
    Texture* texture = g_pTexturedb ? g_pTexturedb->GetTextureFromId(id) : nullptr;
    if (texture) {
        const int index = texture->GetClassTemplate();
        texture->Release(0);
        if (ObjectTemplate* row = g_pTemplatedb->GetTemplate(index)) return row;
    }
    ParamClass* level = g_pGameState ? g_pGameState->GetLevelParams() : nullptr;
    const int* value = level ? level->GetPointer(kDefaultMatParam, -1) : nullptr;
    // The level's own block keeps template ids.
    if (!value || *value == -1) return nullptr;
    return g_pTemplatedb->GetTemplate(g_pTemplatedb->GetIndexFromId(static_cast<DataUnitID>(*value)));
}
