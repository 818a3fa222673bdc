// Screen-space drawing of a texture rectangle as a textured quad: the GUI, the HUD, the developer
// overlay's text and full-screen effects draw through these. Source rectangles count texel rows
// from the top; surfaces are stored bottom-up, so v of row y is (height - y) / height.
#include <cmath>

#include "Engine/Debug/Debug.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureHardware.h"

namespace {

using TextureHardware::DrawState;
using TextureHardware::ScreenVertex;

constexpr unsigned int kRS_BLEND = 0x60F010;
constexpr unsigned int kBlendModeBit = 0x2;
constexpr unsigned int kAlphaRefBit = 0x1;
constexpr unsigned int kFilterBit = 0x8;
constexpr unsigned int kZCheck = 0x200000;
constexpr unsigned int kZWrite = 0x400000;
constexpr float kScreenZ = 4194304.0f;

DrawState BlendState() { return DrawState{kRS_BLEND | kBlendModeBit, 5, 6, 0, 1, 1}; }

int BlendModeOf(unsigned int flags) {
    if (flags & 0x40) return 2;
    if (flags & 0x80) return 4;
    return 1;
}

ScreenVertex Vertex(float x, float y, float u, float v, PackedColor c) {
    return {x, y, kScreenZ, 255.0f, u, v, 1.0f, c};
}

PackedColor White() {
    PackedColor c;
    c.Set(255, 255, 255, 255);
    return c;
}

// One sprite when the corners share a colour, else a four-vertex polygon (TL, TR, BR, BL).
void DrawQuad(ScreenVertex q[4]) {
    TextureHardware::Backend* b = TextureHardware::GetBackend();
    if (q[0].color == q[1].color && q[1].color == q[2].color && q[2].color == q[3].color) {
        ScreenVertex sprite[2] = {q[0], q[2]};
        b->DrawSprite(sprite);
    } else {
        b->DrawPolygon(q, 4);
    }
}

}  // namespace

int Texture::Render(float x, float y, float srcX, float srcY, float srcWidth, float srcHeight,
                    const PackedColor* colors, float scaleX, float scaleY) {
    TextureHardware::Backend* b = TextureHardware::GetBackend();
    const TextureHardware::ScreenInfo screen = b->GetScreen();
    const float drawnW = srcWidth * scaleX;
    const float drawnH = scaleY > 0.0f ? srcHeight * scaleY : srcHeight * scaleX;
    if (x < 0.0f || y < 0.0f || x + drawnW > static_cast<float>(screen.width) ||
        y + drawnH > static_cast<float>(screen.height))
        return 0;
    const float x0 = screen.originX + x, x1 = x0 + drawnW;
    const float y0 = screen.originY + y, y1 = y0 + drawnH;
    const float w = static_cast<float>(m_iWidth), h = static_cast<float>(m_iHeight);
    const float uL = srcX / w, uR = (srcX + srcWidth) / w;
    const float vT = (h - srcY) / h, vB = (h - srcY - srcHeight) / h;
    const PackedColor white = White();
    ScreenVertex q[4] = {Vertex(x0, y0, uL, vT, colors ? colors[0] : white),
                         Vertex(x1, y0, uR, vT, colors ? colors[1] : white),
                         Vertex(x1, y1, uR, vB, colors ? colors[2] : white),
                         Vertex(x0, y1, uL, vB, colors ? colors[3] : white)};
    DrawState state = BlendState();
    const bool scaled = !(scaleX == 1.0f && (scaleY == 1.0f || scaleY <= 0.0f));
    state.states = scaled ? (state.states & ~kFilterBit) : (state.states | kFilterBit);
    state.textureFilter = scaled ? 1 : 0;
    b->SetRenderState(state);
    if (!b->SetTexture(this, 0)) return 0;
    DrawQuad(q);
    return 1;
}

int Texture::Render(int x, int y, int srcX, int srcY, int srcWidth, int srcHeight, RECT* clip,
                    unsigned int flags, const PackedColor* colors, float scaleX, float scaleY) {
    if (!(m_dwFlags & kHardwareValid)) return 0;
    TextureHardware::Backend* b = TextureHardware::GetBackend();
    TextureHardware::ScreenInfo screen = b->GetScreen();
    if (flags & 0x20) std::swap(srcWidth, srcHeight);
    if (scaleY < 0.0f) scaleY = scaleX;
    if (y >= screen.height || x >= screen.width) return 0;
    if (static_cast<float>(y) <= -static_cast<float>(srcHeight) * scaleY ||
        static_cast<float>(x) <= -static_cast<float>(srcWidth) * scaleX)
        return 0;
    RECT whole{0, 0, screen.width, screen.height};
    RECT* c = clip;
    if (!c && !(screen.clip.left == screen.clip.right && screen.clip.top == screen.clip.bottom))
        c = &screen.clip;
    if (c) {
        if (c->left < 0) c->left = 0;
        if (c->top < 0) c->top = 0;
        if (c->right > screen.width) c->right = screen.width;
        if (c->bottom > screen.height) c->bottom = screen.height;
    } else {
        c = &whole;
    }
    float sx = static_cast<float>(srcX), sy = static_cast<float>(srcY);
    float sw = static_cast<float>(srcWidth), sh = static_cast<float>(srcHeight);
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float dw = sw * scaleX, dh = sh * scaleY;
    // One axis of the clip: the screen start f and size d, the source start src and size s; a
    // flipped axis takes its source from the other end.
    auto clipAxis = [](float& f, float& d, float& src, float& s, float scale, float low, float high,
                       bool flipped) {
        if (f < low) {
            const float cut = low - f;
            d -= cut;
            s -= cut / scale;
            if (!flipped) src += cut / scale;
            f = low;
        }
        if (f + std::trunc(s * scale) > high) {
            const float before = s;
            d = high - f;
            s = d / scale;
            if (flipped) src += before - s;
        }
    };
    clipAxis(fx, dw, sx, sw, scaleX, static_cast<float>(c->left), static_cast<float>(c->right),
             (flags & 0x1) != 0);
    clipAxis(fy, dh, sy, sh, scaleY, static_cast<float>(c->top), static_cast<float>(c->bottom),
             (flags & 0x2) != 0);
    if (sw <= 0.0f || sh <= 0.0f) return 0;
    if (flags & 0x1) {
        sx += sw;
        sw = -sw;
    }
    if (flags & 0x2) {
        sy += sh;
        sh = -sh;
    }
    const float x0 = screen.originX + fx, x1 = x0 + dw;
    const float y0 = screen.originY + fy, y1 = y0 + dh;
    const float w = static_cast<float>(m_iWidth), h = static_cast<float>(m_iHeight);
    const float uL = sx / w, uR = (sx + sw) / w;
    const float vT = (h - sy) / h, vB = (h - sy - sh) / h;
    const PackedColor white = White();
    ScreenVertex q[4] = {Vertex(x0, y0, uL, vT, colors ? colors[0] : white),
                         Vertex(x1, y0, uR, vT, colors ? colors[1] : white),
                         Vertex(x1, y1, uR, vB, colors ? colors[2] : white),
                         Vertex(x0, y1, uL, vB, colors ? colors[3] : white)};
    DrawState state = BlendState();
    const bool unscaled = (flags & 0x400) || (scaleX == 1.0f && scaleY == 1.0f);
    state.states = unscaled ? (state.states | kFilterBit) : (state.states & ~kFilterBit);
    state.textureFilter = unscaled ? 0 : 1;
    state.states =
        (flags & 0x100) ? (state.states | kZCheck | kZWrite) : (state.states & ~(kZCheck | kZWrite));
    state.blendMode = BlendModeOf(flags);
    if (const unsigned int ref = (flags >> 16) & 0xFF) {
        state.states |= kAlphaRefBit;
        state.alphaRef = ref;
        state.alphaTest = 6;
        state.dstAlphaTest = 0;
    }
    b->SetRenderState(state);
    if (!b->SetTexture(this, 0)) {
        g_Debug.GetOutput()->Error("Texture::Render failed to set texture!");
        return 0;
    }
    DrawQuad(q);
    return 1;
}

int Texture::RenderNoClip(int x, int y, int srcX, int srcY, int srcWidth, int srcHeight, unsigned int flags,
                          const PackedColor* colors, float scale, float angle) {
    if (!(m_dwFlags & kHardwareValid)) return 0;
    TextureHardware::Backend* b = TextureHardware::GetBackend();
    const TextureHardware::ScreenInfo screen = b->GetScreen();
    if (y <= -srcHeight || x <= -srcWidth || x >= screen.width || y >= screen.height) return 0;
    const float x0 = std::trunc(screen.originX) + static_cast<float>(x);
    const float y0 = std::trunc(screen.originY) + static_cast<float>(y);
    const float x1 = x0 + static_cast<float>(srcWidth) * scale;
    const float y1 = y0 + static_cast<float>(srcHeight) * scale;
    const float w = static_cast<float>(m_iWidth), h = static_cast<float>(m_iHeight);
    const float uL = static_cast<float>(srcX) / w, uR = static_cast<float>(srcX + srcWidth) / w;
    const float vT = 1.0f - static_cast<float>(srcY) / h,
                vB = 1.0f - static_cast<float>(srcY + srcHeight) / h;
    const PackedColor white = White();
    ScreenVertex q[4] = {Vertex(x0, y0, uL, vT, white), Vertex(x1, y0, uR, vT, white),
                         Vertex(x1, y1, uR, vB, white), Vertex(x0, y1, uL, vB, white)};
    if (angle != 0.0f) {
        const bool corner = (flags & 0x10) != 0;
        const float px = corner ? x0 : (x0 + x1) * 0.5f, py = corner ? y0 : (y0 + y1) * 0.5f;
        const float c = std::cos(angle), s = std::sin(angle);
        for (ScreenVertex& v : q) {
            const float dx = v.x - px, dy = v.y - py;
            v.x = px + c * dx + s * dy;
            v.y = py - s * dx + c * dy;
            if (corner) v.y += x1 - x0;
        }
    }
    if (colors)
        for (int i = 0; i < 4; ++i) q[i].color = colors[i];
    if (flags & 0x1) {
        std::swap(q[0].u, q[1].u);
        std::swap(q[3].u, q[2].u);
    } else if (flags & 0x2) {
        std::swap(q[0].v, q[3].v);
        std::swap(q[1].v, q[2].v);
    }
    DrawState state = BlendState();
    const bool unscaled = scale == 1.0f;
    state.states = unscaled ? (state.states | kFilterBit) : (state.states & ~kFilterBit);
    state.textureFilter = unscaled ? 0 : 1;
    state.blendMode = BlendModeOf(flags);
    b->SetRenderState(state);
    if (!b->SetTexture(this, 0)) return 1;
    b->DrawPolygon(q, 4);
    return 1;
}

bool Texture::GetTextBitmapInfo(char character, RECT& rect) {
    int c = static_cast<unsigned char>(character);
    if (c < 32 || c > 126) c = '.';
    const int i = c - 32;
    rect.left = 7 * (i % 18);
    rect.top = 128 - 10 * (i / 18 + 1);
    rect.right = 7;
    rect.bottom = 10;
    return true;
}
