// The buttons: the push button and the button with a text label.
#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIControls.h"

GUIControl_Button::GUIControl_Button() : GUIControl(-1) {
    m_aColors[0].Set(255, 255, 255, 255);
    m_aColors[1] = m_aColors[0];
}

bool GUIControl_Button::ProcessInput(int command) {
    if (command != eGUICmdSelect) return false;
    m_bPressed = 1;
    return true;
}

int GUIControl_Button::Update() {
    if (m_bPressed) {
        m_bPressed = 0;
        if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    }
    return GUIControl::Update();
}

GUIControl_TextButton::GUIControl_TextButton(int templateId, const char* text) {
    MakeLabel(templateId, text, 0);
}

GUIControl_TextButton::GUIControl_TextButton(int templateId, DataUnitID textId) {
    MakeLabel(templateId, nullptr, textId);
}

void GUIControl_TextButton::MakeLabel(int templateId, const char* text, DataUnitID textId) {
    GUI::Init(templateId, UserInterfacePropertiesDef::DefaultTextButton);
    if (!GetTemplate()) {
        g_Debug.GetOutput()->Error("TextButton has no template!");
        return;
    }
    if (!text && textId == 0) textId = static_cast<DataUnitID>(ParamInt(GUIControl_Text::TextDef::String, 0));
    // The label takes the same template argument: -1 gives it the default static text.
    auto* label = new GUIControl_Text(templateId, textId);
    if (text) label->SetText(text);
    label->SetAlignment(GetAlignmentX(), GetAlignmentY());
    Add(label);
}

GUIControl_Text* GUIControl_TextButton::GetLabel() const {
    return static_cast<GUIControl_Text*>(GetChild(0));
}

void GUIControl_TextButton::SetStatus(EGUIState status) {
    GUI::SetStatus(status);
    if (GUIControl_Text* label = GetLabel()) label->SetStatus(status);
}

void GUIControl_TextButton::SetText(const char* text) {
    if (GUIControl_Text* label = GetLabel()) label->SetText(text);
    NeedToSetup();
}

const char* GUIControl_TextButton::GetText() const {
    const GUIControl_Text* label = GetLabel();
    return label ? label->GetText() : nullptr;
}

int GUIControl_TextButton::GetTextLength() const {
    const GUIControl_Text* label = GetLabel();
    return label ? label->GetTextLength() : 0;
}

PackedColor GUIControl_TextButton::GetTextColor() const {
    const GUIControl_Text* label = GetLabel();
    return label ? label->GetTextColor() : PackedColor();
}

bool GUIControl_TextButton::Setup() {
    GUIControl_Text* label = GetLabel();
    if (!label || !label->IsSetupComplete()) return false;
    m_vSize.x = std::max(m_vSize.x, label->GetSize().x);
    m_vSize.y = std::max(m_vSize.y, label->GetSize().y);
    label->Setup();
    return true;
}
