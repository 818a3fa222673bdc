// The screen-space drawing of textures belongs to the texture unit; until it defines these, a
// texture drawn on screen draws nothing. The definitions are weak so that the texture unit's own
// take their place.
#include "Engine/Texture/Texture.h"

__attribute__((weak)) int Texture::Render(int, int, int, int, int, int, RECT*, unsigned int,
                                          const PackedColor*, float, float) {
    return 0;
}

__attribute__((weak)) int Texture::RenderNoClip(int, int, int, int, int, int, unsigned int,
                                                const PackedColor*, float, float) {
    return 0;
}

__attribute__((weak)) int Texture::Render(float, float, float, float, float, float, const PackedColor*, float,
                                          float) {
    return 0;
}
