// The text controls: the one-line static text and the text box of wrapped static-text lines.
#include <algorithm>
#include <cstring>

#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/KeyNames.h"

namespace {
using Def = GUIControl_Text::TextDef;
using UIDef = UserInterfacePropertiesDef;
constexpr int kStringBuffer = 256;

Output& Console() { return *g_Debug.GetOutput(); }

char* CopyText(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}
}  // namespace

// ---- Static text ------------------------------------------------------------------------------------

void GUIControl_Text::InitializeVariables() {
    m_vPosition = {0.0f, 0.0f};
    m_vSize = {0.0f, 0.0f};
    m_bColorOverride = 0;
    m_eJustify = Left;
    m_fLeftMargin = m_fRightMargin = m_fTopMargin = m_fBottomMargin = 0.0f;
    m_TextColor.Set(255, 255, 255, 255);
}

GUIControl_Text::GUIControl_Text(int templateId, DataUnitID textId) : GUIControl(-1) {
    InitializeVariables();
    GUI::Init(templateId, UIDef::DefaultTextCtl);
    if (!GetTemplate()) {
        Console().Error("Couldn't get template for static text control!\n");
        return;
    }
    m_TextId = textId != 0 ? textId : static_cast<DataUnitID>(ParamInt(Def::String, 0));
    m_eFont = static_cast<DrawFont::EFonts>(ParamInt(Def::Font, 0));
    SetJustification(static_cast<EJustify>(ParamInt(Def::Justify, 0)));
    m_TextColor = PackedColor(static_cast<unsigned int>(ParamInt(Def::TextColor, 0)));
    SetMargins(PercXToPx(ParamFloat(Def::LeftMargin, 0.0f)), PercXToPx(ParamFloat(Def::RightMargin, 0.0f)),
               PercYToPx(ParamFloat(Def::TopMargin, 0.0f)), PercYToPx(ParamFloat(Def::BottomMargin, 0.0f)));
}

GUIControl_Text::GUIControl_Text(DataUnitID textId, DrawFont::EFonts font, const VECTOR2D* position)
    : GUIControl(-1) {
    InitializeVariables();
    m_TextId = textId;
    m_eFont = font;
    if (position) m_vPosition = *position;
}

GUIControl_Text::GUIControl_Text(const char* text, DrawFont::EFonts font, const VECTOR2D* position)
    : GUIControl(-1) {
    InitializeVariables();
    m_eFont = font;
    SetJustification(Left);
    if (position) m_vPosition = *position;
    SetText(text);
}

GUIControl_Text::~GUIControl_Text() { delete[] m_pszText; }

void GUIControl_Text::SetText(const char* text) {
    if (!text) return;
    const int size = static_cast<int>(std::strlen(text)) + 1;
    if (size > m_iTextCapacity) {
        delete[] m_pszText;
        m_pszText = new char[size];
        m_iTextCapacity = size;
    }
    std::memcpy(m_pszText, text, static_cast<size_t>(size));
    m_iTextSize = size;
    NeedToSetup();
}

void GUIControl_Text::SetText(DataUnitID id) {
    if (id != 0) {
        m_TextId = id;
        m_iTextSize = 0;
    } else {
        SetText(" ");
    }
    NeedToSetup();
}

PackedColor GUIControl_Text::GetTextColor() const {
    if (m_bColorOverride || !GetTemplate()) return m_TextColor;
    int index = Def::TextColor;
    if (m_eStatus == eGUIInactive) index = Def::DimTextColor;
    if (m_eStatus == eGUIFocused) index = Def::FocusedTextColor;
    return PackedColor(static_cast<unsigned int>(ParamInt(index, 0)));
}

void GUIControl_Text::SetJustification(EJustify justify) {
    m_eJustify = justify;
    const EGUIAlignment x = justify == Center  ? eGUIAlignCenter
                            : justify == Right ? eGUIAlignRight
                                               : eGUIAlignLeft;
    SetAlignment(x, eGUIAlignFixed);
}

void GUIControl_Text::SetMargins(float left, float right, float top, float bottom) {
    m_fLeftMargin = left;
    m_fRightMargin = right;
    m_fTopMargin = top;
    m_fBottomMargin = bottom;
    if (m_bSetupComplete) NeedToSetup();
}

void GUIControl_Text::AlignToParent(bool alignX, bool alignY) {
    GUI::AlignToParent(alignX, alignY);
    // Without a parent nothing is aligned, and the margin would move the text again at every call.
    if (!m_pParent) return;
    if (m_eJustify == Left) MoveBy({m_fLeftMargin, 0.0f});
    if (m_eJustify == Right) MoveBy({-m_fRightMargin, 0.0f});
}

bool GUIControl_Text::Setup() {
    if (m_iTextSize == 0) {
        if (m_TextId == 0) return false;
        char buffer[kStringBuffer] = {};
        if (g_Stringdb.GetStringFromId(m_TextId, buffer, true, kStringBuffer) != 1) return false;
        char text[kStringBuffer];
        ExpandKeyNames(buffer, text, sizeof text);
        SetText(text);
    }
    if (m_iTextSize == 1) return true;
    m_vSize = {static_cast<float>(DrawFont::GetFontWidth(m_pszText, m_eFont, 0, 0, nullptr)),
               static_cast<float>(DrawFont::GetFontHeight(m_eFont))};
    if (m_vSize.x == 0.0f || m_vSize.y == 0.0f) return false;
    return GUI::Setup();
}

bool GUIControl_Text::DrawBeforeChildren() {
    DrawColor(ColorWithAlpha(GetTextColor(), static_cast<int>(m_fAlpha * 255.0f)));
    return true;
}

int GUIControl_Text::DrawColor(const PackedColor& colour) {
    const char* text = GetText();
    if (!text) return 0;
    RECT clip{0, 0, 0, 0};
    RECT* clipPtr = nullptr;
    if (m_pParent) {
        const GUIClipRect r = m_pParent->GetClipRect();
        clip = {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                static_cast<int>(r.bottom)};
        clipPtr = &clip;
    }
    if (ParamInt(Def::Shadow, 0) == 1) {
        PackedColor black;
        black.Set(0, 0, 0, static_cast<unsigned int>(static_cast<int>(m_fAlpha * 255.0f)));
        const PackedColor shadow[4] = {black, black, black, black};
        DrawFont::DrawText(static_cast<int>(m_vPosition.x - 2.0f), static_cast<int>(m_vPosition.y + 2.0f),
                           text, 0, m_eFont, shadow, clipPtr, false);
    }
    const PackedColor colours[4] = {colour, colour, colour, colour};
    return DrawFont::DrawText(static_cast<int>(m_vPosition.x), static_cast<int>(m_vPosition.y), text, 0,
                              m_eFont, colours, clipPtr, false);
}

// ---- Text box ---------------------------------------------------------------------------------------

GUIControl_Textbox::GUIControl_Textbox(int templateId, DataUnitID textId) : GUIControl(-1) {
    GUI::Init(templateId, UIDef::DefaultTextBox);
    if (textId != 0)
        SetText(textId);
    else if (GetTemplate())
        SetText(static_cast<DataUnitID>(ParamInt(TextDef::String, 0)));
}

GUIControl_Textbox::~GUIControl_Textbox() { delete[] m_pszText; }

void GUIControl_Textbox::SetText(DataUnitID id) {
    m_TextId = id;
    NeedToSetup();
}

void GUIControl_Textbox::SetText(const char* text) {
    if (!text) return;
    delete[] m_pszText;
    m_pszText = CopyText(text);
    m_TextId = 0;
    NeedToSetup();
}

float GUIControl_Textbox::GetLineHeight() {
    if (!GetTemplate()) return 0.0f;
    return static_cast<float>(
        DrawFont::GetFontHeight(static_cast<DrawFont::EFonts>(ParamInt(TextDef::Font, 0))));
}

float GUIControl_Textbox::GetTotalHeight() {
    if (m_Children.Count() == 0) return 0.0f;
    const GUI* first = m_Children[0];
    const GUI* last = m_Children[m_Children.Count() - 1];
    return last->GetPosition().y + last->GetSize().y - first->GetPosition().y;
}

bool GUIControl_Textbox::Setup() {
    if (m_bSetupComplete) return true;
    if (!GetTemplate()) {
        Console().Debug("Textbox has no template!");
        return false;
    }
    const auto font = static_cast<DrawFont::EFonts>(ParamInt(TextDef::Font, 0));
    const int h = DrawFont::GetFontHeight(font);
    if (h == 0) return false;
    // The lines are cut from a working copy: the box keeps its own text for a later set-up, when
    // one of its lines is hidden or shown again.
    char* work = nullptr;
    if (m_TextId != 0) {
        unsigned short size = 0;
        if (!g_Stringdb.GetStringSize(m_TextId, size, true)) return false;
        if (size == 0) {
            Console().Error("Invalid text for Textbox!");
            return false;
        }
        work = new char[size + 4]();
        if (g_Stringdb.GetStringFromId(m_TextId, work, true, size) != 1) {
            Console().Error("Couldn't get string for Textbox!");
            delete[] work;
            return false;
        }
        // Each key name is at most a few characters longer than the target it stands for.
        const size_t room = std::strlen(work) * 2 + 64;
        char* expanded = new char[room];
        ExpandKeyNames(work, expanded, room);
        delete[] work;
        work = expanded;
    } else if (m_pszText) {
        work = CopyText(m_pszText);
    } else {
        return false;
    }
    const float left = PercXToPx(ParamFloat(TextDef::LeftMargin, 0.0f));
    const float right = PercXToPx(ParamFloat(TextDef::RightMargin, 0.0f));
    const float top = PercYToPx(ParamFloat(TextDef::TopMargin, 0.0f));
    const float bottom = PercYToPx(ParamFloat(TextDef::BottomMargin, 0.0f));
    VECTOR2D cursor{m_vPosition.x, m_vPosition.y + top};
    int lines = 0;
    for (char* line = work; line; ++lines) {
        char* rest = DrawFont::WordWrap(line, static_cast<int>(m_vSize.x - left - right), font);
        GUIControl_Text* text = nullptr;
        if (lines < m_Children.Count()) {
            text = static_cast<GUIControl_Text*>(m_Children[lines]);
        } else {
            text = new GUIControl_Text(m_iTemplateId, 0);
            Add(text);
        }
        text->SetText(line[0] != 0 ? line : " ");
        text->MoveTo(cursor);
        cursor.y += static_cast<float>(h);
        text->SetupAll();
        text->AlignToParent(true, true);
        line = rest;
    }
    delete[] work;
    cursor.y += bottom;
    for (int i = m_Children.Count() - 1; i >= lines; --i) Remove(i);
    if (ParamInt(TextDef::Resize, 0) == 1 && m_vPosition.y + m_vSize.y < cursor.y)
        m_vSize.y = cursor.y - m_vPosition.y;
    return GUI::Setup();
}
