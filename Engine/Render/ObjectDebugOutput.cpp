#include "Engine/Debug/ObjectDebugOutput.h"

#include <cstdio>
#include <cstring>

#include "Engine/Math/VECTOR2D.h"
#include "Engine/Render/Display.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Texture/TextBitmap.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureHardware.h"

namespace {

constexpr unsigned int kFontCreationFlags = 0x210000;  // one-bit alpha, 5-5-5
constexpr unsigned int kMirrorVertically = 0x2;
constexpr int kScreenWidth = 640, kScreenHeight = 448, kScreenBorder = 25;

// Copies at most kMaxDrawnText characters of text into buffer and returns its lines, split at
// line breaks; consecutive breaks give no empty line.
int SplitLines(const char* text, char* buffer, const char** lines, int maxLines) {
    std::strncpy(buffer, text, ObjectDebugOutput::kMaxDrawnText);
    buffer[ObjectDebugOutput::kMaxDrawnText] = '\0';
    int n = 0;
    char* p = buffer;
    while (*p && n < maxLines) {
        while (*p == '\n') ++p;
        if (!*p) break;
        lines[n++] = p;
        while (*p && *p != '\n') ++p;
        if (*p) *p++ = '\0';
    }
    return n;
}

}  // namespace

ObjectDebugOutput::ObjectDebugOutput() {
    auto* font = new Texture(0);
    if (font->Create(kTextBitmapSize, kTextBitmapSize, 16, kFontCreationFlags, nullptr) != 0) {
        delete font;
        return;
    }
    unsigned char* bits = nullptr;
    if (font->SoftwareLock(&bits, 2) && bits) {
        static_assert(kTextBitmapSize * 2 == 256, "the font's rows are its pitch");
        BuildTextBitmap(reinterpret_cast<uint16_t*>(bits));
        font->SoftwareUnlock();
    }
    font->DataUnit::Validate();
    font->CheckHardwareValid();
    m_pFont = font;
}

ObjectDebugOutput::~ObjectDebugOutput() {
    // The renderer may still have the font current; its GS place goes with the texture.
    if (m_pFont) TextureHardware::RemoveTextureFromAllStages(m_pFont, false);
    // A frame that drew text still holds the font for release; it must not reach a freed unit.
    if (m_pFont) g_RenderedResources.Forget(m_pFont);
    delete m_pFont;
    m_pFont = nullptr;
    FreeQueue();
}

void ObjectDebugOutput::FreeQueue() {
    delete[] m_pQueue;
    m_pQueue = nullptr;
    m_iCapacity = 0;
    m_iCount = 0;
}

void ObjectDebugOutput::AddPositionalText(const char* text, VECTOR3D position, PackedColor colour) {
    if (m_iCount == m_iCapacity) {
        const int capacity = m_iCapacity == 0 ? 4 : m_iCapacity * 2;
        auto* grown = new PositionalText[capacity];
        for (int i = 0; i < m_iCount; ++i) grown[i] = m_pQueue[i];
        delete[] m_pQueue;
        m_pQueue = grown;
        m_iCapacity = capacity;
    }
    PositionalText& e = m_pQueue[m_iCount++];
    e = PositionalText{};
    e.position = position;
    std::strncpy(e.text, text ? text : "", kMaxQueuedText);
    e.text[kMaxQueuedText] = '\0';
    e.colour = colour;
}

void ObjectDebugOutput::RenderPositionalText() {
    TextRect* drawn = m_iCount > 0 ? new TextRect[m_iCount] : nullptr;
    for (int i = 0; i < m_iCount; ++i)
        drawn[i] = DrawStringClear(m_pQueue[i].text, m_pQueue[i].position, m_pQueue[i].colour, drawn, i);
    delete[] drawn;
    FreeQueue();
}

int ObjectDebugOutput::GetNumLines(const char* text) {
    int n = 1;
    for (const char* p = text; p && *p; ++p)
        if (*p == '\n') ++n;
    return n;
}

int ObjectDebugOutput::GetMaxStringLength(const char* text) {
    int longest = 0, length = 0;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\n') {
            length = 0;
            continue;
        }
        if (++length > longest) longest = length;
    }
    return longest;
}

void ObjectDebugOutput::DrawString(const char* text, VECTOR3D position, PackedColor colour) {
    DrawStringClear(text, position, colour, nullptr, 0);
}

ObjectDebugOutput::TextRect ObjectDebugOutput::DrawStringClear(const char* text, VECTOR3D position,
                                                               PackedColor colour, const TextRect* drawn,
                                                               int count) {
    if (!text || !g_pDisplay) return TextRect{0, 0, 0, 0};
    VECTOR2D s;
    g_pDisplay->WorldPointToScreen(position, &s);
    float sx = s.x, sy = s.y;
    if (sx < kScreenBorder) sx = kScreenBorder;
    if (sx > kScreenWidth - kScreenBorder) sx = kScreenWidth - kScreenBorder;
    if (sy < kScreenBorder) sy = kScreenBorder;
    if (sy > kScreenHeight - kScreenBorder) sy = kScreenHeight - kScreenBorder;
    const int w = GetMaxStringLength(text);
    const int n = GetNumLines(text);
    const int x0 = static_cast<int>(sx) - 4 * w;
    int y = static_cast<int>(sy) - (n * 10) / 2;
    // Each move goes down past one earlier block, so count moves clear them all; below the
    // screen nothing shows, so the moves stop there.
    for (int moves = 0; moves <= count && y < kScreenHeight; ++moves) {
        bool moved = false;
        for (int i = 0; i < count; ++i) {
            const TextRect& r = drawn[i];
            if (x0 < r.x1 && r.x0 < x0 + 7 * w && y < r.y1 && r.y0 < y + 10 * n) {
                y = r.y1;
                moved = true;
            }
        }
        if (!moved) break;
    }
    const TextRect placed{x0, y, x0 + 7 * w, y + 10 * n};
    char buffer[kMaxDrawnText + 1];
    const char* lines[kMaxDrawnText];
    const int lineCount = SplitLines(text, buffer, lines, kMaxDrawnText);
    for (int i = 0; i < lineCount; ++i) {
        const int length = static_cast<int>(std::strlen(lines[i]));
        DrawStringOneLine(lines[i], x0 + ((w - length) * 7) / 2, y, colour, 1.0f, 1.0f);
        y += 10;
    }
    return placed;
}

void ObjectDebugOutput::DrawString(const char* text, int x, int y, PackedColor colour, float scaleX,
                                   float scaleY) {
    if (!text) return;
    char buffer[kMaxDrawnText + 1];
    const char* lines[kMaxDrawnText];
    const int count = SplitLines(text, buffer, lines, kMaxDrawnText);
    int w = 0;
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(std::strlen(lines[i]));
        if (length > w) w = length;
    }
    const int lineHeight = static_cast<int>((kFontHeight + 0.5f) * scaleY);
    const int step = static_cast<int>((kFontWidth + 0.5f) * scaleY);
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(std::strlen(lines[i]));
        DrawStringOneLine(lines[i], x + ((w - length) * step) / 2, y, colour, scaleX, scaleY);
        y += lineHeight;
    }
}

void ObjectDebugOutput::DrawStringOneLine(const char* text, int x, int y, PackedColor colour, float scaleX,
                                          float scaleY) {
    if (!text || !m_pFont) return;
    const PackedColor colours[4] = {colour, colour, colour, colour};
    for (const char* p = text; *p; ++p) {
        RECT cell;
        Texture::GetTextBitmapInfo(*p, cell);
        if (*p != ' ')
            m_pFont->Render(x, y, cell.left, cell.top, cell.right, cell.bottom, nullptr, kMirrorVertically,
                            colours, scaleX, scaleY);
        x += static_cast<int>(static_cast<float>(cell.right) * scaleX + 0.5f);
    }
}

void ObjectDebugOutput::DrawNumber(int number, int x, int y, PackedColor colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    DrawString(text, x, y, colour, 1.0f, 1.0f);
}

void ObjectDebugOutput::DrawPolyCount(int count, VECTOR3D position, PackedColor colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    DrawString(text, position, colour);
}
