// A text box shown as a HUD element: it times out, slides and fades like any other.
#pragma once

#include "Game/HUD/HUDElement.h"
#include "Shared/DataTypes.h"

class GUIControl_Textbox;

class HUDTextbox : public HUDElement {
public:
    HUDTextbox(int templateId, DataUnitID text);
    ~HUDTextbox() override = default;

    int GetGUIType() override { return 5; }
    // Owned as a child; null without a template.
    GUIControl_Textbox* GetTextbox() const { return m_pTextbox; }

private:
    GUIControl_Textbox* m_pTextbox = nullptr;
};
