// The textures of a material table taken for one draw or build, used by the land's splats and
// the objects' drawing alike.
#pragma once

#include "Shared/Dynarray.h"

class MaterialTable;
class Texture;
class Waveform;

// Every texture taken holds a reference until Release.
struct LandMaterialLookup {
    DynamicArrayND<Texture*, 0> m_daTextures;
    const MaterialTable* m_pTable = nullptr;
    Waveform* m_pWaveform = nullptr;

    void SetUp(const MaterialTable* table);
    // The valid texture of material i, or null (taken once, then cached).
    Texture* Get(int i);
    // Takes every material's texture; false when any is missing or still loading.
    bool TakeAll();
    void Release();
};
