// A full screen of text a frame: 2,000 glyphs of the smaller font (DejaVu Sans at 14 pixels, as the
// disc's font is made) drawn by DrawFont through the console renderer and the GS stand-in, against
// FreeType rendering the same lines of the same font and size into an 8-bit bitmap. FreeType is a
// reference, not a peer: it rasterises every glyph from its outline on the CPU, where ours blits
// each glyph from a sheet made once; both figures are stated.
//
// Ours: the main thread's CPU time from the renderer's RenderBegin to its RenderEnd (the glyph
// lookups, the sprites' packets and the chain handed to the chips), and the GS thread's busy time
// for the frame (one raster thread), measured apart. The reference: this thread's CPU time for the
// lines. Frames alternate between the two; a ratio is printed only when both drew 2,000 glyphs.
//
//   text_benchmark [FRAMES]     (default 300)
#include <ft2build.h>
#include FT_FREETYPE_H

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Stats.h"
#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"
#include "Engine/Render/Display.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VURenderer.h"
#include "Game/GUI/DrawFont.h"
#include "Game/GUI/FontSheetTexture.h"

namespace {

using benchstats::Mean;
using benchstats::Median;
using benchstats::ThreadSeconds;

constexpr int kGlyphs = 2000;
constexpr int kPixelSize = 14;
constexpr int kLeft = 8, kWidth = 624;

struct Line {
    int y;
    std::string text;
};

// Lines of prose cut to the screen's width by the font's own measure, from the top again once the
// screen is full, until they hold kGlyphs glyphs (every character but the space has one).
std::vector<Line> LayOut() {
    const std::string prose =
        "The valley lies quiet under the evening sky; a river winds past the old mill, where lanterns "
        "glow and the wheel turns slowly. Travellers rest by the gate, trading stories of the hills "
        "(and of the keep beyond them) while the last light fades. ";
    std::vector<Line> lines;
    const int height = DrawFont::GetFontHeight(DrawFont::SmallerFont);
    int glyphs = 0, y = 4;
    size_t at = 0;
    while (glyphs < kGlyphs) {
        std::string text;
        for (;;) {
            const char c = prose[at % prose.size()];
            const std::string next = text + c;
            if (DrawFont::GetFontWidth(next.c_str(), DrawFont::SmallerFont, 0, 0, nullptr) > kWidth) break;
            text = next;
            ++at;
            if (c != ' ' && ++glyphs == kGlyphs) break;
        }
        lines.push_back({y, text});
        y += height;
        if (y + height > 448) y = 4;
    }
    return lines;
}

std::atomic<int> g_TexturedSprites{0};

void CountSprites(const sdk::gs::RecordedPrimitive& p, void*) {
    if (p.kind == 6 && p.textured) g_TexturedSprites.fetch_add(1, std::memory_order_relaxed);
}

// The reference: the same lines by FreeType into a 640 x 448 coverage bitmap; the glyphs it drew.
struct Reference {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(640 * 448);

    bool Open() {
        return FT_Init_FreeType(&library) == 0 && FT_New_Face(library, guitest::kFontFile, 0, &face) == 0 &&
               FT_Set_Pixel_Sizes(face, 0, kPixelSize) == 0;
    }
    int Draw(const std::vector<Line>& lines) {
        std::memset(bitmap.data(), 0, bitmap.size());
        const int ascender = int(face->size->metrics.ascender >> 6);
        int drawn = 0;
        for (const Line& line : lines) {
            int pen = kLeft;
            for (const char ch : line.text) {
                if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot g = face->glyph;
                const int x0 = pen + g->bitmap_left, y0 = line.y + ascender - g->bitmap_top;
                for (int r = 0; r < int(g->bitmap.rows); ++r) {
                    const int y = y0 + r;
                    if (y < 0 || y >= 448) continue;
                    for (int c = 0; c < int(g->bitmap.width); ++c) {
                        const int x = x0 + c;
                        if (x < 0 || x >= 640) continue;
                        uint8_t& px = bitmap[size_t(y) * 640 + size_t(x)];
                        px = std::max(px, g->bitmap.buffer[r * g->bitmap.pitch + c]);
                    }
                }
                if (g->bitmap.width > 0) ++drawn;
                pen += int(g->advance.x >> 6);
            }
        }
        return drawn;
    }
    void Close() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    if (frames < 10) {
        std::fprintf(stderr, "text_benchmark: at least 10 frames\n");
        return 2;
    }
    sdk::AdoptConsoleThread();  // the engine's calls run as the console's main thread

    // The smaller font's sheet, as the font tool makes the disc's.
    tools::Image sheet;
    tools::FontSheetMetrics metrics;
    std::string error;
    if (!tools::RenderFontSheet(guitest::kFontFile, {kPixelSize, 256}, &sheet, &metrics, &error)) {
        std::fprintf(stderr, "text_benchmark: %s\n", error.c_str());
        return 1;
    }
    sdk::gs::SetThreaded(true);
    sdk::gs::SetRasterThreads(1);
    sdk::gs::Reset();
    sdk::dma::Reset();
    Display display;
    display.Initialize(false, false);
    if (display.SetMode(DisplayMode{640, 448, 32, 0}) != 0) {
        std::fprintf(stderr, "text_benchmark: no display mode\n");
        return 1;
    }
    g_pDisplay = &display;
    auto* renderer = new RendererPS2();
    g_pRender = renderer;
    renderer->InitDevice(&display);
    display.SetRenderWindow(0, 0, 640, 448);
    g_vurVURenderer.SetLooped(false);
    g_vurVURenderer.ClearRenderChains();
    g_vurVURenderer.OtherSet().ResetChains();
    if (!guitest::LoadFont(DrawFont::SmallerFont, {guitest::SheetTexture(sheet)})) {
        std::fprintf(stderr, "text_benchmark: the font's sheet did not read\n");
        return 1;
    }
    const std::vector<Line> lines = LayOut();

    Reference reference;
    if (!reference.Open()) {
        std::fprintf(stderr, "text_benchmark: FreeType cannot open %s\n", guitest::kFontFile);
        return 1;
    }

    auto drawOurs = [&](double* main, double* gs) {
        const uint64_t before = sdk::gs::Times().busyNs;
        const double t0 = ThreadSeconds();
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        for (const Line& line : lines)
            DrawFont::DrawText(kLeft, line.y, line.text.c_str(), 0, DrawFont::SmallerFont, nullptr, nullptr,
                               false);
        renderer->RenderEnd();
        *main = ThreadSeconds() - t0;
        sdk::gs::Sync();
        *gs = double(sdk::gs::Times().busyNs - before) * 1e-9;
        g_RenderedResources.ReleaseResources();
    };

    // One frame of each to warm the caches and to count what each drew.
    double main = 0, gs = 0;
    drawOurs(&main, &gs);
    sdk::gs::SetPrimitiveRecorder(&CountSprites, nullptr);
    drawOurs(&main, &gs);
    sdk::gs::Sync();
    sdk::gs::SetPrimitiveRecorder(nullptr, nullptr);
    const int ours = g_TexturedSprites.load();
    const int theirs = reference.Draw(lines);

    std::vector<double> mainTimes, gsTimes, referenceTimes;
    for (int f = 0; f < frames; ++f) {
        drawOurs(&main, &gs);
        mainTimes.push_back(main);
        gsTimes.push_back(gs);
        const double t0 = ThreadSeconds();
        reference.Draw(lines);
        referenceTimes.push_back(ThreadSeconds() - t0);
    }

    std::printf("a full screen of text, %zu lines, %d frames each (DejaVu Sans, %d pixels):\n", lines.size(),
                frames, kPixelSize);
    std::printf(
        "  ours: %d glyphs a frame; main CPU %.0f us a frame (median %.0f), GS %.0f us (median %.0f)\n", ours,
        1e6 * Mean(mainTimes), 1e6 * Median(mainTimes), 1e6 * Mean(gsTimes), 1e6 * Median(gsTimes));
    std::printf("  FreeType into a bitmap (a reference): %d glyphs a frame, %.0f us a frame (median %.0f)\n",
                theirs, 1e6 * Mean(referenceTimes), 1e6 * Median(referenceTimes));
    if (ours == kGlyphs && theirs == kGlyphs)
        std::printf("  ratio (FreeType's time / ours): main CPU %.2f, main CPU and GS %.2f\n",
                    Mean(referenceTimes) / Mean(mainTimes),
                    Mean(referenceTimes) / (Mean(mainTimes) + Mean(gsTimes)));
    else
        std::printf("  no ratio: the two did not draw %d glyphs each\n", kGlyphs);

    reference.Close();
    FontTables::UnlockFontTextures();
    g_vurVURenderer.UnlockLockedTextures();
    g_vurVURenderer.ClearRenderChains();
    g_RenderedResources.ReleaseAllResources();
    delete renderer;
    g_pRender = nullptr;
    g_pDisplay = nullptr;
    return 0;
}
