// The picture a saved game carries: taken when the pause menu opens, before the menu is drawn over
// the game, and kept until the game is saved or left. The load/save screen hands it to the save.
#pragma once

class Texture;

class ThumbnailManager {
public:
    static constexpr int kCaptureSide = 128;
    static constexpr int kSide = 64;
    static constexpr int kBitsPerPixel = 16;

    ThumbnailManager() = default;
    ThumbnailManager(const ThumbnailManager&) = delete;
    ThumbnailManager& operator=(const ThumbnailManager&) = delete;

    // Takes a new 64 x 64 thumbnail of 16 bits without alpha (the last one goes first); null when
    // the screen cannot be captured or no texture can be made.
    Texture* CaptureThumbnail();
    // Drops the thumbnail (the game is left).
    void FreeTextures();
    Texture* GetThumbnail() const { return m_pThumbnail; }

private:
    Texture* m_pThumbnail = nullptr;
};

extern ThumbnailManager g_ThumbnailManager;
