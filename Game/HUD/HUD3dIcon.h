// A HUD element that shows a template's model, turning, in a box of the HUD (pick-up notices,
// the current spell, inventory cells). A least stand-in until the 3-D icons are drawn: it keeps
// the model it was given and draws nothing of it.
#pragma once

#include "Game/HUD/HUDElement.h"
#include "Shared/DataTypes.h"

class HUD3dIcon : public HUDElement {
public:
    explicit HUD3dIcon(int templateId) : HUDElement(templateId) {}
    ~HUD3dIcon() override = default;

    int GetGUIType() override { return 4; }
    // The icon shows the model of the template; false when the index names no template.
    bool SetModelIDFromTemplate(int templateIndex);
    DataUnitID GetModelID() const { return m_idModel; }

private:
    DataUnitID m_idModel = 0;
};
