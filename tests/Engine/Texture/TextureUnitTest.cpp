#include <cstring>

#include "ConsoleSdk/Gs/GsMemory.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "TextureTestSupport.h"

using textest::BackendScope;

namespace {

// A unique-identifier texture made outside any cache (deleted by the test).
Texture* Make(unsigned int w, unsigned int h, unsigned int bits, unsigned int flags = 0, int mipLog2 = 32) {
    auto* t = new Texture(0x1234);
    t->SetMipDistanceLog2(mipLog2);
    EXPECT_EQ(t->Create(w, h, bits, flags, nullptr), 0);
    return t;
}

uint16_t* Row16(Texture* t, int yFromTop) {
    return reinterpret_cast<uint16_t*>(t->GetSurface() + (t->Height() - 1 - yFromTop) * t->Pitch());
}

}  // namespace

TEST(TextureCreate, SizesRoundByTheRenderersCapabilities) {
    BackendScope scope;
    struct Case {
        unsigned int caps, flags;
        int width, height, pitch;
    } cases[] = {
        {0x1, 0, 128, 64, 256}, {0x3, 0, 128, 128, 256},         {0x3, 0x40, 100, 60, 200},
        {0x0, 0, 100, 60, 200}, {0x3, 0x40000000, 100, 60, 200},
    };
    for (const Case& c : cases) {
        scope.backend.caps = c.caps;
        Texture t(0x1234);
        ASSERT_EQ(t.Create(100, 60, 16, c.flags, nullptr), 0);
        EXPECT_EQ(t.Width(), c.width) << "caps " << c.caps << " flags " << c.flags;
        EXPECT_EQ(t.Height(), c.height);
        EXPECT_EQ(t.Pitch(), c.pitch);
        EXPECT_EQ(t.OrigWidth(), 100);
        EXPECT_EQ(t.OrigHeight(), 60);
        EXPECT_EQ(t.GetFlags() & 0x40, 0u) << "keep-size is cleared again";
    }
    Texture none(0x1234);
    EXPECT_EQ(none.Create(8, 8, 32, 0xC0000000u, nullptr), 1);
}

TEST(TextureCreate, MipLevelsWantedFollowWidthAndDistance) {
    struct Case {
        unsigned int width;
        int log2, wanted;
    } cases[] = {{256, 10, 4}, {32, 10, 2}, {8, 10, 0}, {1024, 15, 4}, {256, 16, 0}, {256, 32, 0}};
    for (const Case& c : cases) {
        Texture* t = Make(c.width, c.width, 16, 0, c.log2);
        EXPECT_EQ(t->GetMipLevelsWanted(), c.wanted) << c.width << " at " << c.log2;
        delete t;
    }
}

TEST(TextureLock, SharedLocksNestAndExclusiveOnesAreRefused) {
    Texture* t = Make(8, 8, 16);
    unsigned char* s = nullptr;
    ASSERT_EQ(t->SoftwareLock(&s, 1), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(t->SoftwareLock(nullptr, 1), 1) << "a second shared read lock nests";
    EXPECT_EQ(t->GetLockCount(), 2);
    EXPECT_EQ(t->SoftwareLock(nullptr, 8), 0) << "an exclusive request is refused";
    EXPECT_EQ(t->HardwareLock(1), 0) << "not hardware locked";
    t->SoftwareUnlock();
    t->SoftwareUnlock();
    EXPECT_EQ(t->SoftwareUnlock(), 0);
    ASSERT_EQ(t->SoftwareLock(nullptr, 0), 1);
    EXPECT_EQ(t->SoftwareLock(nullptr, 1), 0) << "flags 0 lock exclusively";
    t->SoftwareUnlock();
    delete t;
}

TEST(TextureLock, VersionStatesFollowWritesAndHardwareUse) {
    BackendScope scope;
    Texture* t = Make(16, 16, 32);
    EXPECT_EQ(t->GetVersionState(), eTextureVersionSame);
    ASSERT_EQ(t->SoftwareLock(nullptr, 2), 1);
    t->SoftwareUnlock();
    EXPECT_EQ(t->GetVersionState(), eTextureVersionSoftware);
    ASSERT_EQ(t->HardwareLock(1), 1);
    EXPECT_EQ(scope.backend.places, 1);
    EXPECT_EQ(scope.backend.reserveOnly, 0) << "flags 1 send the pixels";
    EXPECT_EQ(t->GetVersionState(), eTextureVersionSame);
    EXPECT_TRUE(t->GetFlags() & Texture::kGSRegistersSet);
    ASSERT_EQ(t->HardwareUnlock(true), 1);
    EXPECT_EQ(scope.backend.syncs, 1);
    EXPECT_EQ(t->GetVersionState(), eTextureVersionSame) << "a read-only hardware lock changes nothing";

    // Resident and written in main memory: the next hardware lock brings the GS copy up to date.
    ASSERT_EQ(t->SoftwareLock(nullptr, 3), 1);
    t->SoftwareUnlock();
    const int uploads = scope.backend.uploads;
    ASSERT_EQ(t->HardwareLock(2), 1);
    EXPECT_EQ(scope.backend.uploads, uploads + 1);
    EXPECT_EQ(scope.backend.newest, 1);
    t->HardwareUnlock(false);
    EXPECT_EQ(t->GetVersionState(), eTextureVersionHardware) << "the GS wrote into it";

    Texture* w = Make(16, 16, 32);
    ASSERT_EQ(w->HardwareLock(2), 1);
    EXPECT_EQ(scope.backend.reserveOnly, 1) << "a write-only lock reserves without sending";
    w->HardwareUnlock(false);
    scope.backend.allowPlace = false;
    Texture* full = Make(16, 16, 32);
    EXPECT_EQ(full->HardwareLock(1), 0) << "no room in the GS cache";
    delete full;
    delete w;
    delete t;
}

TEST(TextureLock, ASoftwareLockTakesATextureOffItsStage) {
    BackendScope scope;
    Texture* t = Make(16, 16, 32);
    ASSERT_EQ(t->HardwareLock(1), 1);
    EXPECT_EQ(t->SoftwareLock(nullptr, 2), 0) << "held by the GS and not current anywhere";
    scope.backend.stageHolds = true;
    EXPECT_EQ(t->SoftwareLock(nullptr, 2), 1) << "retried once the renderer let it go";
    EXPECT_TRUE(t->IsSoftwareLocked());
    EXPECT_FALSE(t->IsHardwareLocked());
    t->SoftwareUnlock();
    delete t;
}

TEST(TextureRelease, ForeignSurfacesAndSharedPalettesAreLeftAlone) {
    // A mip level shares its parent's palette (flag 0x20); the parent owns it.
    Texture* top = Make(16, 16, 8, 0, 10);
    TexturePalette* palette = top->GetPalette();
    ASSERT_EQ(top->CreateMipMaps(), 1);
    Texture* level = top->PeekMipMap();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetPalette(), palette);
    EXPECT_TRUE(level->GetFlags() & Texture::kSharedPalette);
    top->RemoveMipMaps();
    EXPECT_EQ(top->GetPalette(), palette);
    EXPECT_EQ(palette->GetType(), Palette::kType32) << "the level's release left the palette";
    delete top;
    // Pixels that belong to someone else are never freed here (the sanitizer build would see it).
    unsigned char pixels[16 * 16 * 4];
    Texture* foreign = Make(16, 16, 32, Texture::kForeignSurface);
    foreign->SetSurface(pixels);
    delete foreign;
}

TEST(TextureMemory, UsageCountsPixelsRecordAndOwnedPalette) {
    Texture* t = Make(64, 64, 8);
    ASSERT_NE(t->GetPalette(), nullptr);
    t->SoftwareLock(nullptr, 2);
    t->SoftwareUnlock();
    EXPECT_EQ(t->GetMemoryUsage(), 4096 + sizeof(Texture) + sizeof(TexturePalette) + 1024);
    EXPECT_EQ(t->GetPaletteMemoryUsage(), sizeof(TexturePalette) + 1024);
    delete t;
}

TEST(TexturePools, RecordsAreReusedAndPaletteChunksGoWhenAllAreFree) {
    Texture* a = new Texture(0x1);
    delete a;
    Texture* b = new Texture(0x2);
    EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(b)) << "the most recently freed record first";
    delete b;
    const int chunks = TexturePalette::PoolChunks();
    std::vector<TexturePalette*> many;
    for (int i = 0; i < 300; ++i) many.push_back(TexturePalette::MakeEmpty());
    EXPECT_GE(TexturePalette::PoolChunks(), 3);
    for (TexturePalette* p : many) TexturePalette::Destroy(p);
    EXPECT_EQ(TexturePalette::PoolChunks(), chunks == 0 ? 0 : chunks);
}

TEST(TextureGS, LayoutAndRegisterImages) {
    BackendScope scope;
    g_DebugSettings.SetState(17, 0);
    struct Case {
        unsigned int size, bits;
        int paletteType;
        unsigned int gsSize, psm, cpsm, cld;
    } cases[] = {
        {64, 32, 0, 16384, 0x00, 0, 0}, {128, 8, 1, 17408, 0x13, 0, 1}, {128, 8, 2, 16896, 0x13, 0xA, 1},
        {16, 24, 0, 1024, 0x01, 0, 0},  {32, 16, 0, 2048, 0x02, 0, 0},
    };
    for (const Case& c : cases) {
        Texture* t = Make(c.size, c.size, c.bits);
        if (c.bits == 8) t->GetPalette()->m_iType = c.paletteType;
        t->SetupGSRegisters();
        const uint64_t tex0 = *t->GetRegisterTex0();
        EXPECT_EQ(t->GetGSSize(), c.gsSize) << c.size << "x" << c.bits;
        EXPECT_EQ((tex0 >> 20) & 0x3F, c.psm);
        EXPECT_EQ((tex0 >> 14) & 0x3F, std::max(1u, c.size / 64));
        EXPECT_EQ((tex0 >> 26) & 0xF, static_cast<uint64_t>(__builtin_ctz(c.size)));
        EXPECT_EQ((tex0 >> 30) & 0xF, static_cast<uint64_t>(__builtin_ctz(c.size)));
        EXPECT_EQ((tex0 >> 51) & 0xF, c.cpsm);
        EXPECT_EQ(tex0 >> 61, c.cld);
        EXPECT_EQ(*t->GetRegisterTex1() & 1, 1u) << "fixed level 0 with mipping off";
        EXPECT_EQ(t->NumMipMaps(), 0);
        if (c.bits == 8 && c.paletteType == 1) {
            EXPECT_EQ(t->GetGSPalleteLoc(), 16384u);
            t->SetGSLocation(0x348000);
            EXPECT_EQ(*t->GetRegisterTex0() & 0x3FFF, 0x3480u);
            EXPECT_EQ((*t->GetRegisterTex0() >> 37) & 0x3FFF, 0x34C0u);
        }
        delete t;
    }
}

// Levels narrower or shorter than a GS page reach blocks past their byte count; the GS size must
// cover every block the GS writes for them, or the next texture in the cache overwrites them.
TEST(TextureGS, SizeSpansEveryBlockTheLevelsPixelsTouch) {
    BackendScope scope;
    g_DebugSettings.SetState(17, 0);
    using sdk::gs::LocalMemory;
    struct Case {
        unsigned int w, h, bits, gsSize;
    } cases[] = {
        {32, 8, 32, 1536},  {128, 16, 32, 14336}, {8, 64, 32, 11008}, {64, 8, 16, 2816}, {256, 2, 8, 13824},
        {16, 16, 24, 1024}, {64, 64, 32, 16384},  {32, 32, 16, 2048}, {64, 64, 8, 4096}, {4, 4, 32, 256},
    };
    for (const Case& c : cases) {
        Texture* t = Make(c.w, c.h, c.bits, 0x40);
        ASSERT_EQ(t->Width(), static_cast<int>(c.w));
        ASSERT_EQ(t->Height(), static_cast<int>(c.h));
        t->SetupGSRegisters();
        // 8-bit textures have their palette after the level.
        const unsigned int levelBytes = c.bits == 8 ? t->GetGSPalleteLoc() : t->GetGSSize();
        EXPECT_EQ(levelBytes, c.gsSize) << c.w << "x" << c.h << "x" << c.bits;
        // The highest byte the stand-in's layout gives any pixel ends the last block of the size.
        const uint32_t bw = std::max(1u, c.w / 64);
        uint32_t highest = 0;
        for (int y = 0; y < static_cast<int>(c.h); ++y)
            for (int x = 0; x < static_cast<int>(c.w); ++x) {
                const uint32_t at = c.bits == 8    ? LocalMemory::Offset8(0, bw, x, y)
                                    : c.bits == 16 ? LocalMemory::Offset16(0, bw, x, y)
                                                   : LocalMemory::Offset32(0, bw, x, y);
                highest = std::max(highest, at);
            }
        EXPECT_EQ(highest / 256 + 1, levelBytes / 256) << c.w << "x" << c.h << "x" << c.bits;
        delete t;
    }
}

TEST(TextureGS, MipLevelsGoToMipTbpWithMippingOn) {
    g_DebugSettings.SetState(17, 1);
    Texture* t = Make(64, 64, 16, 0, 10);
    ASSERT_EQ(t->CreateMipMaps(), 1);
    t->SetupGSRegisters();
    EXPECT_EQ(t->GetGSLocation(0), 0u);
    EXPECT_EQ(t->GetGSLocation(1), 8192u);
    EXPECT_EQ(t->GetGSLocation(2), 10240u);
    EXPECT_EQ(t->GetGSLocation(3), 10752u);
    EXPECT_EQ(t->NumMipMaps(), 3);
    const uint64_t m1 = *t->GetRegisterMipMap1();
    EXPECT_EQ((m1 >> 14) & 0x3F, 1u);
    EXPECT_EQ((m1 >> 34) & 0x3F, 1u);
    EXPECT_EQ((m1 >> 54) & 0x3F, 1u);
    EXPECT_EQ(static_cast<int64_t>(*t->GetRegisterTex1()) >> 32, -16 * 10);
    t->SetGSLocation(0x350000);
    EXPECT_EQ((*t->GetRegisterMipMap1() >> 20) & 0x3FFF, (0x350000u + 10240u) / 256);
    g_DebugSettings.SetState(17, 0);
    delete t;
}

TEST(TexturePalette, UpdateSwizzlesAndRaisesOpaqueAlpha) {
    TexturePalette* p = TexturePalette::MakeEmpty();
    auto* c = static_cast<uint32_t*>(p->m_pColors);
    c[8] = 0x7F0000FF;
    c[16] = 0;
    c[40] = 0x10203040;
    p->Update();
    EXPECT_EQ(c[8], 0u);
    EXPECT_EQ(c[16], 0x800000FFu);
    EXPECT_EQ(c[48], 0x10203040u) << "entries 8-15 of every group of 32 move";
    TexturePalette::Destroy(p);
}

TEST(TexturePalette, ColourKeysClearTheEntrysAlpha) {
    Texture* t = Make(8, 8, 8);
    static_cast<uint32_t*>(t->GetPalette()->m_pColors)[5] = 0x7F112233;
    t->SetColorKey(5);
    EXPECT_EQ(static_cast<uint32_t*>(t->GetPalette()->m_pColors)[5], 0x00112233u);
    EXPECT_TRUE(t->IsTransparent());
    EXPECT_EQ(t->GetColorKey(), 5);
    t->SetColorKey(1000);
    EXPECT_FALSE(t->IsTransparent()) << "an index outside the table is no key";
    EXPECT_EQ(t->GetColorKey(), -1);
    delete t;
}

TEST(TextureMipMap, ChainsDistancesAndTheBoxFilter) {
    Texture* t = Make(64, 64, 16, 0, 10);
    unsigned char* s;
    t->SoftwareLock(&s, 2);
    std::memset(s, 0, static_cast<size_t>(t->Size()));
    Row16(t, 0)[0] = 0x001F;
    Row16(t, 0)[1] = 0x001F;
    t->SoftwareUnlock();
    ASSERT_EQ(t->CreateMipMaps(), 1);
    int sizes[3], logs[3], n = 0;
    for (Texture* l = t->PeekMipMap(); l && n < 3; l = l->PeekMipMap(), ++n) {
        sizes[n] = l->Width();
        logs[n] = l->GetMipDistanceLog2();
    }
    ASSERT_EQ(n, 3);
    EXPECT_EQ(sizes[0], 32);
    EXPECT_EQ(sizes[2], 8);
    EXPECT_EQ(logs[0], 11);
    EXPECT_EQ(logs[2], 13);
    EXPECT_EQ(t->PeekMipMap()->GetPixel(0, 0) & 0x1F, 16u) << "(31 + 31 + 0 + 0 + 2) / 4";
    EXPECT_EQ(t->GetMipByDistance(9), t);
    EXPECT_EQ(t->GetMipByDistance(10), t->PeekMipMap());
    EXPECT_EQ(t->GetMipByDistance(11), t->PeekMipMap()->PeekMipMap());
    EXPECT_EQ(t->GetMipByDistance(40)->Width(), 8);
    delete t;
    Texture* big = Make(256, 256, 32, 0, 10);
    big->CreateMipMaps();
    int levels = 0;
    for (Texture* l = big->PeekMipMap(); l; l = l->PeekMipMap()) ++levels;
    EXPECT_EQ(levels, 4);
    big->SetMipDistanceLog2FromWorldSize(2048.0f);
    EXPECT_EQ(big->GetMipDistanceLog2(), 11);
    delete big;
}

TEST(TexturePixels, FillsPackTheColourByLayoutAndStayInside) {
    PackedColor red;
    red.Set(255, 0, 0, 255);
    Texture* t = Make(8, 8, 16);
    t->FillColor(red, true);
    EXPECT_EQ(t->GetPixel(3, 3), 0xF800u);
    delete t;
    Texture* a = Make(8, 8, 16, Texture::kAlpha1);
    unsigned char* s;
    a->SoftwareLock(&s, 2);
    std::memset(s, 0, static_cast<size_t>(a->Size()));
    Row16(a, 2)[2] = 0x8000;
    a->SoftwareUnlock();
    a->FillColor(red, false);
    EXPECT_EQ(a->GetPixel(2, 2) & 0x8000, 0x8000u) << "bit 15 kept";
    EXPECT_EQ(a->GetPixel(3, 3) & 0x8000, 0u);
    // A rectangle reaching past the surface is cut to it (guard bytes after the rows stay).
    a->FillColor(red, -4, 6, 100, 100, true);
    EXPECT_EQ(a->GetPixel(0, 7), a->GetPixel(7, 6));
    delete a;
    Texture* b = Make(8, 8, 32);
    b->FillColor(PackedColor(0x11223344), true);
    b->FillPixelBorder(PackedColor(0xAABBCCDD), 0, 0, 8, 8);
    EXPECT_EQ(b->GetPixel(4, 4), 0x11223344u) << "a border around everything is empty";
    b->FillPixelBorder(PackedColor(0xAABBCCDD), 0, 0, 0, 0);
    EXPECT_EQ(b->GetPixel(4, 4), 0xAABBCCDDu);
    delete b;
}

TEST(TexturePixels, HighlightAndBlitsMatchTheirReferences) {
    Texture* t = Make(8, 8, 16, Texture::kAlpha1);
    unsigned char* s;
    t->SoftwareLock(&s, 2);
    std::memset(s, 0, static_cast<size_t>(t->Size()));
    Row16(t, 4)[4] = 0x8000;
    t->SoftwareUnlock();
    ASSERT_TRUE(t->HighlightFilter());
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (t->GetPixel(x, y) & 0x8000) ++lit;
    EXPECT_EQ(lit, 9);
    Texture* four = Make(8, 8, 16, Texture::kAlpha4);
    four->SoftwareLock(&s, 2);
    std::memset(s, 0, static_cast<size_t>(four->Size()));
    Row16(four, 4)[4] = 0x8000;
    four->SoftwareUnlock();
    four->HighlightFilter();
    EXPECT_EQ(four->GetPixel(3, 3) >> 12, 1u);
    EXPECT_EQ(four->GetPixel(4, 4) >> 12, 1u);
    delete four;

    // Overlapping blits one row apart equal copying through a temporary, either way.
    for (int dy : {1, -1}) {
        t->SoftwareLock(&s, 2);
        for (int i = 0; i < t->Size() / 2; ++i)
            reinterpret_cast<uint16_t*>(s)[i] = static_cast<uint16_t>(i * 31);
        t->SoftwareUnlock();
        uint16_t before[8][8];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) before[y][x] = static_cast<uint16_t>(t->GetPixel(x, y));
        ASSERT_TRUE(t->InternalBlt(1, 2, 2, 2 + dy, 4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(t->GetPixel(2 + x, 2 + dy + y), before[2 + y][1 + x]) << dy;
    }
    delete t;
}

TEST(TexturePixels, CopiesRefuseMismatchesAndClipToBothTextures) {
    Texture* a = Make(16, 16, 32);
    Texture* narrow = Make(8, 16, 32, 0x40);
    Texture* p8 = Make(16, 16, 8);
    Texture* c16 = Make(16, 16, 16);
    EXPECT_FALSE(a->CopyFrom(a));
    EXPECT_FALSE(narrow->CopyFrom(a)) << "widths differ";
    EXPECT_FALSE(c16->CopyFrom(p8)) << "an 8-bit source needs a palette";
    EXPECT_FALSE(p8->CopyFrom(c16)) << "16 to 8 bits cannot be converted";
    a->FillColor(PackedColor(0x7F0000FFu), true);
    ASSERT_TRUE(c16->CopyFrom(a));
    EXPECT_EQ(c16->GetPixel(3, 3) & 0x1F, 0x1Fu) << "converted through the hardware layouts";

    // A chunk whose rectangle reaches past either texture copies only what both hold.
    Texture* small = Make(4, 4, 32);
    small->FillColor(PackedColor(0u), true);
    RECT r{-2, -2, 40, 40};
    EXPECT_TRUE(small->CopyChunk(a, 1, 1, r));
    EXPECT_EQ(small->GetPixel(3, 3), 0x7F0000FFu);
    EXPECT_EQ(small->GetPixel(0, 0), 0u);
    EXPECT_TRUE(small->CopyChunkDeluxe(a, 2, 2, r));

    // A 16-bit texture with four-bit alpha is copied with its real 4-4-4-4 layout.
    Texture* a4 = Make(16, 16, 16, Texture::kAlpha4);
    a4->FillColor(PackedColor(0u), true);
    RECT one{0, 0, 16, 16};
    ASSERT_TRUE(a4->CopyChunk(a, 0, 0, one));
    EXPECT_EQ(a4->GetPixel(15, 15) & 0xF000, 0xF000u) << "the top four of alpha 0x7F's seven bits";
    for (Texture* t : {a, narrow, p8, c16, small, a4}) delete t;
}

TEST(TextureConvert, ColourKeysAndQualityReduction) {
    BackendScope scope;
    scope.backend.caps = 0;  // a renderer without palettised textures
    Texture* t = Make(4, 4, 8);
    auto* c = static_cast<uint32_t*>(t->GetPalette()->m_pColors);
    for (int i = 0; i < 256; ++i) c[i] = 0x80FFFFFFu;
    unsigned char* s;
    t->SoftwareLock(&s, 2);
    for (int i = 0; i < 16; ++i) s[i] = static_cast<unsigned char>(i % 2 ? 5 : 7);
    t->SoftwareUnlock();
    t->SetColorKey(5);
    ASSERT_TRUE(t->ConvertColorKeyTo16Bit(nullptr));
    EXPECT_EQ(t->BitsPerPixel(), 16);
    EXPECT_EQ(t->AlphaBits(), Texture::kAlpha1);
    EXPECT_FALSE(t->IsTransparent());
    EXPECT_EQ(t->GetPixel(1, 3), 0u) << "key pixels are clear";
    EXPECT_EQ(t->GetPixel(0, 3) & 0x8000, 0x8000u);
    delete t;

    g_Settings.graphics.dwTextureQuality = 1;
    Texture* big = Make(256, 256, 32);
    big->FillColor(PackedColor(0x10203040u), true);
    ASSERT_TRUE(big->ReduceTextureQuality());
    EXPECT_EQ(big->Width(), 64);
    EXPECT_EQ(big->GetPixel(10, 10), 0x10203040u);
    delete big;
    Texture* hq = Make(256, 256, 32, Texture::kHighQuality);
    hq->ReduceTextureQuality();
    EXPECT_EQ(hq->Width(), 256);
    delete hq;
    g_Settings.graphics.dwTextureQuality = 3;
}

TEST(TextureText, BitmapCellsOfTheDebugFont) {
    RECT r;
    Texture::GetTextBitmapInfo('A', r);
    EXPECT_EQ(r.left, 105);
    EXPECT_EQ(r.top, 108);
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(r.bottom, 10);
    Texture::GetTextBitmapInfo(static_cast<char>(200), r);
    EXPECT_EQ(r.left, 98);
    EXPECT_EQ(r.top, 118);
}

namespace {
int s_iFrame = 0;
std::vector<int> s_Codes;
void Record(Texture*, int code, unsigned int value) {
    s_Codes.push_back(code * 100 + static_cast<int>(value));
}
}  // namespace

TEST(TextureUpdate, TheUpdateFunctionRunsOncePerFrameAndAtRelease) {
    s_iFrame = 0;
    s_Codes.clear();
    BackendScope scope;
    TextureHardware::SetFrameCounterSource([] { return s_iFrame; });
    Texture* t = Make(16, 16, 32);
    t->SetUpdateFunc(&Record, 7);
    for (int frame = 1; frame <= 3; ++frame) {
        s_iFrame = frame;
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(t->HardwareLock(1), 1);
            t->HardwareUnlock(false);
        }
    }
    delete t;
    TextureHardware::SetFrameCounterSource(nullptr);
    EXPECT_EQ(s_Codes, (std::vector<int>{407, 407, 407, 207}));
}
