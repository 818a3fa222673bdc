#include "Game/Flow/Screens/GUIFormatDevice.h"

#include <cstdio>

#include "Engine/Data/StringDatabase.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Game/Flow/Screens/GUILoadSave.h"
#include "Game/HUD/HUDVarMeter.h"

GUIFormatDevice::GUIFormatDevice(int templateId) : GUI(templateId) {
    char format[256] = {}, device[256] = {}, text[256];
    if (!g_Stringdb.GetStringFromId(static_cast<DataUnitID>(ParamInt(Def::FormattingStr, 0)), format, false,
                                    256))
        format[0] = 0;
    GUILoadSave::GetSaveDeviceString(GUILoadSave::Manager().GetCurrentDevice(), device, sizeof device);
    std::snprintf(text, sizeof text, format[0] ? format : "%s", device);
    m_pMessage = new GUIControl_Text(ParamInt(Def::TitleText, -1), static_cast<DataUnitID>(0));
    m_pMessage->SetText(text);
    Add(m_pMessage);
    m_pProgressBar = new HUDVarMeter(100.0f, 0.0f, ParamInt(Def::ProgressBar, -1));
    Add(m_pProgressBar);
    m_pOKButton = new GUIControl_TextButton(ParamInt(Def::TextButton, -1), static_cast<DataUnitID>(0));
    m_pOKButton->SetStatus(eGUIInactive);
    Add(m_pOKButton);
}

bool GUIFormatDevice::DrawBeforeChildren() {
    m_fDrawn = 1;
    return GUI::DrawBeforeChildren();
}

int GUIFormatDevice::Update() {
    if (m_bReported) return 1;
    if (m_pOKButton && m_pOKButton->GetStatus() == eGUIInactive && m_fDrawn) {
        ++m_iFormats;
        const int result = GUILoadSave::Manager().FormatCurrentDevice();
        m_pMessage->SetText(static_cast<DataUnitID>(
            ParamInt(result == 0 ? Def::FormatSuccessStr : Def::FormatFailureStr, 0)));
        m_pMessage->SetupAll();
        m_pOKButton->SetStatus(eGUIActive);
        SetFocus(GetChildIndex(m_pOKButton));
        if (m_pProgressBar) {
            const float range = m_pProgressBar->GetMaxBarSize();
            m_pProgressBar->SetBarSize(range < 0.0f ? 0.0f : range, false, true);
            m_pProgressBar->Flash();
        }
    }
    if (m_pProgressBar) m_pProgressBar->Show();
    return GUI::Update();
}

bool GUIFormatDevice::ProcessInput(int command) {
    const bool done =
        m_pOKButton && (m_pOKButton->GetStatus() == eGUIActive || m_pOKButton->GetStatus() == eGUIFocused);
    if (command == eGUICmdSelect && done && !m_bReported) {
        m_bReported = 1;
        if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    }
    return true;
}
