// The game's window: the GS's 640x448 picture scaled to the window with its aspect kept,
// alt+enter toggling fullscreen; closing the window asks the game to quit.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace sdk::host {

class SdlWindow {
public:
    bool Open();
    // Handles a window or keyboard event; true when it was the window's.
    bool HandleEvent(const SDL_Event& event);
    // Shows the GS's newest picture, if there is one.
    void Present();
    void Close();
    // What the window shows now, as 0xAABBGGRR pixels (a screenshot for tests).
    bool ReadBack(std::vector<uint32_t>& pixels, int* width, int* height);
    bool IsOpen() const { return m_window != nullptr; }
    uint64_t FramesShown() const { return m_shown; }

private:
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    bool m_fullscreen = false;
    uint64_t m_shown = 0;
};

}  // namespace sdk::host
