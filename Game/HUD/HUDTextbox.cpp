#include "Game/HUD/HUDTextbox.h"

#include "Game/GUI/GUIControls.h"

HUDTextbox::HUDTextbox(int templateId, DataUnitID text) : HUDElement(templateId) {
    if (!GetTemplate()) return;
    m_pTextbox = new GUIControl_Textbox(ParamInt(HUDTextboxDef::TextBox, -1), text);
    Add(m_pTextbox);
}
