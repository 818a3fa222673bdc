#include "Game/GUI/Screens/GUIPauseGame.h"

#include <cmath>

#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/ThumbnailManager.h"

namespace {
// Gaps of the layout, in percent of the screen height.
constexpr float kTopGap = 4.0f;
constexpr float kGap = 3.0f;
}  // namespace

GUIPauseGame::GUIPauseGame(int templateId) : GUI(templateId) {
    ObjectTemplate* row = GetTemplate();
    if (!row) {
        // A screen made without its template hides and ends itself.
        SetStatus(eGUIEnded);
        return;
    }
    int count = 0;
    const int* strings = row->GetParams().List(Def::StringList, &count);
    const int buttonTemplate = row->GetParams().Int(Def::TextButton, -1);
    if (count > 0) {
        m_pTitle = new GUIControl_Text(-1, static_cast<DataUnitID>(strings[0]));
        m_pTitle->SetFont(DrawFont::LargeFont);
        m_pTitle->SetJustification(GUIControl_Text::Center);
        Add(m_pTitle);
    }
    if (count > 1) {
        m_pText = new GUIControl_Textbox(-1, static_cast<DataUnitID>(strings[1]));
        Add(m_pText);
    }
    m_pButtons = new GUI(m_vPosition, m_vSize, -1);
    Add(m_pButtons);
    for (int i = 2; i < count; ++i) {
        auto* button = new GUIControl_TextButton(buttonTemplate, static_cast<DataUnitID>(strings[i]));
        button->SetEndCallback(this);
        m_pButtons->Add(button);
    }
}

bool GUIPauseGame::Setup() {
    // Top down inside the panel: the title, the text, then the buttons one under the other.
    float y = m_vPosition.y + PercYToPx(kTopGap);
    auto place = [&](GUI* element, bool centre) {
        const float x =
            centre ? m_vPosition.x + (m_vSize.x - element->GetSize().x) / 2.0f : element->GetPosition().x;
        element->MoveTo({std::floor(x), std::floor(y)});
        y += element->GetSize().y + PercYToPx(kGap);
    };
    if (m_pTitle) place(m_pTitle, true);
    if (m_pText) place(m_pText, true);
    for (int i = 0; i < m_pButtons->GetNumChildren(); ++i) place(m_pButtons->GetChild(i), true);
    if (m_pButtons->GetFocusedIndex() < 0) m_pButtons->FocusFirstActive();
    if (!GUI::Setup()) return false;
    // The menu is not drawn yet: the screen still shows the game, the picture the next save keeps.
    g_ThumbnailManager.CaptureThumbnail();
    return true;
}

bool GUIPauseGame::ProcessInput(int command) {
    if (command == kCmdStart) {
        SetStatus(eGUIEnded);
        return true;
    }
    if (command == eGUICmdSelect) PlaySelectSound();
    if (m_pButtons->TryInputChangeFocus(command, nullptr)) {
        PlayChangeFocusSound();
        return true;
    }
    if (GUI* focused = m_pButtons->GetChild(m_pButtons->GetFocusedIndex()))
        return focused->ProcessInput(command);
    return true;
}

int GUIPauseGame::EndCallbackFunc(GUI*) {
    // Every button of the pause screen goes back to the game.
    SetStatus(eGUIEnded);
    return 0;
}
