// The game library's part in loading a texture, for tests that draw the demo's ground: the three
// ground textures get their texture sets (base tiling, weight and fade distances), as the demo's
// templates give them, so that their layers build splats; the water texture gets a water
// property of the template defaults.
#pragma once

#include "Engine/Texture/TextureDataBase.h"
#include "support/LevelTestSupport.h"

namespace landtest {

// The demo's ground textures and its splat base texture, and a texture the tests use as water.
constexpr int kGround[3] = {1048582, 1048583, 1048584};
constexpr int kSplatBase = 1048585;
constexpr int kWaterTexture = 1048586;

class TextureSets : public leveltest::LevelLibrary {
public:
    void ProcessTexture(Texture* texture) override {
        if (texture->GetID() == static_cast<DataUnitID>(kWaterTexture)) {
            auto* water = g_Texturedb.GetTextureProperty(16, eTexPropProcWaterTx);
            if (!water) water = g_Texturedb.CreateTextureProperty(16, eTexPropProcWaterTx);
            texture->SetPropertyClass(water);
            return;
        }
        static const struct {
            int tiling;
            float weight;
        } sets[3] = {{4, 1.0f}, {2, 2.0f}, {4, 3.0f}};
        for (int k = 0; k < 3; ++k) {
            if (texture->GetID() != static_cast<DataUnitID>(kGround[k])) continue;
            auto* set =
                static_cast<ProcTxTransSet*>(g_Texturedb.GetTextureProperty(13 + k, eTexPropProcTxTransSet));
            if (!set) {
                set = static_cast<ProcTxTransSet*>(
                    g_Texturedb.CreateTextureProperty(13 + k, eTexPropProcTxTransSet));
                set->SetTiling(sets[k].tiling);
                set->SetDefaultWeight(sets[k].weight);
                set->SetSplatFadeDistance(40.0f * 2048.0f);
            }
            texture->SetPropertyClass(set);
        }
    }
};

}  // namespace landtest
