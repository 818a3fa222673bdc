// The debug text overlay: the built-in font against the glyph text the tool renders, the layout
// of text blocks on screen and around world positions, the positional-text queue, and text drawn
// through the console renderer onto the graphics stand-in's display.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/TextBitmap.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureHardware.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/Render/FlipTestSupport.h"
#include "tools/lib/TextureWriter.h"

namespace {
namespace debugtexttest_cpp {

PackedColor Colour(unsigned r, unsigned g, unsigned b, unsigned a) {
    PackedColor c;
    c.Set(r, g, b, a);
    return c;
}

std::string GlyphText() {
    std::string text;
    std::FILE* f = std::fopen(TALVO_SOURCE_DIR "/data/textures/debugfont.txt", "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

TEST(DebugFont, BuiltInTableIsTheGlyphTextTheToolRenders) {
    tools::Image font;
    std::string error;
    ASSERT_TRUE(tools::RenderFont(GlyphText(), &font, &error)) << error;
    std::vector<uint16_t> bitmap(kTextBitmapSize * kTextBitmapSize);
    BuildTextBitmap(bitmap.data());
    // The built-in image is the rendered one with each 10-line cell row stored top-down from the
    // start of the surface: memory row 10 r + k holds image row (118 - 10 r) + k.
    int ink = 0;
    for (int r = 0; r < 12; ++r)
        for (int k = 0; k < 10 && 10 * r + k < kTextBitmapSize; ++k)
            for (int x = 0; x < kTextBitmapSize; ++x) {
                const bool drawn = font.At(x, 118 - 10 * r + k)[3] != 0;
                const uint16_t p = bitmap[static_cast<size_t>((10 * r + k) * kTextBitmapSize + x)];
                ASSERT_EQ(p, drawn ? 0xFFFF : 0) << "row " << r << " line " << k << " x " << x;
                ink += drawn;
            }
    EXPECT_GT(ink, 500);
}

// Every screen-space draw of the font, recorded.
class GlyphBackend : public TextureHardware::Backend {
public:
    struct Glyph {
        float x, y, v0, v1;
        PackedColor colour;
    };
    unsigned int GetRenderCaps() override { return TextureHardware::kConsoleCaps; }
    bool RemoveTextureFromAllStages(Texture*, bool) override { return false; }
    void ReleaseTextureOnHardware(Texture* t) override { t->SetCacheID(-1); }
    bool AllocateTextureAndDownload(Texture*, bool) override { return true; }
    int UploadTexture(Texture*) override { return 0; }
    int DownloadTexture(Texture*) override { return -6; }
    void MakeEntryNewest(int) override {}
    void SyncDMA() override {}
    TextureHardware::ScreenInfo GetScreen() override { return {640, 448, 0.0f, 0.0f, {0, 0, 0, 0}}; }
    bool SetTexture(Texture*, int) override { return true; }
    void DrawSprite(const TextureHardware::ScreenVertex* v) override {
        glyphs.push_back({v[0].x, v[0].y, v[0].v, v[1].v, v[0].color});
    }
    std::vector<Glyph> glyphs;
};

// A display that projects a world point to a screen point: `screen`, moved by the point's x and y.
class ProjectingDisplay : public Display {
public:
    void WorldPointToScreen(VECTOR3D p, VECTOR2D* out) const override {
        *out = VECTOR2D{screen.x + p.x, screen.y + p.y};
    }
    VECTOR2D screen{320.0f, 224.0f};
};

class DebugTextLayout : public testing::Test {
protected:
    void SetUp() override {
        previous = TextureHardware::SetBackend(&backend);
        g_pDisplay = &display;
    }
    void TearDown() override {
        g_pDisplay = nullptr;
        TextureHardware::SetBackend(previous);
    }
    std::vector<std::pair<int, int>> Positions() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& g : backend.glyphs) out.push_back({static_cast<int>(g.x), static_cast<int>(g.y)});
        return out;
    }

    GlyphBackend backend;
    TextureHardware::Backend* previous = nullptr;
    ProjectingDisplay display;
    PackedColor white = Colour(255, 255, 255, 255);
};

TEST_F(DebugTextLayout, WorldTextIsCentredOnItsProjectedPointAndKeptOnScreen) {
    ObjectDebugOutput text;
    ASSERT_NE(text.GetFontTexture(), nullptr);
    EXPECT_TRUE(text.GetFontTexture()->IsHardwareValid());
    text.DrawString("A\nBCD", VECTOR3D(0, 0, 0), white);
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Positions(), (P{{315, 214}, {308, 224}, {315, 224}, {322, 224}}));
    // Glyphs are drawn mirrored: the texture coordinate rises down the cell.
    EXPECT_LT(backend.glyphs[0].v0, backend.glyphs[0].v1);

    // Off screen: the nearest place 25 pixels in. A closing line break counts for the centring.
    backend.glyphs.clear();
    display.screen = VECTOR2D{-100.0f, 1000.0f};
    text.DrawString("AB\n", VECTOR3D(0, 0, 0), white);
    EXPECT_EQ(Positions(), (P{{25 - 8, 423 - 10}, {25 - 8 + 7, 423 - 10}}));
}

TEST_F(DebugTextLayout, ScreenTextLinesNumbersSpacesAndStrayCharacters) {
    ObjectDebugOutput text;
    using P = std::vector<std::pair<int, int>>;
    text.DrawNumber(-42, 10, 10, white);
    EXPECT_EQ(Positions(), (P{{10, 10}, {17, 10}, {24, 10}}));

    // A space draws nothing and advances 7; a character outside 32 to 126 is the '.' glyph.
    backend.glyphs.clear();
    text.DrawString("A \x01", 0, 0, white, 1.0f, 1.0f);
    ASSERT_EQ(Positions(), (P{{0, 0}, {14, 0}}));
    RECT dot;
    Texture::GetTextBitmapInfo('.', dot);
    EXPECT_FLOAT_EQ(backend.glyphs[1].v0, static_cast<float>(128 - dot.top - 10) / 128.0f);

    // Scaled: lines 21 apart, the short line centred by the vertical scale's step of 15.
    backend.glyphs.clear();
    text.DrawString("ABC\n\nD", 100, 50, white, 1.0f, 2.0f);
    EXPECT_EQ(Positions(), (P{{100, 50}, {107, 50}, {114, 50}, {115, 71}}));
    EXPECT_EQ(backend.glyphs[0].colour.GetPacked(), white.GetPacked());
    EXPECT_EQ(ObjectDebugOutput::GetNumLines("A\n\nB\n"), 4);
    EXPECT_EQ(ObjectDebugOutput::GetMaxStringLength("AB\nCDEF\nG"), 4);
}

TEST_F(DebugTextLayout, PositionalTextsAreQueuedCutAndDrawnOnce) {
    ObjectDebugOutput text;
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "XXXXXXXXX\n";
    for (int i = 0; i < 1000; ++i)
        text.AddPositionalText(i == 7 ? longText.c_str() : "Hi", VECTOR3D(0, 0, 0), white);
    ASSERT_EQ(text.NumPositionalTexts(), 1000);
    EXPECT_EQ(std::string(text.GetPositionalText(7).text), longText.substr(0, 299));
    EXPECT_STREQ(text.GetPositionalText(999).text, "Hi");
    text.RenderPositionalText();
    EXPECT_EQ(text.NumPositionalTexts(), 0);
    // All at one point, each goes below the last: nothing prints over anything, and what falls
    // past the bottom of the screen is not drawn.
    std::set<std::pair<int, int>> seen;
    for (const auto& p : Positions()) EXPECT_TRUE(seen.insert(p).second) << p.first << " " << p.second;
    EXPECT_GT(backend.glyphs.size(), 7u * 2 + 9u);
    EXPECT_LT(backend.glyphs.size(), 999u * 2 + 29u * 9 + 9);
    backend.glyphs.clear();
    text.RenderPositionalText();
    EXPECT_TRUE(backend.glyphs.empty());

    // A block moves below every earlier block it would cover, one it clears stays where it is.
    text.AddPositionalText("A", VECTOR3D(0, 0, 0), white);
    text.AddPositionalText("BB\nC", VECTOR3D(0, 0, 0), white);
    text.AddPositionalText("D", VECTOR3D(-220, 0, 0), white);
    text.AddPositionalText("E", VECTOR3D(0, 0, 0), white);
    text.RenderPositionalText();
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Positions(), (P{{316, 219}, {312, 229}, {319, 229}, {315, 239}, {96, 219}, {316, 249}}));
}

// Text drawn by the overlay through the console renderer and the GS stand-in.
class DebugTextFrame : public testing::Test {
protected:
    void SetUp() override {
        sdk::gs::SetThreaded(false);
        sdk::gs::Reset();
        sdk::dma::Reset();
        g_DebugSettings.SetState(kDebugLoopedMode, 0);
        g_DebugSettings.SetState(kDebugEnableTexturing, 1);
        ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
        // The renderer starts drawing into buffer 1 while the driver's first flip shows buffer 0,
        // so the very first frame is never shown.
        Frame([] {});
    }
    void TearDown() override {
        g_RenderedResources.ReleaseAllResources();
        CloseConsoleRenderer(renderer);
        g_DebugSettings.SetState(kDebugEnableTexturing, 0);
    }
    std::vector<uint32_t> Frame(const std::function<void()>& draw) {
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        draw();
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

TEST_F(DebugTextFrame, GlyphsShowUprightWithTheirInkOnly) {
    auto* text = new ObjectDebugOutput;
    const char* line = "Hi 7#";
    constexpr int kX = 200, kY = 100;
    const std::vector<uint32_t> picture =
        Frame([&] { text->DrawString(line, kX, kY, Colour(255, 255, 0, 255), 1.0f, 1.0f); });
    // The flicker filter averages each line with the one below: a pixel is lit when the glyph
    // has ink on its line or the next.
    int inked = 0;
    for (int i = 0; line[i]; ++i) {
        const uint8_t* rows = kTextBitmapGlyphs[line[i] - 32];
        auto ink = [&](int x, int y) {
            return x >= 1 && x <= 5 && y >= 1 && y <= 7 && (rows[y - 1] & (0x10 >> (x - 1))) != 0;
        };
        for (int y = -1; y <= 10; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint32_t c = At(picture, kX + 7 * i + x, kY + y);
                EXPECT_EQ(c != 0, ink(x, y) || ink(x, y + 1)) << "'" << line[i] << "' at " << x << "," << y;
                if (ink(x, y) && ink(x, y + 1)) {
                    EXPECT_EQ(c & 0xFF0000, 0u) << "yellow text has no blue";
                    EXPECT_GT(c & 0xFF, 0x70u);
                }
                inked += ink(x, y);
            }
    }
    EXPECT_GT(inked, 40);
    // The frames' references on the font go before the font does, as at the engine's close.
    g_RenderedResources.ReleaseAllResources();
    delete text;
}

TEST_F(DebugTextFrame, TheConsoleDrawsItsLinesThroughTheOverlay) {
    auto* text = new ObjectDebugOutput;
    ObjectDebugOutput* before = g_Debug.GetObjectDebugOutput();
    g_Debug.SetObjectDebugOutput(text);
    Output* out = g_Debug.GetOutput();
    out->Enable(true);
    out->Clear();
    out->Print("TEXT ON SCREEN");
    const std::vector<uint32_t> shown = Frame([&] { out->RenderOutputText(0); });
    out->Clear();
    const std::vector<uint32_t> empty = Frame([&] { out->RenderOutputText(0); });
    out->Enable(false);
    g_Debug.SetObjectDebugOutput(before);
    g_RenderedResources.ReleaseAllResources();
    delete text;
    int lit = 0;
    for (uint32_t p : shown) lit += (p & 0xFFFFFF) != 0;
    for (uint32_t p : empty) EXPECT_EQ(p & 0xFFFFFF, 0u);
    EXPECT_GT(lit, 100) << "the line's glyphs are on screen";
    EXPECT_NE(sdk::gs::HashPicture(shown), sdk::gs::HashPicture(empty));
}

}  // namespace debugtexttest_cpp
}  // namespace
