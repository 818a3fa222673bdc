// The controls, the leaves of the GUI tree that screens build from control templates or from code:
// a push button, a one-line static text, a wrapping text box of static-text lines, and a button
// with a text label. Texts come from code or by string id from the string database; a control
// whose text is still loading stays not set up and is tried again by the set-up pass.
#pragma once

#include "Game/GUI/DrawFont.h"
#include "Game/GUI/GUI.h"
#include "Shared/DataTypes.h"

// Controls never pause the game and are never cancelled.
class GUIControl : public GUI {
public:
    using GUI::GUI;
    bool PausesGame() const override { return false; }
    bool CanCancel() const override { return false; }
};

class GUIControl_Button : public GUIControl {
public:
    GUIControl_Button();
    ~GUIControl_Button() override = default;
    // The confirm command presses the button; its owner hears of it at the next update.
    bool ProcessInput(int command) override;
    int Update() override;
    void SetButtonColors(const PackedColor& a, const PackedColor& b) {
        m_aColors[0] = a;
        m_aColors[1] = b;
    }
    bool IsPressed() const { return m_bPressed != 0; }

protected:
    int m_bPressed = 0;
    PackedColor m_aColors[2];
};

class GUIControl_Text : public GUIControl {
public:
    enum EJustify : int {
        Left = 0,
        Center = 1,
        Right = 2,
    };
    // The parameters every text control template holds from index 14 on, by the indices of the
    // definition with all of them.
    using TextDef = TextBoxDef;

    // From a template (-1: the UI template's default static text); textId 0 takes the template's.
    GUIControl_Text(int templateId, DataUnitID textId);
    GUIControl_Text(DataUnitID textId, DrawFont::EFonts font, const VECTOR2D* position);
    GUIControl_Text(const char* text, DrawFont::EFonts font, const VECTOR2D* position);
    ~GUIControl_Text() override;

    int GetGUIType() override { return 1; }
    bool ProcessInput(int) override { return false; }
    void DrawBorder(int, int) const override {}
    void AlignToParent(bool alignX, bool alignY) override;
    bool Setup() override;
    bool DrawBeforeChildren() override;
    void DrawShadedBackground() override {}
    // Draws the text in the colour (and its shadow); returns the drawn width.
    virtual int DrawColor(const PackedColor& colour);

    void SetText(const char* text);
    void SetText(DataUnitID id);
    const char* GetText() const { return m_iTextSize > 0 ? m_pszText : nullptr; }
    int GetTextLength() const { return m_iTextSize; }
    DataUnitID GetTextId() const { return m_TextId; }
    void SetFont(DrawFont::EFonts font) { m_eFont = font; }
    DrawFont::EFonts GetFont() const { return m_eFont; }
    void SetTextColor(const PackedColor& colour) {
        m_bColorOverride = 1;
        m_TextColor = colour;
    }
    void UnsetTextColor() { m_bColorOverride = 0; }
    PackedColor GetTextColor() const;
    void SetJustification(EJustify justify);
    EJustify GetJustification() const { return m_eJustify; }
    void SetMargins(float left, float right, float top, float bottom);

private:
    void InitializeVariables();

    int m_bColorOverride = 0;
    char* m_pszText = nullptr;
    int m_iTextCapacity = 0;
    int m_iTextSize = 0;
    DataUnitID m_TextId = 0;
    PackedColor m_TextColor;
    DrawFont::EFonts m_eFont = DrawFont::LargeFont;
    EJustify m_eJustify = Left;
    float m_fLeftMargin = 0.0f;
    float m_fRightMargin = 0.0f;
    float m_fTopMargin = 0.0f;
    float m_fBottomMargin = 0.0f;
};

class GUIControl_Textbox : public GUIControl {
public:
    using TextDef = TextBoxDef;

    // From a template (-1: the UI template's default text box); textId 0 takes the template's.
    GUIControl_Textbox(int templateId, DataUnitID textId);
    ~GUIControl_Textbox() override;

    bool Setup() override;
    virtual void SetText(DataUnitID id);
    virtual void SetText(const char* text);
    virtual float GetLineHeight();
    virtual float GetTotalHeight();

private:
    DataUnitID m_TextId = 0;
    char* m_pszText = nullptr;
};

class GUIControl_TextButton : public GUIControl_Button {
public:
    GUIControl_TextButton(int templateId, const char* text);
    GUIControl_TextButton(int templateId, DataUnitID textId);
    ~GUIControl_TextButton() override = default;

    void SetStatus(EGUIState status) override;
    bool Setup() override;
    void SetText(const char* text);
    const char* GetText() const;
    int GetTextLength() const;
    PackedColor GetTextColor() const;
    GUIControl_Text* GetLabel() const;

private:
    void MakeLabel(int templateId, const char* text, DataUnitID textId);
};
