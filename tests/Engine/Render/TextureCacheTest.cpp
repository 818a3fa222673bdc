// The GS texture cache: placement, least-recently-used eviction (same size first, then oldest),
// locked textures kept, and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Render/RendererBase.h"
#include "Engine/Render/TextureCache_PS2.h"
#include "Engine/Texture/Texture.h"

namespace {
namespace texturecachetest_cpp {

constexpr uint32_t kBase = 0x348000;
constexpr uint32_t kSize = 0xB8000;

class TextureCacheTest : public testing::Test {
protected:
    void SetUp() override { g_pRender = nullptr; }
    void TearDown() override {
        cache.ClearCache();
        for (Texture* t : textures) delete t;
    }

    // A 32-bit square texture of `side` pixels: side * side * 4 bytes of GS memory.
    Texture* Make(int side, unsigned int flags = 0) {
        auto* t = new Texture(0);
        t->Create(static_cast<unsigned int>(side), static_cast<unsigned int>(side), 32, flags | 0x40,
                  nullptr);
        t->SetupGSRegisters();
        textures.push_back(t);
        return t;
    }
    static void Lock(Texture* t) {
        t->SetLockWord(t->GetLockWord() | Texture::kHardwareLocked);
        t->SetLockCount(1);
    }

    TextureCacheManager cache{kBase, kSize};
    std::vector<Texture*> textures;
};

TEST_F(TextureCacheTest, TexturesArePlacedOnBlocksAndRenderTargetsOnPages) {
    Texture* a = Make(8);  // 256 bytes
    Texture* b = Make(8, Texture::kRenderTarget);
    ASSERT_EQ(a->GetGSSize(), 256u);
    ASSERT_NE(cache.AddTexture(a), nullptr);
    ASSERT_NE(cache.AddTexture(b), nullptr);
    EXPECT_EQ(a->GetGSLocation(0), kBase);
    EXPECT_EQ(b->GetGSLocation(0) % 8192, 0u);
    EXPECT_GT(b->GetGSLocation(0), kBase);
    EXPECT_EQ((*a->GetRegisterTex0() & 0x3FFF), kBase / 256);
    EXPECT_EQ(cache.Newest(), b->GetCacheID());
    EXPECT_EQ(cache.Oldest(), a->GetCacheID());
}

TEST_F(TextureCacheTest, AFullAreaEvictsTheLeastRecentlyUsedOfTheSameSize) {
    std::vector<Texture*> resident;
    for (uint32_t i = 0; i < kSize / 4096; ++i) {
        Texture* t = Make(32);
        ASSERT_NE(cache.AddTexture(t), nullptr);
        resident.push_back(t);
    }
    // Using the oldest makes the second the least recently used.
    EXPECT_NE(cache.GetTexture(resident[0]), nullptr);
    EXPECT_EQ(cache.Newest(), resident[0]->GetCacheID());
    const uint32_t place = resident[1]->GetGSLocation(0);
    Texture* next = Make(32);
    ASSERT_NE(cache.AddTexture(next), nullptr);
    EXPECT_EQ(resident[1]->GetCacheID(), -1);
    EXPECT_EQ(resident[1]->GetVersionState(), eTextureVersionSoftware);
    EXPECT_EQ(next->GetGSLocation(0), place);
    for (size_t i = 2; i < resident.size(); ++i) EXPECT_NE(resident[i]->GetCacheID(), -1);
}

TEST_F(TextureCacheTest, TheSameSizePassSkipsLockedTexturesAndReleasesAtMostOne) {
    std::vector<Texture*> small;
    for (uint32_t i = 0; i < kSize / 4096; ++i) {
        Texture* t = Make(32);
        ASSERT_NE(cache.AddTexture(t), nullptr);
        small.push_back(t);
    }
    Lock(small[0]);
    Texture* next = Make(32);
    ASSERT_NE(cache.AddTexture(next), nullptr);
    EXPECT_NE(small[0]->GetCacheID(), -1);
    EXPECT_EQ(small[1]->GetCacheID(), -1);
    EXPECT_NE(small[2]->GetCacheID(), -1);
    small[0]->SetLockWord(0);
    small[0]->SetLockCount(0);
}

TEST_F(TextureCacheTest, ALockedOldestTextureStopsEviction) {
    std::vector<Texture*> resident;
    for (uint32_t i = 0; i < kSize / 4096; ++i) {
        Texture* t = Make(32);
        ASSERT_NE(cache.AddTexture(t), nullptr);
        resident.push_back(t);
    }
    Lock(resident[0]);
    // 16 KB of a different size: no same-size candidate, and the oldest may not go.
    Texture* big = Make(64);
    EXPECT_EQ(cache.AddTexture(big), nullptr);
    EXPECT_EQ(big->GetCacheID(), -1);
    for (Texture* t : resident) EXPECT_NE(t->GetCacheID(), -1);
    resident[0]->SetLockWord(0);
    resident[0]->SetLockCount(0);
}

TEST_F(TextureCacheTest, ATextureLargerThanTheAreaEvictsUpToTheFirstLockAndFails) {
    std::vector<Texture*> resident;
    for (int i = 0; i < 6; ++i) {
        Texture* t = Make(32);
        ASSERT_NE(cache.AddTexture(t), nullptr);
        resident.push_back(t);
    }
    Lock(resident[3]);
    Texture* huge = Make(512);  // 1 MB
    EXPECT_EQ(cache.AddTexture(huge), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(resident[static_cast<size_t>(i)]->GetCacheID(), -1);
    for (int i = 3; i < 6; ++i) EXPECT_NE(resident[static_cast<size_t>(i)]->GetCacheID(), -1);
    resident[3]->SetLockWord(0);
    resident[3]->SetLockCount(0);
}

TEST_F(TextureCacheTest, GetTextureOnANonResidentTextureLeavesTheHistory) {
    Texture* a = Make(16);
    Texture* b = Make(16);
    Texture* loose = Make(16);
    cache.AddTexture(a);
    cache.AddTexture(b);
    EXPECT_EQ(cache.GetTexture(loose), nullptr);
    EXPECT_EQ(cache.Oldest(), a->GetCacheID());
    EXPECT_EQ(cache.Newest(), b->GetCacheID());
    cache.GetTexture(a);
    EXPECT_EQ(cache.Oldest(), b->GetCacheID());
    EXPECT_EQ(cache.Newest(), a->GetCacheID());
    // Freed entries are reused.
    const int id = a->GetCacheID();
    cache.RemoveTexture(a);
    cache.AddTexture(loose);
    EXPECT_EQ(loose->GetCacheID(), id);
}

TEST_F(TextureCacheTest, ClearingLeavesNothingResidentAndOneFreeBlock) {
    for (int i = 0; i < 20; ++i) cache.AddTexture(Make(8 << (i % 4)));
    Texture* locked = Make(16);
    cache.AddTexture(locked);
    locked->SetLockWord(Texture::kHardwareLocked | (1u << Texture::kSurfaceTypeShift));
    locked->SetLockCount(1);
    cache.ClearCache();
    for (Texture* t : textures) EXPECT_EQ(t->GetCacheID(), -1);
    EXPECT_FALSE(locked->IsHardwareLocked());
    EXPECT_EQ(locked->GetLockCount(), 0);
    ASSERT_EQ(cache.FreeList().Count(), 1);
    EXPECT_EQ(cache.FreeList().Head()->entry.size, kSize);
    EXPECT_EQ(cache.Oldest(), -1);
    EXPECT_EQ(cache.Newest(), -1);
}

TEST_F(TextureCacheTest, ThousandsOfAddsUsesAndEvictionsKeepTheBooks) {
    std::vector<Texture*> pool;
    for (int i = 0; i < 400; ++i) pool.push_back(Make(8 << (i % 5)));
    unsigned seed = 3;
    for (int step = 0; step < 20000; ++step) {
        seed = seed * 1103515245u + 12345u;
        Texture* t = pool[(seed >> 16) % pool.size()];
        if (t->InHardwareCache())
            ASSERT_NE(cache.GetTexture(t), nullptr);
        else
            ASSERT_NE(cache.AddTexture(t), nullptr);
    }
    // Every resident texture is in the history exactly once, and used memory matches.
    int linked = 0;
    unsigned int bytes = 0;
    for (int i = cache.Oldest(); i != -1; i = cache.Entry(i).newer) {
        ++linked;
        bytes += (cache.Entry(i).texture->GetGSSize() + 255u) & ~255u;
    }
    int resident = 0;
    for (Texture* t : pool) resident += t->InHardwareCache() ? 1 : 0;
    EXPECT_EQ(linked, resident);
    EXPECT_EQ(bytes, cache.GetUsed());
}

}  // namespace texturecachetest_cpp
}  // namespace
