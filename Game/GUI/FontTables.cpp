#include "Game/GUI/FontTables.h"

#include "ConsoleSdk/Kernel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Texture/TextureHardware.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/Interface.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Include/ExceptionHandler.h"

FontTables FontTables::s_ftTheFontTables;

namespace {
Output& Console() { return *g_Debug.GetOutput(); }
constexpr unsigned int kLockFlags = 17;
constexpr int kNoCode = 512;

int* AllocateInts(int count) {
    int* block = new (std::nothrow) int[count]();
    if (!block) OutOfMemory();
    return block;
}

// The smallest code 0 ... 511 that maps to the glyph, 512 when none does.
int FirstCodeOf(int glyph) {
    for (int code = 0; code < kNoCode; ++code)
        if (DrawFont::GetCharacterMapping(code) == glyph) return code;
    return kNoCode;
}
}  // namespace

FontData::~FontData() {
    delete[] m_piCharStart;
    delete[] m_piRowEnd;
    delete[] m_piRowLastChar;
}

bool FontData::Validate(DrawFont::EFonts font) { return m_bSetUp ? true : Setup(font); }

bool FontData::LoadTexture(DrawFont::EFonts font, bool* missing) {
    if (m_Textures.Count() > 0) return true;
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (missing) *missing = false;
    if (!ui) {
        m_Textures.Clear();
        return false;
    }
    const int index = ui->GetParams().Int(static_cast<int>(font), -1);
    if (index < 0 || index >= g_Templatedb.Size()) {
        if (missing) *missing = true;
        return false;
    }
    g_Templatedb.ResolveTemplate(index, nullptr);
    int count = 0;
    const int* list = g_Templatedb(index)->GetParams().List(FontDef::Textures, &count);
    if (!list || count == 0) {
        if (missing) *missing = true;
        return false;
    }
    bool result = true;
    for (int i = 0; i < count; ++i) {
        Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(list[i]));
        if (texture && !texture->IsInvalid()) {
            m_Textures.Add(texture);
            continue;
        }
        if (texture) texture->Release(0);
        ReleaseTexture();
        Console().Debug("Released texture 'cause couldn't load it at all!");
        result = false;
    }
    return result;
}

bool FontData::AreTexturesPending() const {
    for (int i = 0; i < m_Textures.Count(); ++i)
        if (m_Textures[i]->IsPending()) return true;
    return false;
}

bool FontData::SoftwareLockTexture(Texture* texture, unsigned char** pixels) {
    *pixels = nullptr;
    if (texture->SoftwareLock(pixels, kLockFlags)) return true;
    texture->SoftwareUnlock();
    ReleaseTexture();
    return false;
}

void FontData::ReleaseTexture() {
    for (int i = 0; i < m_Textures.Count(); ++i) m_Textures[i]->Release(0);
    m_Textures.Clear();
    m_TextureFirstRow.Clear();
    m_bSetUp = 0;
    m_bReady = 0;
}

void FontData::SetupUnique() {
    for (int i = 0; i < m_Textures.Count(); ++i) {
        Texture* copy = g_Texturedb.CreateUniqueTexture(m_Textures[i]);
        // Without room for a copy the font keeps the sheet it shares.
        if (!copy) continue;
        m_Textures[i]->Release(0);
        m_Textures[i] = copy;
    }
}

bool FontData::Setup(DrawFont::EFonts font) {
    if (m_bSetUp) return true;
    // A text console loads textures without their pixels and draws no text: there is no sheet to
    // read, and nothing went wrong.
    if (TextureHardware::IsTextConsole()) {
        m_bSetUp = 1;
        return false;
    }
    bool missing = false;
    if (!LoadTexture(font, &missing)) {
        if (missing) m_bSetUp = 1;
        return false;
    }
    if (AreTexturesPending()) return false;
    return ReadSheets(font);
}

void FontData::GiveUp(Texture* current) {
    if (m_Textures.Count() > 0) m_Textures[0]->SoftwareUnlock();
    if (current && (m_Textures.Count() == 0 || current != m_Textures[0])) current->SoftwareUnlock();
    ReleaseTexture();
}

bool FontData::ReadSheets(DrawFont::EFonts font) {
    Texture* first = m_Textures[0];
    unsigned char* pixels = nullptr;
    if (!SoftwareLockTexture(first, &pixels)) return false;
    const unsigned int marker = first->GetPixel(0, 0);
    m_bSetUp = 1;
    const int width = first->Width(), height = first->Height();
    auto notSetUp = [&] {
        Console().Error("Font %d not set up correctly!", font);
        Console().Debug("Font %d not set up!!!", font);
        GiveUp(nullptr);
        return false;
    };
    if (height < 2 || first->GetPixel(0, 1) == marker) return notSetUp();
    if (!m_piCharStart) m_piCharStart = AllocateInts(kMaxBoundaries);
    if (!m_piRowEnd) m_piRowEnd = AllocateInts(kMaxRows);
    if (!m_piRowLastChar) m_piRowLastChar = AllocateInts(kMaxRows);

    // The header: markers at 0, A, C and D; C..D is the space cell. A sheet whose top line ends
    // before them is no sheet.
    int found[3] = {-1, -1, -1};
    for (int x = 1, k = 0; x < width && k < 3; ++x)
        if (first->GetPixel(x, 0) == marker) found[k++] = x;
    if (found[2] < 0) return notSetUp();
    const int C = found[1], D = found[2];
    m_iSpaceWidth = D - C;
    m_iHeight = height;
    for (int y = 1; y < height; ++y)
        if (first->GetPixel(C, y) == marker) {
            m_iHeight = y;
            break;
        }
    m_iFirstRowY = 0;

    int n = 0, rows = 0;
    for (int t = 0; t < m_Textures.Count(); ++t) {
        Texture* sheet = m_Textures[t];
        m_TextureFirstRow.Add(rows);
        if (t > 0) {
            unsigned char* more = nullptr;
            if (!sheet->SoftwareLock(&more, kLockFlags)) {
                sheet->SoftwareUnlock();
                GiveUp(nullptr);
                return false;
            }
        }
        const int w = sheet->Width(), h = sheet->Height();
        for (int y = m_iFirstRowY; C < w && y < h && sheet->GetPixel(C, y) == marker; y += m_iHeight) {
            for (int x = y == m_iFirstRowY ? D : C; x < w; ++x) {
                if (sheet->GetPixel(x, y) != marker) continue;
                m_piCharStart[n++] = x;
                if (n == kMaxBoundaries) {
                    Console().Error("Font %d has too many characters or not laid out correctly!", font);
                    Console().Debug("Font %d has too many characters or not laid out correctly!", font);
                    GiveUp(sheet);
                    return false;
                }
            }
            n -= 1;
            if (n < 1) {
                Console().Error("Font %d has no characters in first row!", font);
                GiveUp(sheet);
                return false;
            }
            m_piRowLastChar[rows] = FirstCodeOf(n - 1);
            m_aiRowLastGlyph[rows] = n - 1;
            m_piRowEnd[rows] = m_piCharStart[n];
            rows += 1;
            if (rows == kMaxRows) {
                Console().Error("Font %d has too many rows or not laid out correctly!", font);
                GiveUp(sheet);
                return false;
            }
        }
        if (t > 0) sheet->SoftwareUnlock();
    }
    m_piRowLastChar[rows - 1] = 9999;
    m_iNumGlyphs = n;
    m_iNumRows = rows;
    first->SoftwareUnlock();
    m_bReady = 1;
    // The sheets stay shared: a copy made with CreateUniqueTexture of a loaded sheet is drawn from
    // state it does not have, and the first glyph drawn from it stops the GS.
    return true;
}

bool FontData::GetGlyph(int index, Glyph* out) const {
    if (!m_bReady || index < 0 || index >= m_iNumGlyphs) return false;
    int r = 0;
    while (r < m_iNumRows - 1 && DrawFont::GetCharacterMapping(m_piRowLastChar[r]) < index) ++r;
    int t = 0;
    for (int i = 0; i < m_TextureFirstRow.Count(); ++i)
        if (m_TextureFirstRow[i] <= r) t = i;
    const int L = m_piCharStart[index];
    int R = m_piCharStart[index + 1] - 1;
    // The last glyph of a row that a new row or a new sheet follows ends at the row's closing
    // marker.
    const bool lastOfSheet = index == m_aiRowLastGlyph[r] && t + 1 < m_TextureFirstRow.Count() &&
                             m_TextureFirstRow[t + 1] == r + 1;
    if (R < 3 || lastOfSheet) R = m_piRowEnd[r];
    out->texture = m_Textures[t];
    out->x = L;
    out->y = (r - m_TextureFirstRow[t]) * m_iHeight + m_iFirstRowY;
    out->width = R - L;
    out->height = m_iHeight;
    return true;
}

int FontData::GetAdvance(int index, int spacing) const {
    Glyph glyph;
    if (!GetGlyph(index, &glyph)) return m_iSpaceWidth;
    const float pal = g_pDisplay ? g_pDisplay->GetPALCorrection() : 1.0f;
    return static_cast<int>(static_cast<float>(glyph.width) * pal) + 1 + spacing;
}

void FontTables::InitializeFontTables() { s_ftTheFontTables.Initialize(); }

void FontTables::InitializeAndWait() {
    InitializeFontTables();
    for (FontData& font : s_ftTheFontTables.m_aFonts)
        while (font.AreTexturesPending()) sdk::KernelYield();
    InitializeFontTables();
}

void FontTables::Initialize() {
    m_aFonts[DrawFont::LargeFont].Setup(DrawFont::LargeFont);
    m_aFonts[DrawFont::SmallerFont].Setup(DrawFont::SmallerFont);
}

void FontTables::UnlockFontTextures() { s_ftTheFontTables.UnlockTextures(); }

void FontTables::UnlockTextures() {
    for (FontData& font : m_aFonts) font.ReleaseTexture();
}

FontData& FontTables::GetFontTable(DrawFont::EFonts font) {
    // A font number read from a template that names neither font takes the large one.
    const int index = font == DrawFont::SmallerFont ? 1 : 0;
    return s_ftTheFontTables.m_aFonts[index];
}
