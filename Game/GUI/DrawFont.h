// Text of the front end, the HUD and the subtitles in the two bitmap fonts: drawing, measuring,
// wrapping, and the mapping of character codes to the glyphs of the fonts' sheets.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/RECT.h"

class DrawFont {
public:
    // Also the index of the UI template's parameter naming the font's template.
    enum EFonts : int {
        LargeFont = 0,
        SmallerFont = 1,
    };
    static constexpr int kNumFonts = 2;
    // Glyph indices in use: 0 ... 224; 224 stands for every code the table does not know.
    static constexpr int kNumGlyphs = 225;
    static constexpr int kUnknownGlyph = 224;
    static constexpr int kTabStop = 30;

    // Draws the text with its first glyph's top-left at (x, y); returns the width covered. `color`
    // (four corners) and `clip` may be null; with measureOnly nothing is drawn.
    static int DrawText(int x, int y, const char* text, int spacing, EFonts font, const PackedColor* color,
                        RECT* clip, bool measureOnly);
    // The width of the text; with maxWidth above 0 it stops at the first glyph that brings the width
    // to maxWidth or more. outIndex gets the index of the character where it stopped, or the length.
    static int GetFontWidth(const char* text, EFonts font, int spacing, int maxWidth, int* outIndex);
    static int GetFontHeight(EFonts font);
    // Cuts the first line of a writable text in place and returns the rest; null when the text fits
    // or cannot be cut.
    static char* WordWrap(char* text, int width, EFonts font);
    // Draws the text wrapped to width, one font height a line; returns the lines after the first.
    static int DrawTextWithWordWrap(int x, int y, int width, char* text, int unused, EFonts font,
                                    const PackedColor* color, RECT* clip, bool measureOnly);
    // A wrap width in pixels for a text to be shown in at most maxLines lines.
    static int BestWrapSize(const char* text, EFonts font, int maxLines, float minLastLineFill);
    static int GetCharacterMapping(int code);

    // Reads the character at text[*i] with the escapes (a backslash and three digits) and moves *i
    // past it; *last gets the index of its last byte.
    static int NextCharacter(const char* text, int* i, int* last);
};
