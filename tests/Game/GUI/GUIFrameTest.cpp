// The GUI's drawing operations and both fonts through the real renderer and the GS stand-in: a
// panel with its shaded background, a nine-piece border, fills, outlines, boxes, a tiled texture
// and text in both fonts (accents, an escape, a wrapped paragraph), checked as a golden picture.
#include <cstring>

#include "ConsoleSdk/Gs/Gs.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/GoldenTestSupport.h"
#include "Engine/Render/RendererPS2.h"
#include "FontTestSupport.h"

namespace {
namespace guiframetest_cpp {

using B = GUIBorderDef;
using D = GUI::CommonDef;

class GUIFrameTest : public guitest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenVuFrames(display, renderer));
        display.SetRenderWindow(0, 0, 640, 448);
        // The renderer's own backend instead of the recording one.
        TextureHardware::SetBackend(nullptr);
        // A sheet of four 16 x 16 quarters: corners, edges and the inside in their own colours.
        tools::Image image;
        image.width = image.height = 32;
        image.rgba.assign(32 * 32 * 4, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool edge = x < 8 || y < 8 || x >= 24 || y >= 24;
                const bool corner = (x < 8 || x >= 24) && (y < 8 || y >= 24);
                const uint8_t px[4] = {static_cast<uint8_t>(corner ? 230
                                                            : edge ? 60
                                                                   : 20),
                                       static_cast<uint8_t>(corner ? 180
                                                            : edge ? 120
                                                                   : 40),
                                       static_cast<uint8_t>(corner ? 40
                                                            : edge ? 200
                                                                   : 90),
                                       static_cast<uint8_t>((x + y) % 7 == 0 ? 128 : 255)};
                std::memcpy(image.At(x, y), px, 4);
            }
        sheet = guitest::SheetTexture(image);
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override {
        // The frame's locks and references on the textures go before the textures.
        g_vurVURenderer.UnlockLockedTextures();
        g_RenderedResources.ReleaseAllResources();
        if (sheet) sheet->Release(0);
        FontTest::TearDown();
        CloseVuFrames(renderer);
    }

    Display display;
    RendererPS2* renderer = nullptr;
    Texture* sheet = nullptr;
};

TEST_F(GUIFrameTest, APanelOfEveryDrawingOperationAndBothFontsHoldsItsPicture) {
    const int panel = Screen(TextButtonDef::kClassId, 10.0f, 10.0f, 80.0f, 80.0f, 20.0f);
    SetParam(panel, D::BackgroundColor, static_cast<int>(PackedColor(0x80402010u).GetPacked()));
    const int border = Row(B::kClassId);
    SetParam(border, B::Texture, static_cast<int>(sheet->GetID()));
    SetParam(border, B::CornerSize, 8);
    SetParam(border, B::InsideWidth, 16);
    SetParam(border, B::InsideHeight, 16);
    SetParam(border, B::InnerOffset, 2);
    SetParam(border, B::BorderRepeat, 0);

    renderer->EnableEraseBackground(true);
    renderer->RenderBegin();
    const uint64_t frame = renderer->Image(gs::FRAME_1);
    GUI element(panel);
    element.DrawShadedBackground();
    element.DrawBorder(border, 16);
    element.DrawFilledRect({90.0f, 70.0f}, {120.0f, 40.0f}, PackedColor(0x80208040u));
    element.DrawOutlineRect({230.0f, 70.0f}, {120.0f, 40.0f}, PackedColor(0x8000C0FFu));
    const PackedColor fill(0x40804000u);
    element.DrawBox({370.0f, 70.0f}, {160.0f, 40.0f}, eGUIBorderLine, PackedColor(0x80FFFFFFu), true, &fill);
    element.DrawTextureRect(sheet, {8.0f, 8.0f}, {16.0f, 16.0f}, {90.0f, 330.0f}, {200.0f, 48.0f},
                            PackedColor(0x80808080u), true, 1.0f, 1.0f);
    const PackedColor white[4] = {PackedColor(0x80FFFFFFu), PackedColor(0x80FFFFFFu),
                                  PackedColor(0x80FFFFFFu), PackedColor(0x80FFFFFFu)};
    const PackedColor gold[4] = {PackedColor(0x8000C0FFu), PackedColor(0x8000C0FFu), PackedColor(0x800060A0u),
                                 PackedColor(0x800060A0u)};
    DrawFont::DrawText(90, 130, "Paused: the valley waits", 0, DrawFont::LargeFont, gold, nullptr, false);
    DrawFont::DrawText(90, 160,
                       "Fran\xe7"
                       "ais, Espa\xf1ol, \xdc"
                       "ber, \\027",
                       1, DrawFont::SmallerFont, white, nullptr, false);
    char paragraph[] =
        "A wrapped paragraph runs across the panel and breaks between its words, one font height a "
        "line, until the box is full.";
    DrawFont::DrawTextWithWordWrap(90, 190, 300, paragraph, 0, DrawFont::SmallerFont, white, nullptr, false);
    renderer->RenderEnd();
    ExpectGoldenPicture(DrawnFrame(frame), "gui", "panel");
}

}  // namespace guiframetest_cpp
}  // namespace
