#include <cmath>

#include "TextureTestSupport.h"

using TextureHardware::DrawState;
using TextureHardware::ScreenVertex;

namespace {

// Records every screen-space draw.
class DrawBackend : public textest::FakeBackend {
public:
    TextureHardware::ScreenInfo screen{640, 448, 0.0f, 0.0f, {0, 0, 0, 0}};
    bool textureOk = true;
    std::vector<std::vector<ScreenVertex>> sprites, polygons;
    std::vector<DrawState> states;
    TextureHardware::ScreenInfo GetScreen() override { return screen; }
    void SetRenderState(const DrawState& s) override { states.push_back(s); }
    bool SetTexture(Texture*, int stage) override { return textureOk && stage == 0; }
    void DrawSprite(const ScreenVertex* v) override { sprites.push_back({v[0], v[1]}); }
    void DrawPolygon(const ScreenVertex* v, int n) override { polygons.emplace_back(v, v + n); }
};

struct Scope {
    Scope() { previous = TextureHardware::SetBackend(&b); }
    ~Scope() { TextureHardware::SetBackend(previous); }
    DrawBackend b;
    TextureHardware::Backend* previous;
};

Texture* Make64() {
    auto* t = new Texture(0x77);
    t->Create(64, 64, 32, Texture::kHardwareValid, nullptr);
    return t;
}

}  // namespace

TEST(TextureRender, IntegerFormClipsMirrorsAndScales) {
    Scope s;
    Texture* t = Make64();
    ASSERT_EQ(t->Render(-16, 0, 0, 0, 64, 64, nullptr, 0, nullptr, 1.0f, 1.0f), 1);
    ASSERT_EQ(s.b.sprites.size(), 1u);
    EXPECT_FLOAT_EQ(s.b.sprites[0][0].x, 0.0f);
    EXPECT_FLOAT_EQ(s.b.sprites[0][1].x, 48.0f);
    EXPECT_FLOAT_EQ(s.b.sprites[0][0].u, 0.25f);
    EXPECT_FLOAT_EQ(s.b.sprites[0][1].u, 1.0f);
    EXPECT_FLOAT_EQ(s.b.sprites[0][0].v, 1.0f) << "row 0 from the top is the top of the stored image";
    EXPECT_FLOAT_EQ(s.b.sprites[0][0].z, 4194304.0f);
    EXPECT_EQ(s.b.states.back().textureFilter, 0) << "unscaled draws are not filtered";

    ASSERT_EQ(t->Render(-16, 0, 0, 0, 64, 64, nullptr, 0x1, nullptr, 1.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(s.b.sprites[1][0].u, 0.75f);
    EXPECT_FLOAT_EQ(s.b.sprites[1][1].u, 0.0f);

    ASSERT_EQ(t->Render(-16, 0, 0, 0, 64, 64, nullptr, 0, nullptr, 2.0f, -1.0f), 1);
    EXPECT_FLOAT_EQ(s.b.sprites[2][1].x - s.b.sprites[2][0].x, 112.0f);
    EXPECT_FLOAT_EQ(s.b.sprites[2][0].u, 8.0f / 64.0f) << "the source loses 8 texels";
    EXPECT_EQ(s.b.states.back().textureFilter, 1);

    RECT clip{-5, -5, 10000, 10000};
    t->Render(0, 0, 0, 0, 8, 8, &clip, 0x40 | (9u << 16), nullptr, 1.0f, 1.0f);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 640);
    EXPECT_EQ(clip.bottom, 448);
    EXPECT_EQ(s.b.states.back().blendMode, 2);
    EXPECT_EQ(s.b.states.back().alphaRef, 9u);

    EXPECT_EQ(t->Render(700, 0, 0, 0, 64, 64, nullptr, 0, nullptr, 1.0f, 1.0f), 0);
    EXPECT_EQ(t->Render(-64, 0, 0, 0, 64, 64, nullptr, 0, nullptr, 1.0f, 1.0f), 0);
    s.b.textureOk = false;
    ErrorSink::Clear();
    EXPECT_EQ(t->Render(0, 0, 0, 0, 8, 8, nullptr, 0, nullptr, 1.0f, 1.0f), 0);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"Texture::Render failed to set texture!"});
    delete t;
}

TEST(TextureRender, FloatFormDrawsOnlyWhatLiesWhollyOnScreen) {
    Scope s;
    Texture* t = Make64();
    EXPECT_EQ(t->Render(600.0f, 0.0f, 0.0f, 0.0f, 64.0f, 64.0f, nullptr, 1.0f, 1.0f), 0);
    EXPECT_TRUE(s.b.sprites.empty());
    PackedColor corners[4] = {PackedColor(1u), PackedColor(2u), PackedColor(3u), PackedColor(4u)};
    ASSERT_EQ(t->Render(10.0f, 20.0f, 0.0f, 0.0f, 32.0f, 16.0f, corners, 1.0f, 1.0f), 1);
    ASSERT_EQ(s.b.polygons.size(), 1u) << "corners of different colours make a polygon";
    EXPECT_FLOAT_EQ(s.b.polygons[0][2].x, 42.0f);
    EXPECT_FLOAT_EQ(s.b.polygons[0][2].y, 36.0f);
    EXPECT_EQ(s.b.polygons[0][3].color, PackedColor(4u));
    delete t;
}

TEST(TextureRender, RenderNoClipRotatesAboutTheCentre) {
    Scope s;
    Texture* t = Make64();
    ASSERT_EQ(t->RenderNoClip(100, 100, 0, 0, 64, 32, 0, nullptr, 1.0f, static_cast<float>(M_PI / 2)), 1);
    ASSERT_EQ(s.b.polygons.size(), 1u);
    const auto& q = s.b.polygons[0];
    // The centre stays; the quad turns a quarter so its width runs up and down.
    EXPECT_NEAR((q[0].x + q[2].x) / 2, 132.0f, 1e-3);
    EXPECT_NEAR((q[0].y + q[2].y) / 2, 116.0f, 1e-3);
    EXPECT_NEAR(std::fabs(q[0].y - q[1].y), 64.0f, 1e-3);
    EXPECT_NEAR(std::fabs(q[0].x - q[1].x), 0.0f, 1e-3);
    delete t;
}

class DebugFontDraw : public textest::TextureLoaderFixture {};

TEST_F(DebugFontDraw, TheDiscsFontDrawsTextCellByCell) {
    // The demo disc's font, written by the tool from the glyph text.
    tools::Image font;
    std::string error, glyphs;
    {
        std::FILE* f = std::fopen(TALVO_SOURCE_DIR "/data/textures/debugfont.txt", "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) glyphs.append(buffer, n);
        std::fclose(f);
    }
    ASSERT_TRUE(tools::RenderFont(glyphs, &font, &error)) << error;
    tools::TextureOptions o;
    o.format = tools::TextureFormat::P8;
    o.autoColorKey = true;
    WriteTextures({{1, tools::TextureResource(font, o, &error)}});
    Texture* t = Load(1);
    ASSERT_TRUE(t && t->IsValid());
    EXPECT_EQ(t->Width(), 128);
    EXPECT_TRUE(t->IsTransparent()) << "the background is the colour key";
    // Ink of 'A' lies in its cell: top row of the glyph at cell (15, 1), one pixel in.
    RECT cell;
    Texture::GetTextBitmapInfo('A', cell);
    const int ink = static_cast<int>(t->GetPixel(cell.left + 2, cell.top + 1));
    EXPECT_NE(ink, t->GetColorKey());
    EXPECT_EQ(static_cast<int>(t->GetPixel(cell.left, cell.top)), t->GetColorKey());

    Scope s;
    const char* text = "HI!";
    for (int i = 0; text[i]; ++i) {
        Texture::GetTextBitmapInfo(text[i], cell);
        ASSERT_EQ(t->Render(20 + 7 * i, 30, cell.left, cell.top, cell.right, cell.bottom, nullptr, 0, nullptr,
                            1.0f, 1.0f),
                  1);
    }
    ASSERT_EQ(s.b.sprites.size(), 3u);
    Texture::GetTextBitmapInfo('I', cell);
    EXPECT_FLOAT_EQ(s.b.sprites[1][0].x, 27.0f);
    EXPECT_FLOAT_EQ(s.b.sprites[1][0].u, static_cast<float>(cell.left) / 128.0f);
    EXPECT_FLOAT_EQ(s.b.sprites[1][0].v, static_cast<float>(128 - cell.top) / 128.0f);
    EXPECT_FLOAT_EQ(s.b.sprites[1][1].y - s.b.sprites[1][0].y, 10.0f);
    t->Release();
}
