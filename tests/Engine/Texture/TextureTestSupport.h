// Fixtures of the texture tests: a recording GS backend, test images, and the loader fixture with
// a texture database written by the content tool.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Texture/TextureHardware.h"
#include "tools/lib/TextureWriter.h"

namespace textest {

// A GS side that places every texture and counts what it was asked.
class FakeBackend : public TextureHardware::Backend {
public:
    unsigned int caps = TextureHardware::kConsoleCaps;
    bool allowPlace = true;
    bool stageHolds = false;  // RemoveTextureFromAllStages finds the texture current
    int places = 0, reserveOnly = 0, uploads = 0, releases = 0, syncs = 0, newest = 0;
    int nextId = 0;

    unsigned int GetRenderCaps() override { return caps; }
    bool RemoveTextureFromAllStages(Texture* t, bool) override {
        if (!stageHolds || !t->IsHardwareLocked()) return false;
        stageHolds = false;
        t->HardwareUnlock(false);
        return true;
    }
    void ReleaseTextureOnHardware(Texture* t) override {
        ++releases;
        t->SetCacheID(-1);
    }
    bool AllocateTextureAndDownload(Texture* t, bool reserve) override {
        if (!allowPlace) return false;
        ++places;
        if (reserve) ++reserveOnly;
        t->SetCacheID(nextId++);
        t->SetGSLocation(0x348000);
        if (!reserve) ++uploads;
        return true;
    }
    int UploadTexture(Texture*) override {
        ++uploads;
        return 0;
    }
    int DownloadTexture(Texture*) override { return -6; }
    void MakeEntryNewest(int) override { ++newest; }
    void SyncDMA() override { ++syncs; }
};

// Installs a FakeBackend for the life of a test.
class BackendScope {
public:
    BackendScope() { m_pPrevious = TextureHardware::SetBackend(&backend); }
    ~BackendScope() { TextureHardware::SetBackend(m_pPrevious); }
    FakeBackend backend;

private:
    TextureHardware::Backend* m_pPrevious;
};

// A w x h image whose every pixel differs: red from x, green from y, blue and alpha mixed.
inline tools::Image TestImage(int w, int h, bool translucent = true) {
    tools::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            p[3] = translucent ? static_cast<uint8_t>(((x + y) & 1) ? 255 : 64) : 255;
        }
    return image;
}

// A texture unit written by the tool into a database of its own, loaded through the loader.
class TextureLoaderFixture : public datatest::LoaderFixture {
protected:
    static constexpr DatabaseID kDb = 0x21;

    void SetUp() override {
        datatest::LoaderFixture::SetUp();
        ErrorSink::Clear();
    }
    void TearDown() override {
        g_Texturedb.FlushAll(true, 0);
        g_Texturedb.SetMemoryLimit(TextureDataBase::kDefaultMemoryLimit);
        datatest::LoaderFixture::TearDown();
    }

    // Writes the units and adds the database; each entry is (unit, resource bytes).
    void WriteTextures(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& units,
                       const std::string& name = "TEXDB") {
        tools::DatabaseWriter db(HostBase(name), kDb);
        for (const auto& [unit, bytes] : units)
            db.AddResource(eDataTypeTexture, unit, tools::kTextureResourceType, bytes);
        ASSERT_TRUE(db.Write());
        ASSERT_EQ(AddAndLoad(name), 0);
    }

    // The texture once its load has ended (valid or invalid), with the caller's reference.
    Texture* Load(uint16_t unit) {
        Texture* t = g_Texturedb.GetTextureFromId((static_cast<uint32_t>(kDb) << 16) | unit);
        if (!t) return nullptr;
        EXPECT_TRUE(datatest::SpinUntil([t] { return !t->IsPending(); }));
        return t;
    }
};

}  // namespace textest
