// The game's window: the GS's 640x448 picture scaled to the window with its aspect kept,
// alt+enter toggling fullscreen; closing the window asks the game to quit. Each new picture is
// presented once, on the display's vertical blank where the display offers vsync.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace sdk::host {

class SdlWindow {
public:
    // Opens the window at `scale` times 640x448 (0: the largest that fits the screen; a larger one
    // than fits is brought down to it), or fullscreen; false with SDL's reason.
    bool Open(bool fullscreen = false, int scale = 1, std::string* error = nullptr);
    // The scale a window opens at: `wanted` (0 for the largest) if the screen's usable area holds
    // it, else the largest it holds, never below 1.
    static int FitScale(int wanted, int screenWidth, int screenHeight);
    // Handles a window or keyboard event; true when it was the window's.
    bool HandleEvent(const SDL_Event& event);
    // Shows the GS's newest picture, if there is one.
    void Present();
    void Close();
    // What the window shows now, as 0xAABBGGRR pixels (a screenshot for tests).
    bool ReadBack(std::vector<uint32_t>& pixels, int* width, int* height);
    bool IsOpen() const { return m_window != nullptr; }
    uint64_t FramesShown() const { return m_shown; }  // new pictures presented
    uint64_t Presents() const { return m_presents; }  // presentations, new or redrawn
    bool HasVsync() const { return m_vsync; }
    bool IsFullscreen() const { return m_fullscreen; }
    // The window's size in screen coordinates.
    void Size(int* width, int* height) const;

private:
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    bool m_fullscreen = false;
    bool m_video = false;
    bool m_vsync = false;
    bool m_redraw = false;
    int m_windowedW = 0, m_windowedH = 0;  // the size to come back to from fullscreen
    int m_windowedX = 0, m_windowedY = 0;
    uint64_t m_shown = 0;
    uint64_t m_presents = 0;
};

}  // namespace sdk::host
