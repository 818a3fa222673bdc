// The alert box: a text over a row of buttons laid out from its template, that pauses the game
// while shown, cannot be cancelled, and tells its owner which button was chosen.
#pragma once

#include "Game/GUI/GUI.h"
#include "Shared/DataTypes.h"

class GUIControl_Textbox;

class GUI_Alertbox : public GUI, public GUICallback {
public:
    using Def = AlertBoxDef;
    // Gaps of the layout, in pixels.
    static constexpr float kGap = 24.0f;

    GUI_Alertbox(int templateId, DataUnitID textId);
    GUI_Alertbox(int templateId, const char* text);
    ~GUI_Alertbox() override = default;

    bool CanCancel() const override { return false; }
    bool Setup() override;
    // 1 once a button was chosen, after telling the owner.
    int Update() override;
    // A button was pressed.
    int EndCallbackFunc(GUI* sender) override;
    void AddButtons();

    int GetNumButtons() const { return GetNumChildren() > 0 ? GetNumChildren() - 1 : 0; }
    // The chosen (focused) button in button order; -1 before any has the focus.
    int GetChoice() const { return GetFocusedIndex() - 1; }
    bool HasEnded() const { return m_bEnded != 0; }
    GUIControl_Textbox* GetTextbox() const { return m_pText; }

private:
    void Build(DataUnitID textId, const char* text);
    // The child the template's default selection names; the first button when it names none.
    int DefaultChild() const;

    int m_bEnded = 0;
    GUIControl_Textbox* m_pText = nullptr;
};
