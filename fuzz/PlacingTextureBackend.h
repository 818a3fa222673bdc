// The GS side of the texture fuzz targets: every texture finds room, nothing is sent or drawn.
#pragma once

#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureHardware.h"

namespace fuzz {

class PlacingTextureBackend : public TextureHardware::Backend {
public:
    unsigned int GetRenderCaps() override { return TextureHardware::kConsoleCaps; }
    bool RemoveTextureFromAllStages(Texture*, bool) override { return false; }
    void ReleaseTextureOnHardware(Texture* t) override { t->SetCacheID(-1); }
    bool AllocateTextureAndDownload(Texture* t, bool) override {
        t->SetCacheID(1);
        t->SetGSLocation(0x348000);
        return true;
    }
    int UploadTexture(Texture*) override { return 0; }
    int DownloadTexture(Texture*) override { return -6; }
    void MakeEntryNewest(int) override {}
    void SyncDMA() override {}
};

}  // namespace fuzz
