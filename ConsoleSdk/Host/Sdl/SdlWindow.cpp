#include "ConsoleSdk/Host/Sdl/SdlWindow.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Host/FrameFiles.h"

namespace sdk::host {
int SdlWindow::FitScale(int wanted, int screenWidth, int screenHeight) {
    int fits = 1;
    while (fits < 8 && gs::kDisplayWidth * (fits + 1) <= screenWidth &&
           gs::kDisplayHeight * (fits + 1) <= screenHeight)
        ++fits;
    return wanted >= 1 && wanted <= fits ? wanted : fits;
}

bool SdlWindow::Open(bool fullscreen, int scale, std::string* error) {
    auto fail = [&] {
        if (error) *error = SDL_GetError();
        Close();
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    m_video = true;
    // A window taller than the screen opens with its top above it, out of reach.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int fitted = FitScale(scale, usable.w, usable.h);
        if (scale > fitted)
            std::fprintf(stderr,
                         "The window at scale %d would not fit the %dx%d screen: it opens at scale %d.\n",
                         scale, usable.w, usable.h, fitted);
        scale = fitted;
    } else if (scale < 1) {
        scale = 1;
    }
    m_fullscreen = fullscreen;
    m_windowedW = gs::kDisplayWidth * scale;
    m_windowedH = gs::kDisplayHeight * scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m_window = SDL_CreateWindow("Talvo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_windowedW,
                                m_windowedH, flags);
    if (!m_window) return fail();
    SDL_GetWindowPosition(m_window, &m_windowedX, &m_windowedY);
    // Presentation waits for the display's vertical blank where the display offers it.
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) return fail();
    SDL_RendererInfo info;
    m_vsync = SDL_GetRendererInfo(m_renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                  gs::kDisplayWidth, gs::kDisplayHeight);
    if (!m_texture) return fail();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    gs::EnableFrameCapture(true);
    m_redraw = true;
    return true;
}

bool SdlWindow::HandleEvent(const SDL_Event& e) {
    if (!m_window) return false;
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        RequestQuit();
        return true;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
        m_fullscreen = !m_fullscreen;
        if (m_fullscreen) {
            SDL_GetWindowSize(m_window, &m_windowedW, &m_windowedH);
            SDL_GetWindowPosition(m_window, &m_windowedX, &m_windowedY);
        }
        SDL_SetWindowFullscreen(m_window, m_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // Without a window manager nothing gives the window its earlier size back.
        if (!m_fullscreen) {
            SDL_SetWindowSize(m_window, m_windowedW, m_windowedH);
            SDL_SetWindowPosition(m_window, m_windowedX, m_windowedY);
        }
        m_redraw = true;
        return true;
    }
    // A window uncovered or resized shows its picture again.
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        m_redraw = true;
    return false;
}

void SdlWindow::Present() {
    if (!m_window) return;
    std::vector<uint32_t> pixels;
    int w, h;
    bool fresh = gs::TakeFrame(pixels, &w, &h);
    // Each new picture is presented once; the window is drawn again only when it asks.
    if (!fresh && !m_redraw) return;
    m_redraw = false;
    if (fresh) SDL_UpdateTexture(m_texture, nullptr, pixels.data(), w * 4);
    // The picture keeps its 640:448 aspect inside the window, with black bars.
    int ww, wh;
    SDL_GetRendererOutputSize(m_renderer, &ww, &wh);
    SDL_Rect dst;
    if (int64_t(ww) * gs::kDisplayHeight > int64_t(wh) * gs::kDisplayWidth) {
        dst.h = wh;
        dst.w = int(int64_t(wh) * gs::kDisplayWidth / gs::kDisplayHeight);
    } else {
        dst.w = ww;
        dst.h = int(int64_t(ww) * gs::kDisplayHeight / gs::kDisplayWidth);
    }
    dst.x = (ww - dst.w) / 2;
    dst.y = (wh - dst.h) / 2;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
    SDL_RenderPresent(m_renderer);
    ++m_presents;
    if (fresh) ++m_shown;
}

bool SdlWindow::ReadBack(std::vector<uint32_t>& pixels, int* width, int* height) {
    if (!m_renderer) return false;
    int w, h;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    pixels.assign(size_t(w) * size_t(h), 0);
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4) != 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

void SdlWindow::Size(int* width, int* height) const {
    *width = *height = 0;
    if (m_window) SDL_GetWindowSize(m_window, width, height);
}

void SdlWindow::Close() {
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    if (m_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_video = false;
}

}  // namespace sdk::host
