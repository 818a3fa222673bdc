// The notice of a quest that starts or is completed, and of a level's in-game message: an icon
// (open or ticked) beside a line of text, timed out by the in-game message list.
#pragma once

#include "Game/HUD/HUDElement.h"
#include "Shared/DataTypes.h"

class GUIControl;

class QuestHUD : public HUDElement {
public:
    using Def = QuestHUDDef;
    // Pixels kept free beside the icon when the text box is checked against the screen.
    static constexpr float kTextMargin = 36.0f;

    QuestHUD(int templateId, DataUnitID textId, bool completed);
    ~QuestHUD() override = default;

    bool Setup() override;
    GUIControl* GetBox() const { return m_pBox; }

    // Creates a notice, puts it into the in-game message list and shows it; null without the list.
    static QuestHUD* Announce(int templateId, DataUnitID textId, bool completed);

private:
    GUIControl* m_pBox = nullptr;
};
