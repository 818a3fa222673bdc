// The format screen: a message naming the card and an empty meter; once the screen has been drawn
// it formats the current card, shows the outcome, fills the meter and waits for OK, which tells
// the owner.
#pragma once

#include "Game/GUI/GUIControls.h"

class HUDVarMeter;

class GUIFormatDevice : public GUI {
public:
    using Def = FormatSaveDeviceGUIDef;

    explicit GUIFormatDevice(int templateId);
    ~GUIFormatDevice() override = default;

    bool ProcessInput(int command) override;
    int Update() override;
    bool DrawBeforeChildren() override;

    HUDVarMeter* GetProgressBar() const { return m_pProgressBar; }
    GUIControl_TextButton* GetOKButton() const { return m_pOKButton; }
    GUIControl_Text* GetMessage() const { return m_pMessage; }
    int GetNumFormats() const { return m_iFormats; }

private:
    HUDVarMeter* m_pProgressBar = nullptr;
    GUIControl_TextButton* m_pOKButton = nullptr;
    GUIControl_Text* m_pMessage = nullptr;
    int m_fDrawn = 0;
    int m_iFormats = 0;
    int m_bReported = 0;
};
