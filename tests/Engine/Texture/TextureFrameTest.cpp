// Textures written by the content tool, loaded through the loader, uploaded by the console
// renderer and drawn on screen, then read back from the display of the graphics stand-in.
#include <cstdio>
#include <string>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "TextureTestSupport.h"

using tools::TextureFormat;

namespace {
namespace textureframetest_cpp {

constexpr int kSize = 32;
constexpr int kLeft = 100, kTop = 80;

// Four quadrants in colours every stored format keeps exactly (multiples of 64), opaque.
const uint8_t kQuadrants[4][3] = {{192, 64, 0}, {0, 128, 192}, {64, 192, 64}, {128, 0, 128}};

tools::Image QuadrantImage() {
    tools::Image image;
    image.width = image.height = kSize;
    image.rgba.resize(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* c = kQuadrants[(y >= kSize / 2) * 2 + (x >= kSize / 2)];
            uint8_t* p = image.At(x, y);
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    return image;
}

class TextureFrameTest : public textest::TextureLoaderFixture {
protected:
    void SetUp() override {
        TextureLoaderFixture::SetUp();
        sdk::gs::SetThreaded(false);
        sdk::gs::Reset();
        sdk::dma::Reset();
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        g_DebugSettings.SetState(kDebugEnableTexturing, 1);
        ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
        // The renderer starts drawing into buffer 1 while the driver's first flip shows buffer 0,
        // so the very first frame is never shown.
        DrawFrame(nullptr);
    }
    void TearDown() override {
        renderer->UnlockTextures();
        g_RenderedResources.ReleaseAllResources();
        g_Texturedb.FlushAll(true, 0);
        CloseConsoleRenderer(renderer);
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
        TextureLoaderFixture::TearDown();
    }

    // One frame with the texture drawn at (kLeft, kTop) unscaled, or nothing; the picture shown.
    std::vector<uint32_t> DrawFrame(Texture* t) {
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        if (t) {
            EXPECT_EQ(t->Render(static_cast<float>(kLeft), static_cast<float>(kTop), 0.0f, 0.0f, kSize, kSize,
                                nullptr, 1.0f, 1.0f),
                      1);
        }
        EndAndShowFrame(renderer, display);
        g_RenderedResources.ReleaseResources();
        return sdk::gs::ReadDisplay();
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) {
        return p[static_cast<size_t>(y * 640 + x)] & 0xFFFFFF;
    }

    Display display;
    RendererPS2* renderer = nullptr;
};

// Each stored format with the alpha its opaque pixels have on the GS: 0x80 (one), 0x7F for the
// 32-bit forms and 0x78 for four-bit alpha widened to the GS's seven bits.
struct FormatCase {
    TextureFormat format;
    int alpha;
};
const FormatCase kFormatsAndAlpha[] = {
    {TextureFormat::P8, 128},       {TextureFormat::P8_16, 128},    {TextureFormat::RGB565, 128},
    {TextureFormat::ARGB1555, 128}, {TextureFormat::ARGB4444, 120}, {TextureFormat::ARGB8332, 127},
    {TextureFormat::RGB24, 128},    {TextureFormat::RGB32, 127},    {TextureFormat::RGBA32, 127}};

// A texel as drawn: modulated by the white vertex colour (127 of 128) and blended over black.
int Drawn(int texel, int alpha) { return texel * 127 / 128 * alpha / 128; }

TEST_F(TextureFrameTest, EveryStoredFormatDrawsThroughTheGs) {
    const tools::Image image = QuadrantImage();
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> units;
    for (int i = 0; i < 9; ++i)
        for (bool compress : {false, true}) {
            tools::TextureOptions o;
            o.format = kFormatsAndAlpha[i].format;
            o.compress = compress;
            std::string error;
            units.push_back({static_cast<uint16_t>(1 + i + (compress ? 10 : 0)),
                             tools::TextureResource(image, o, &error)});
            ASSERT_FALSE(units.back().second.empty()) << error;
        }
    WriteTextures(units);

    const uint64_t blank = sdk::gs::HashPicture(DrawFrame(nullptr));
    std::vector<std::pair<int, uint64_t>> byAlpha;  // the picture of each format, by its alpha
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(tools::TextureFormatName(kFormatsAndAlpha[i].format));
        std::vector<uint64_t> hashes;
        for (int unit : {1 + i, 11 + i}) {
            Texture* t = Load(static_cast<uint16_t>(unit));
            ASSERT_TRUE(t && t->IsValid());
            const std::vector<uint32_t> picture = DrawFrame(t);
            for (int q = 0; q < 4; ++q) {
                const int x = kLeft + (q & 1) * kSize / 2 + kSize / 4,
                          y = kTop + (q >> 1) * kSize / 2 + kSize / 4;
                const uint32_t c = At(picture, x, y);
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(static_cast<int>((c >> (8 * channel)) & 0xFF),
                                Drawn(kQuadrants[q][channel], kFormatsAndAlpha[i].alpha), 2)
                        << "quadrant " << q << " channel " << channel << std::hex << " pixel " << c;
            }
            // The quad covers its 32 x 32 pixels and no more; the flicker filter averages each line
            // with the one below, so the line above the quad takes half of its first line.
            EXPECT_EQ(At(picture, kLeft - 1, kTop + 4), 0u);
            EXPECT_EQ(At(picture, kLeft + kSize, kTop + 4), 0u);
            EXPECT_EQ(At(picture, kLeft + 4, kTop - 2), 0u);
            EXPECT_EQ(At(picture, kLeft + 4, kTop - 1), (At(picture, kLeft + 4, kTop) >> 1) & 0x7F7F7F);
            EXPECT_EQ(At(picture, kLeft + 4, kTop + kSize), 0u);
            EXPECT_NE(At(picture, kLeft + kSize - 1, kTop + kSize - 2), 0u);
            hashes.push_back(sdk::gs::HashPicture(picture));
            t->Release();
        }
        EXPECT_EQ(hashes[0], hashes[1]) << "compressed or not, the same picture";
        EXPECT_NE(hashes[0], blank);
        byAlpha.push_back({kFormatsAndAlpha[i].alpha, hashes[0]});
    }
    // Formats that give the GS the same colours and alpha give the same picture, to the bit.
    for (const auto& [alpha, hash] : byAlpha)
        for (const auto& [otherAlpha, otherHash] : byAlpha)
            if (alpha == otherAlpha) {
                EXPECT_EQ(hash, otherHash) << "alpha " << alpha;
            }
    EXPECT_NE(byAlpha[0].second, byAlpha[8].second);
}

// The disc's debug font, written by the tool from its glyph text, draws text on screen: each
// glyph cell shows its ink and nothing of its colour-keyed background.
TEST_F(TextureFrameTest, TheDebugFontDrawsTextOnScreen) {
    std::string glyphs;
    {
        std::FILE* f = std::fopen(TALVO_SOURCE_DIR "/data/textures/debugfont.txt", "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) glyphs.append(buffer, n);
        std::fclose(f);
    }
    tools::Image font;
    std::string error;
    ASSERT_TRUE(tools::RenderFont(glyphs, &font, &error)) << error;
    tools::TextureOptions o;
    o.format = TextureFormat::P8;
    o.autoColorKey = true;
    WriteTextures({{1, tools::TextureResource(font, o, &error)}});
    Texture* t = Load(1);
    ASSERT_TRUE(t && t->IsValid());

    const char* text = "Hi 7#";
    renderer->EnableEraseBackground(true);
    renderer->RenderBegin();
    for (int i = 0; text[i]; ++i) {
        RECT cell;
        Texture::GetTextBitmapInfo(text[i], cell);
        ASSERT_EQ(t->Render(kLeft + 7 * i, kTop, cell.left, cell.top, cell.right, cell.bottom, nullptr, 0,
                            nullptr, 1.0f, 1.0f),
                  1);
    }
    EndAndShowFrame(renderer, display);
    g_RenderedResources.ReleaseResources();
    const std::vector<uint32_t> picture = sdk::gs::ReadDisplay();

    // v falls from the cell's top edge, so the first line samples on the edge of the texel row
    // above and the glyph shows one line lower; the flicker filter then averages each line with
    // the one below. A screen pixel is lit when the glyph has ink one line up or on its own line.
    int inked = 0;
    for (int i = 0; text[i]; ++i) {
        RECT cell;
        Texture::GetTextBitmapInfo(text[i], cell);
        auto ink = [&](int x, int y) {
            return y >= 0 && y < 10 && font.At(cell.left + x, cell.top + y)[3] != 0;
        };
        for (int y = -1; y <= 10; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool expected = ink(x, y - 1) || ink(x, y);
                inked += ink(x, y);
                EXPECT_EQ(At(picture, kLeft + 7 * i + x, kTop + y) != 0, expected)
                    << "'" << text[i] << "' at " << x << "," << y;
            }
    }
    EXPECT_GT(inked, 40) << "the glyphs have ink";
    t->Release();
}

}  // namespace textureframetest_cpp
}  // namespace
