#include "Game/GUI/DrawFont.h"

#include <cstring>

#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Game/GUI/FontTables.h"

namespace {

// The codes below 32 and from 127 to 160 that have glyphs of their own, from glyph 189 on.
constexpr int kSpecialCodes[35] = {140, 156, 138, 154, 159, 157, 158, 131, 136, 152, 150, 151,
                                   145, 146, 130, 147, 148, 132, 134, 135, 149, 133, 137, 139,
                                   155, 153, 23,  24,  25,  26,  27,  28,  29,  30,  31};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The font, set up when it is not; null while it is not ready.
FontData* ReadyFont(DrawFont::EFonts font) {
    FontData& data = FontTables::GetFontTable(font);
    data.Validate(font);
    return data.IsReady() ? &data : nullptr;
}

float PalCorrection() { return g_pDisplay ? g_pDisplay->GetPALCorrection() : 1.0f; }

}  // namespace

int DrawFont::GetCharacterMapping(int code) {
    if (code == 32 || code == 9) return 0;
    if (code >= 161) return code - 67;
    if (code == 146) return 6;
    if (code >= 33 && code <= 126) return code - 33;
    for (int i = 0; i < 35; ++i)
        if (kSpecialCodes[i] == code) return 189 + i;
    return kUnknownGlyph;
}

int DrawFont::NextCharacter(const char* text, int* i, int* last) {
    const int at = *i;
    if (text[at] == '\\' && IsDigit(text[at + 1])) {
        int digits = 0;
        signed char value = 0;
        while (digits < 3 && IsDigit(text[at + 1 + digits])) {
            value = static_cast<signed char>(value * 8 + (text[at + 1 + digits] - '0'));
            ++digits;
        }
        *last = at + digits;
        *i = at + 1 + digits;
        return digits == 3 ? static_cast<int>(value) : '\\';
    }
    *last = at;
    *i = at + 1;
    return static_cast<unsigned char>(text[at]);
}

int DrawFont::DrawText(int x, int y, const char* text, int spacing, EFonts font, const PackedColor* color,
                       RECT* clip, bool measureOnly) {
    FontData* data = ReadyFont(font);
    if (!data || !text) return 0;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 5];
    size_t n = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] != 13 && text[i] != 10) copy[n++] = text[i];
    copy[n] = 0;
    int cursor = x;
    if (n == 0 || (clip && clip->right < cursor)) {
        delete[] copy;
        return 0;
    }
    const float pal = PalCorrection();
    for (int i = 0; copy[i] != 0;) {
        int last = 0;
        const int c = NextCharacter(copy, &i, &last);
        if (c == 9) {
            cursor = cursor - cursor % kTabStop + kTabStop;
        } else if (c == 32) {
            cursor += data->GetSpaceWidth();
        } else {
            const int g = GetCharacterMapping(c);
            FontData::Glyph glyph;
            if (data->GetGlyph(g, &glyph)) {
                if (!measureOnly)
                    glyph.texture->Render(cursor, y, glyph.x, glyph.y, glyph.width, glyph.height, clip, 0,
                                          color, pal, 1.0f);
                cursor += data->GetAdvance(g, spacing);
            } else {
                // A glyph past the font's last one: nothing to draw, a space's room.
                cursor += data->GetSpaceWidth();
            }
        }
        if (clip && clip->right < cursor) break;
    }
    delete[] copy;
    return cursor - x;
}

int DrawFont::GetFontWidth(const char* text, EFonts font, int spacing, int maxWidth, int* outIndex) {
    FontData* data = ReadyFont(font);
    if (!data || !text) {
        if (outIndex) *outIndex = 0;
        return 0;
    }
    int w = 0;
    int i = 0;
    while (text[i] != 0) {
        int last = 0;
        const int c = NextCharacter(text, &i, &last);
        if (c == 9) {
            w = w - w % kTabStop + kTabStop;
        } else if (c == 32) {
            w += data->GetSpaceWidth();
        } else {
            w += data->GetAdvance(GetCharacterMapping(c), spacing);
            if (maxWidth > 0 && w >= maxWidth) {
                if (outIndex) *outIndex = last;
                return w;
            }
        }
    }
    if (outIndex) *outIndex = i;
    return w;
}

int DrawFont::GetFontHeight(EFonts font) {
    FontData* data = ReadyFont(font);
    return data ? data->GetHeight() : 0;
}

char* DrawFont::WordWrap(char* text, int width, EFonts font) {
    int i = 0;
    GetFontWidth(text, font, 0, width, &i);
    if (text[i] == 0) return nullptr;
    if (text[i] != ' ') {
        int back = i;
        while (back > 0 && text[back] != ' ') --back;
        if (text[back] != ' ') {
            // A first word wider than the box: the line ends after it, at the first space.
            while (text[i] != 0 && text[i] != ' ') ++i;
            if (text[i] == 0) return nullptr;
        } else {
            i = back;
        }
    }
    if (i < 1) return nullptr;
    text[i] = 0;
    return text + i + 1;
}

int DrawFont::DrawTextWithWordWrap(int x, int y, int width, char* text, int, EFonts font, const PackedColor*,
                                   RECT*, bool) {
    const int height = GetFontHeight(font);
    int lines = 0;
    for (char* line = text; line;) {
        char* rest = WordWrap(line, width, font);
        DrawText(x, y + lines * height, line, 0, font, nullptr, nullptr, false);
        if (!rest) break;
        line = rest;
        ++lines;
    }
    return lines;
}

int DrawFont::BestWrapSize(const char* text, EFonts font, int maxLines, float minLastLineFill) {
    const int total = DrawText(0, 0, text, 0, font, nullptr, nullptr, true);
    const int S = g_pDisplay ? g_pDisplay->GetWidth() : 0;
    constexpr int kPercents[8] = {75, 80, 70, 85, 65, 90, 60, 95};
    int best = -1;
    float bestFill = 0.0f;
    for (const int p : kPercents) {
        const int w = S * p / 100;
        if (w <= 0) continue;
        const int k = total / w;
        if (k + 1 > maxLines) continue;
        const int rest = total - (S * k * (p - 5)) / 100;
        if (rest > w) continue;
        if (k == 0) return w;
        if (rest >= static_cast<int>(static_cast<float>(w) * minLastLineFill)) return w;
        const float fill = static_cast<float>(rest) / static_cast<float>(w);
        if (fill > bestFill) {
            bestFill = fill;
            best = w;
        }
    }
    return best >= 0 ? best : S;
}
