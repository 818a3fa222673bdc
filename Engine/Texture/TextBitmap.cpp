#include "Engine/Texture/TextBitmap.h"

#include <cstring>

void BuildTextBitmap(uint16_t* pixels) {
    std::memset(pixels, 0, sizeof(uint16_t) * kTextBitmapSize * kTextBitmapSize);
    for (int i = 0; i < 95; ++i) {
        // GetTextBitmapInfo counts cell rows up from the bottom of the image, which is the
        // start of the surface.
        const int left = 7 * (i % 18) + 1;
        const int top = 10 * (i / 18) + 1;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (kTextBitmapGlyphs[i][y] & (0x10 >> x))
                    pixels[(top + y) * kTextBitmapSize + left + x] = 0xFFFF;
    }
}
