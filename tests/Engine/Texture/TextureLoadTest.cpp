#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "ConsoleSdk/KernelHost.h"
#include "TextureTestSupport.h"

using textest::TestImage;
using textest::TextureLoaderFixture;
using tools::TextureFormat;

namespace {

// The pixel the GS takes for an RGBA source written in a stored format, after validation.
struct Expect {
    int bits;
    uint32_t value;
};

Expect HardwarePixel(TextureFormat f, const uint8_t* p) {
    const uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
    switch (f) {
        case TextureFormat::RGB565:
            return {16, 0x8000u | ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3)};
        case TextureFormat::ARGB1555:
            return {16, ((a >= 128) << 15) | ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3)};
        case TextureFormat::ARGB4444:
            return {32, ((r >> 4) << 4) | (((g >> 4) << 4) << 8) | (((b >> 4) << 4) << 16) |
                            (((a >> 4) << 3) << 24)};
        case TextureFormat::ARGB8332:
            return {32,
                    ((r >> 5) << 5) | (((g >> 5) << 5) << 8) | (((b >> 6) << 6) << 16) | ((a >> 1) << 24)};
        case TextureFormat::RGB24:
            return {24, r};  // GetPixel gives a 24-bit texture's first byte
        case TextureFormat::RGB32:
            return {32, r | (g << 8) | (b << 16) | (0x7Fu << 24)};
        case TextureFormat::RGBA32:
            return {32, r | (g << 8) | (b << 16) | ((a >> 1) << 24)};
        default:
            return {8, 0};
    }
}

// Where the GS colour table keeps entry i.
int Swizzled(int i) {
    int k = i & 31;
    if (k >= 8 && k < 16) return i + 8;
    if (k >= 16 && k < 24) return i - 8;
    return i;
}

uint32_t PaletteEntry(const Texture* t, int index) {
    const TexturePalette* p = t->GetPalette();
    if (p->GetType() == Palette::kType16) return static_cast<const uint16_t*>(p->m_pColors)[Swizzled(index)];
    return static_cast<const uint32_t*>(p->m_pColors)[Swizzled(index)];
}

uint32_t ExpectedEntry(TextureFormat f, const uint8_t* p) {
    const uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
    if (f == TextureFormat::P8_16) return ((a >= 128) << 15) | ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3);
    uint32_t a7 = (a * 127 + 127) / 255;
    if (a7 == 0x7F) a7 = 0x80;
    return r | (g << 8) | (b << 16) | (a7 << 24);
}

std::vector<uint8_t> Resource(const tools::Image& image, TextureFormat f, bool compress, int pad = 0) {
    tools::TextureOptions o;
    o.format = f;
    o.compress = compress;
    o.rowPadding = pad;
    std::string error;
    auto bytes = tools::TextureResource(image, o, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

void SetWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(v >> (8 * k));
}

const TextureFormat kAllFormats[] = {
    TextureFormat::P8,       TextureFormat::P8_16,    TextureFormat::RGB565,
    TextureFormat::ARGB1555, TextureFormat::ARGB4444, TextureFormat::ARGB8332,
    TextureFormat::RGB24,    TextureFormat::RGB32,    TextureFormat::RGBA32};

}  // namespace

TEST_F(TextureLoaderFixture, EveryStoredFormatLoadsIntoTheHardwareFormat) {
    // Units 1-9 plain, 11-19 compressed, 21-29 plain with padded rows (the row-by-row path).
    const tools::Image image = TestImage(16, 16);
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> units;
    for (int i = 0; i < 9; ++i) {
        units.push_back({static_cast<uint16_t>(1 + i), Resource(image, kAllFormats[i], false)});
        units.push_back({static_cast<uint16_t>(11 + i), Resource(image, kAllFormats[i], true)});
        units.push_back({static_cast<uint16_t>(21 + i), Resource(image, kAllFormats[i], false, 4)});
    }
    WriteTextures(units);
    for (int base : {1, 11, 21}) {
        for (int i = 0; i < 9; ++i) {
            const TextureFormat f = kAllFormats[i];
            SCOPED_TRACE(std::string(tools::TextureFormatName(f)) + " unit " + std::to_string(base + i));
            Texture* t = Load(static_cast<uint16_t>(base + i));
            ASSERT_NE(t, nullptr);
            ASSERT_TRUE(t->IsValid());
            EXPECT_EQ(t->Width(), 16);
            EXPECT_EQ(t->Height(), 16);
            for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {3, 9}, {15, 15}, {8, 1}}) {
                const uint8_t* p = image.At(x, y);
                if (tools::BitsOf(f) == 8) {
                    ASSERT_EQ(t->BitsPerPixel(), 8);
                    EXPECT_EQ(PaletteEntry(t, static_cast<int>(t->GetPixel(x, y))), ExpectedEntry(f, p))
                        << "pixel " << x << "," << y;
                } else {
                    Expect e = HardwarePixel(f, p);
                    ASSERT_EQ(t->BitsPerPixel(), e.bits);
                    EXPECT_EQ(t->GetPixel(x, y), e.value) << "pixel " << x << "," << y;
                }
            }
            t->Release();
        }
    }
}

// An rgba32 texture of an image without a translucent pixel is stored with no alpha depth, so
// that the models wearing it are drawn with the opaque ones; one translucent pixel keeps it.
TEST_F(TextureLoaderFixture, OpaqueImagesAskedForAsRgba32LoadWithoutAlpha) {
    const tools::Image opaque = TestImage(8, 8, false);
    // The same pixels from a PNG of three channels, as the demo's ground textures are.
    const std::string png =
        (std::filesystem::temp_directory_path() / ("talvo-rgb-" + std::to_string(getpid()) + ".png"))
            .string();
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = header.height = 8;
    header.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < opaque.rgba.size(); ++i)
        if (i % 4 != 3) rgb.push_back(opaque.rgba[i]);
    ASSERT_TRUE(png_image_write_to_file(&header, png.c_str(), 0, rgb.data(), 0, nullptr)) << header.message;
    tools::Image fromPng;
    std::string error;
    ASSERT_TRUE(tools::ReadPng(png, &fromPng, &error)) << error;
    std::filesystem::remove(png);
    tools::Image oneTranslucent = opaque;
    oneTranslucent.At(5, 2)[3] = 254;

    const struct {
        const char* name;
        const tools::Image& image;
        uint32_t alphaBits;
    } cases[] = {{"png without alpha", fromPng, 0},
                 {"opaque rgba", opaque, 0},
                 {"one pixel 254", oneTranslucent, Texture::kAlpha8}};
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> units;
    for (uint16_t i = 0; i < 3; ++i)
        units.push_back(
            {static_cast<uint16_t>(1 + i), Resource(cases[i].image, TextureFormat::RGBA32, i == 1)});
    WriteTextures(units);
    for (uint16_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        Texture* t = Load(static_cast<uint16_t>(1 + i));
        ASSERT_TRUE(t && t->IsValid());
        EXPECT_EQ(t->AlphaBits(), cases[i].alphaBits);
        ASSERT_EQ(t->BitsPerPixel(), 32);
        // Opaque on the GS either way: 0x7F without alpha depth, 254 halved with it.
        const uint8_t* p = opaque.At(5, 2);
        EXPECT_EQ(t->GetPixel(5, 2), p[0] | (p[1] << 8) | (p[2] << 16) | (0x7Fu << 24));
        t->Release();
    }
}

TEST_F(TextureLoaderFixture, ExactRowsStayInTheLoadersBufferOtherwiseTheyAreCopied) {
    Server().ForceLargeDeliveries(true);
    const tools::Image image = TestImage(64, 64, false);
    WriteTextures(
        {{1, Resource(image, TextureFormat::P8, false)}, {2, Resource(image, TextureFormat::P8, false, 4)}});
    Texture* inPlace = Load(1);
    ASSERT_TRUE(inPlace && inPlace->IsValid());
    ASSERT_NE(inPlace->GetMemoryBlock(), nullptr);
    EXPECT_GT(inPlace->GetSurface(), inPlace->GetMemoryBlock());
    EXPECT_EQ(inPlace->GetPalette()->m_bBorrowed, 1);
    Texture* copied = Load(2);
    ASSERT_TRUE(copied && copied->IsValid());
    EXPECT_EQ(copied->GetMemoryBlock(), nullptr);
    EXPECT_EQ(copied->Pitch(), 64);
    EXPECT_EQ(copied->GetPalette()->m_bBorrowed, 0);
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5) ASSERT_EQ(copied->GetPixel(x, y), inPlace->GetPixel(x, y));
    inPlace->Release();
    copied->Release();
}

TEST_F(TextureLoaderFixture, RefusedAndFlaggedFilesGiveTheirMessages) {
    const tools::Image wide = TestImage(128, 64);
    auto keyed16 = Resource(TestImage(16, 16), TextureFormat::RGB565, false);
    SetWord(keyed16, 20, 3);  // field 6: a colour key on a 16-bit texture
    auto badDepth = Resource(TestImage(16, 16), TextureFormat::RGB565, false);
    SetWord(badDepth, 12, 12);
    WriteTextures({{3, Resource(wide, TextureFormat::RGB565, false)}, {4, keyed16}, {5, badDepth}},
                  "REFUSED");
    Texture* t = Load(3);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsInvalid()) << "128 x 64 is not square";
    auto messages = ErrorSink::Take();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Unsupported 128x64 texture! (ID:0x0003 DB:\"REFUSED\")!"),
              messages.end());
    t->Release();

    t = Load(4);
    ASSERT_TRUE(t && t->IsValid());
    EXPECT_EQ(t->GetColorKey(), -1);
    messages = ErrorSink::Take();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Non 8 bit texture has color key! (ID:0x00000004 DB:\"REFUSED\")"),
              messages.end());
    t->Release();

    t = Load(5);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsInvalid());
    messages = ErrorSink::Take();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Unsupported 12-bit texture! (ID:0x0005 DB:\"REFUSED\")!"),
              messages.end());
    t->Release();
}

TEST_F(TextureLoaderFixture, BrokenSizesAndStreamsInvalidateTheTexture) {
    const tools::Image image = TestImage(32, 32);
    auto base = Resource(image, TextureFormat::RGBA32, false);
    auto packed = Resource(image, TextureFormat::RGBA32, true);
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> units;
    auto withWord = [](std::vector<uint8_t> b, size_t offset, uint32_t v) {
        SetWord(b, offset, v);
        return b;
    };
    units.push_back({1, withWord(base, 0, 100000)});      // width beyond any texture
    units.push_back({2, withWord(base, 4, 0x7FFFFFFF)});  // height far beyond the data
    units.push_back({3, withWord(base, 8, 8)});           // rows shorter than the pixels
    units.push_back({4, std::vector<uint8_t>(base.begin(), base.begin() + 300)});  // cut short
    // A compressed stream cut short, and one with its middle overwritten.
    auto cut = packed;
    cut.resize(cut.size() - 40);
    SetWord(cut, 60, static_cast<uint32_t>(cut.size() - 64));
    units.push_back({5, cut});
    auto corrupt = packed;
    for (size_t i = 80; i < 100 && i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
    units.push_back({6, corrupt});
    auto p8 = Resource(image, TextureFormat::P8, false);
    units.push_back({7, withWord(p8, 64, 300)});  // palette count above 256
    WriteTextures(units);
    for (uint16_t unit = 1; unit <= 7; ++unit) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        Texture* t = Load(unit);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->IsInvalid());
        EXPECT_EQ(t->GetSurface(), nullptr);
        t->Release();
    }
}

// Sizes are weighed against the stream and the heap before the surface is made: a small stream
// claiming a large image, or an image larger than the heap can give, is refused and the next
// texture loads.
TEST_F(TextureLoaderFixture, ImagesTheDataOrTheHeapCannotHoldAreRefusedBeforeAllocating) {
    auto claims = Resource(TestImage(4, 4), TextureFormat::RGBA32, true);
    ASSERT_LT(claims.size(), 160u);
    SetWord(claims, 0, 4096);
    SetWord(claims, 4, 4096);
    SetWord(claims, 8, 16384);
    std::vector<uint8_t> huge;
    {
        sdk::HostMemoryScope host;  // the tool's 64 MB image is no console memory
        tools::Image blank;
        blank.width = blank.height = 4096;
        blank.rgba.assign(size_t{4096} * 4096 * 4, 0);  // deflate packs it into about 65 KB
        huge = Resource(blank, TextureFormat::RGBA32, true);
    }
    WriteTextures({{1, claims}, {2, huge}, {3, Resource(TestImage(32, 32), TextureFormat::RGBA32, true)}},
                  "BIG");
    for (uint16_t unit = 1; unit <= 2; ++unit) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        Texture* t = Load(unit);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->IsInvalid());
        EXPECT_EQ(t->GetSurface(), nullptr);
        t->Release();
    }
    const auto messages = ErrorSink::Take();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Cannot create 4096x4096 32-bit texture! (ID:0x00000002 DB:\"BIG\")"),
              messages.end());
    Texture* t = Load(3);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsValid());
    t->Release();
}

TEST_F(TextureLoaderFixture, MipDistanceAndResourceFlagsReachTheTexture) {
    tools::TextureOptions o;
    o.format = TextureFormat::RGB565;
    o.mipmaps = true;
    o.mipDistance = 8.0f;
    o.frameRate = 12;
    o.nextFrame = true;
    o.highQuality = true;
    std::string error;
    auto mipped = tools::TextureResource(TestImage(64, 64), o, &error);
    o.mipDistance = 40.0f;
    auto far = tools::TextureResource(TestImage(64, 64), o, &error);
    WriteTextures({{1, mipped}, {2, far}});
    Texture* t = Load(1);
    ASSERT_TRUE(t && t->IsValid());
    EXPECT_EQ(t->GetMipDistanceLog2(), 14);  // 8 x 2048 = 16384
    EXPECT_TRUE(t->IsMipMap());
    EXPECT_TRUE(t->IsNextAnimFrame());
    EXPECT_TRUE(t->IsHighQuality());
    EXPECT_EQ(t->GetAnimFrameRate(), 12);
    int levels = 0;
    for (Texture* l = t->PeekMipMap(); l; l = l->PeekMipMap()) ++levels;
    EXPECT_EQ(levels, 3) << "64 gives 32, 16 and 8";
    t->Release();
    t = Load(2);
    ASSERT_TRUE(t && t->IsValid());
    EXPECT_EQ(t->GetMipDistanceLog2(), 16);
    EXPECT_FALSE(t->HasMipMap());
    t->Release();
}

TEST_F(TextureLoaderFixture, AFullCacheHandsTheOldestSameSizeBlockToTheNextLoad) {
    Server().ForceLargeDeliveries(true);
    const tools::Image a = TestImage(64, 64, false);
    tools::Image b = TestImage(64, 64, false);
    for (size_t i = 0; i < b.rgba.size(); i += 4) b.rgba[i] ^= 0xFF;
    // Palettised textures keep the loader's buffer as their pixels (converted ones do not).
    WriteTextures({{1, Resource(a, TextureFormat::P8, false)}, {2, Resource(b, TextureFormat::P8, false)}});
    Texture* first = Load(1);
    ASSERT_TRUE(first && first->IsValid());
    unsigned char* block = first->GetMemoryBlock();
    ASSERT_NE(block, nullptr);
    first->Release();
    // No room for a second texture: the first, unheld, gives up its block.
    g_Texturedb.SetMemoryLimit(static_cast<unsigned int>(g_Texturedb.GetMemoryUsage()) + 1000);
    Server().HoldDeliveries(true);
    Texture* second = g_Texturedb.GetTextureFromId((kDb << 16) | 2);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsPending());
    Server().HoldDeliveries(false);
    ASSERT_TRUE(datatest::SpinUntil([second] { return !second->IsPending(); }));
    ASSERT_TRUE(second->IsValid());
    EXPECT_EQ(second->GetMemoryBlock(), block);
    EXPECT_FALSE(g_Texturedb.DoesExist((kDb << 16) | 1));
    EXPECT_NEAR(static_cast<int>(PaletteEntry(second, static_cast<int>(second->GetPixel(5, 5))) & 0xFF),
                static_cast<int>(b.At(5, 5)[0]), 12)
        << "the second image's colours, quantised";
    second->Release();
}

TEST_F(TextureLoaderFixture, ManyTexturesStreamInUnderALimitWithoutLoss) {
    // Hundreds of loads of the same block size under a limit that holds a handful: every texture
    // arrives whole, blocks are reused and the cache stays near its limit.
    Server().ForceLargeDeliveries(true);
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> units;
    for (uint16_t u = 1; u <= 40; ++u) {
        tools::Image img = TestImage(32, 32, false);
        for (size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i + 2] = static_cast<uint8_t>(u);
        units.push_back({u, Resource(img, TextureFormat::P8, false)});
    }
    WriteTextures(units);
    const int each = 32 * 32 + 1024 + 512;
    g_Texturedb.SetMemoryLimit(6 * each);
    for (int round = 0; round < 10; ++round) {
        for (uint16_t u = 1; u <= 40; ++u) {
            Texture* t = Load(u);
            ASSERT_TRUE(t && t->IsValid());
            ASSERT_EQ((PaletteEntry(t, static_cast<int>(t->GetPixel(7, 3))) >> 16) & 0xFF, u);
            t->Release();
        }
    }
    EXPECT_LE(g_Texturedb.GetMemoryUsage(), static_cast<int>(g_Texturedb.GetMemoryLimit()) + each);
}
