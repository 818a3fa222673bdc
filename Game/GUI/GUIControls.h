// The controls, the leaves of the GUI tree that screens build from control templates or from code:
// a push button, a one-line static text, a wrapping text box of static-text lines, and a button
// with a text label. Texts come from code or by string id from the string database; a control
// whose text is still loading stays not set up and is tried again by the set-up pass.
#pragma once

#include "Game/GUI/DrawFont.h"
#include "Game/GUI/GUI.h"
#include "Shared/DataTypes.h"

class GUIControl_Text;

// Controls never pause the game and are never cancelled.
class GUIControl : public GUI {
public:
    using GUI::GUI;
    bool PausesGame() const override { return false; }
    bool CanCancel() const override { return false; }

protected:
    // The gaps between a label and the box or meter beside it, and above or below it.
    static constexpr float kLabelSideGap = 4.5f;
    static constexpr float kLabelLineGap = 3.0f;

    // The status, given on to every child.
    void SetStatusWithChildren(EGUIState status);
    // The label of a template whose text parameter is not -1, added as a child; else null.
    GUIControl_Text* AddTemplateLabel(int templateId, int textParam);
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
    DataUnitID GetTextId() const { return m_TextId; }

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

// A box that lays its children out left to right, padding between them; focused, it fills itself
// in its focus colour.
class GUIControl_HBox : public GUIControl {
public:
    using Def = HorizontalBoxControlDef;

    explicit GUIControl_HBox(int templateId);
    ~GUIControl_HBox() override = default;

    void SetStatus(EGUIState status) override;
    bool Setup() override;
    bool DrawBeforeChildren() override;
    void SetPaddingPx(float px) { m_fPadding = px; }
    void SetPaddingPc(float percent);
    void SetFocusColor(const PackedColor& colour) { m_FocusColor = colour; }
    float GetPadding() const { return m_fPadding; }

private:
    PackedColor m_FocusColor;
    float m_fPadding = 12.0f;
};

// A box that lays its children out top to bottom, padding between them.
class GUIControl_VBox : public GUIControl {
public:
    using Def = VerticalBoxControlDef;

    explicit GUIControl_VBox(int templateId);
    ~GUIControl_VBox() override = default;

    void SetStatus(EGUIState status) override;
    bool Setup() override;
    void SetPaddingPx(float px) { m_fPadding = px; }
    void SetPaddingPc(float percent);
    float GetPadding() const { return m_fPadding; }

private:
    float m_fPadding = 12.0f;
};

// A horizontal line across the parent's width, centred in the rule's own height.
class GUIControl_HRule : public GUIControl {
public:
    using Def = HorizontalRuleDef;

    explicit GUIControl_HRule(int templateId);
    ~GUIControl_HRule() override = default;

    bool Setup() override;
    bool DrawBeforeChildren() override;
    bool CanGetFocus() const override { return false; }
    void SetColor(const PackedColor& colour) { m_Color = colour; }
    void SetThickness(float px) { m_fThickness = px; }

private:
    float m_fThickness = 0.0f;
    PackedColor m_Color;
};

// A rectangle of a texture, at its own size in texture pixels, cut to the parent's clip rectangle.
class GUIControl_Texture : public GUIControl {
public:
    using Def = GUITextureControlDef;

    GUIControl_Texture(int templateId, int textureId, const VECTOR2D* sourcePosition,
                       const VECTOR2D* sourceSize, bool flipVertical);
    ~GUIControl_Texture() override = default;

    bool Setup() override;
    bool DrawBeforeChildren() override;
    void SetTexture(int textureId, const VECTOR2D* sourcePosition, const VECTOR2D* sourceSize);
    void SetTextureScale(float x, float y) { m_vScale = {x, y}; }
    const VECTOR2D& GetSourceSize() const { return m_vSourceSize; }

private:
    int m_bFlip = 0;
    DataUnitID m_TextureId = 0;
    VECTOR2D m_vSourcePos{0.0f, 0.0f};
    VECTOR2D m_vSourceSize{0.0f, 0.0f};
    VECTOR2D m_vScale{1.0f, 1.0f};
};

// A box that confirm toggles, with an optional label on one of its four sides.
class GUIControl_Checkbox : public GUIControl {
public:
    using Def = CheckboxControlDef;

    GUIControl_Checkbox(int templateId, bool checked);
    ~GUIControl_Checkbox() override = default;

    bool ProcessInput(int command) override;
    void SetStatus(EGUIState status) override;
    bool Setup() override;
    bool DrawBeforeChildren() override;
    void SetChecked(bool checked) { m_bChecked = checked ? 1 : 0; }
    bool IsChecked() const { return m_bChecked != 0; }
    const VECTOR2D& GetBoxPosition() const { return m_vBoxPos; }
    GUIControl_Text* GetLabel() const { return m_pLabel; }

private:
    int m_bChecked = 0;
    VECTOR2D m_vBoxPos{0.0f, 0.0f};
    GUIControl_Text* m_pLabel = nullptr;
};

// A scrolling list of rows, its children: the focused row is kept in view, smoothly after a step and
// at once after the focus wraps.
class GUIControl_Listbox : public GUIControl {
public:
    using Def = ListboxControlDef;

    explicit GUIControl_Listbox(int templateId);
    ~GUIControl_Listbox() override = default;

    void Add(GUI* row) override;
    bool ProcessInput(int command) override;
    bool Setup() override;
    int Update() override;
    void Remove(int index) override;
    using GUI::Remove;
    void SetTopLine(int line);
    void PageUp();
    void PageDown();

private:
    void MoveRowsBy(float dy);
};
