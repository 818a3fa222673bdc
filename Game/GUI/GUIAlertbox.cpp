#include "Game/GUI/GUIAlertbox.h"

#include <algorithm>
#include <cmath>

#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIControls.h"

namespace {
using Def = GUI_Alertbox::Def;
Output& Console() { return *g_Debug.GetOutput(); }
}  // namespace

GUI_Alertbox::GUI_Alertbox(int templateId, DataUnitID textId) : GUI(-1) {
    GUI::Init(templateId, 0);
    Build(textId, nullptr);
}

GUI_Alertbox::GUI_Alertbox(int templateId, const char* text) : GUI(-1) {
    GUI::Init(templateId, 0);
    Build(0, text);
}

void GUI_Alertbox::Build(DataUnitID textId, const char* text) {
    if (!GetTemplate()) return;
    m_pText = new GUIControl_Textbox(ParamInt(Def::TextBox, -1), textId);
    // Inactive: the text never takes the focus from the buttons.
    m_pText->SetStatus(eGUIInactive);
    Add(m_pText);
    if (text) m_pText->SetText(text);
    AddButtons();
}

void GUI_Alertbox::AddButtons() {
    ObjectTemplate* row = GetTemplate();
    if (!row) return;
    int n = 0;
    const int* texts = row->GetParams().List(Def::ButtonList, &n);
    if (n <= 0 || !texts) {
        Console().Error("No buttons in Alert box button list!");
        return;
    }
    const float widest = DisplayWidth() / static_cast<float>(n) - kGap;
    const int buttonTemplate = row->GetParams().Int(Def::TextButton, -1);
    for (int i = 0; i < n; ++i) {
        auto* button = new GUIControl_TextButton(buttonTemplate, static_cast<DataUnitID>(texts[i]));
        if (button->GetSize().x > widest) button->SetSize({widest, button->GetSize().y});
        button->SetEndCallback(this);
        Add(button);
    }
    SetFocus(DefaultChild());
}

int GUI_Alertbox::DefaultChild() const {
    const int wanted = ParamInt(Def::DefaultButton, 0) + 1;
    // A default past the buttons would leave none focused and the box could never close.
    return wanted >= 1 && wanted <= GetNumButtons() ? wanted : 1;
}

bool GUI_Alertbox::Setup() {
    if (!GetTemplate()) {
        SetStatus(eGUIHidden);
        m_bEnded = 1;
        return false;
    }
    const int n = GetNumButtons();
    float buttons = 0.0f;
    for (int i = 1; i <= n; ++i) buttons += GetChild(i)->GetSize().x;
    const VECTOR2D text = m_pText->GetSize();
    m_vSize.x = std::max({m_vSize.x, text.x + 2.0f * kGap, buttons + static_cast<float>(n + 1) * kGap});
    if (!m_pText->IsSetupComplete()) return false;
    const float buttonH = n > 0 ? GetChild(1)->GetSize().y : 0.0f;
    m_vSize.y = std::max(m_vSize.y, text.y + buttonH + 3.0f * kGap);
    const float textTop = m_vPosition.y + (m_vSize.y - (text.y + buttonH + kGap)) / 2.0f;
    m_pText->MoveTo({m_vPosition.x + (m_vSize.x - text.x) / 2.0f, textTop});
    if (n > 0) {
        const float slot = m_vSize.x / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            GUI* button = GetChild(i + 1);
            const float x =
                m_vPosition.x + static_cast<float>(i) * slot + (slot - button->GetSize().x) / 2.0f;
            button->MoveTo({x, textTop + text.y + kGap});
        }
    }
    if (!SetFocus(DefaultChild())) Console().Error("Couldn't set focus to specified control!");
    return GUI::Setup();
}

int GUI_Alertbox::EndCallbackFunc(GUI*) {
    m_bEnded = 1;
    return 1;
}

int GUI_Alertbox::Update() {
    if (!m_bEnded) return GUI::Update();
    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    return 1;
}
