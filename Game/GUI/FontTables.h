// The two bitmap fonts: each finds its glyph sheets through the UI template, reads the marker grid
// out of the sheets' pixels once, and keeps the glyph tables until its textures are released.
#pragma once

#include "Game/GUI/DrawFont.h"
#include "Shared/Dynarray.h"

class Texture;

class FontData {
public:
    static constexpr int kMaxRows = 32;
    static constexpr int kMaxBoundaries = 256;

    // A glyph's piece of its sheet.
    struct Glyph {
        Texture* texture;
        int x, y, width, height;
    };

    FontData() = default;
    ~FontData();
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;

    bool Validate(DrawFont::EFonts font);
    // Reads the glyph sheets; true when the font is set up.
    bool Setup(DrawFont::EFonts font);
    bool LoadTexture(DrawFont::EFonts font, bool* missing);
    bool AreTexturesPending() const;
    bool SoftwareLockTexture(Texture* texture, unsigned char** pixels);
    // Drops the sheets; the next text operation sets the font up again.
    void ReleaseTexture();
    // Replaces every sheet by a copy of its own.
    void SetupUnique();
    // Hands the font a sheet with a reference, as LoadTexture finds them (tests and fuzzing).
    void AddTexture(Texture* texture) { m_Textures.Add(texture); }

    bool IsReady() const { return m_bReady != 0; }
    bool IsSetUp() const { return m_bSetUp != 0; }
    int GetHeight() const { return m_iHeight; }
    int GetSpaceWidth() const { return m_iSpaceWidth; }
    int GetNumGlyphs() const { return m_iNumGlyphs; }
    int GetNumRows() const { return m_iNumRows; }
    int GetNumTextures() const { return m_Textures.Count(); }
    // The glyph's place in its sheet; false for an index past the font's last glyph.
    bool GetGlyph(int index, Glyph* out) const;
    // The glyph's advance with the caller's spacing; the space's for a glyph the font lacks.
    int GetAdvance(int index, int spacing) const;

private:
    // Steps 4 to 10 of the set-up: the sheets are at hand and loaded.
    bool ReadSheets(DrawFont::EFonts font);
    void GiveUp(Texture* current);

    int* m_piCharStart = nullptr;
    int* m_piRowEnd = nullptr;
    int* m_piRowLastChar = nullptr;
    int m_iHeight = 0;
    int m_iSpaceWidth = 0;
    int m_iFirstRowY = 0;
    int m_bSetUp = 0;
    int m_bReady = 0;
    DynamicArray<Texture*, 0> m_Textures;
    DynamicArray<int, 0> m_TextureFirstRow;
    // The glyph count and each row's last glyph, which the right-edge rule needs at a sheet's end.
    int m_iNumGlyphs = 0;
    int m_iNumRows = 0;
    int m_aiRowLastGlyph[kMaxRows] = {};
};

class FontTables {
public:
    static void InitializeFontTables();
    // Sets both fonts up, waiting for their sheets to load (the loader finishes them without the
    // main thread's help); for the game's start, before a level's loads begin.
    static void InitializeAndWait();
    void Initialize();
    static void UnlockFontTextures();
    void UnlockTextures();
    static FontData& GetFontTable(DrawFont::EFonts font);

    FontData m_aFonts[DrawFont::kNumFonts];

    static FontTables s_ftTheFontTables;
};
