// The quest screen, opened from the select screen: every map region up to the current level's,
// each with its name, a rule and its quests in the order they started, ticked once completed. It
// opens on the current region and pages with the directions; select closes it.
#pragma once

#include "Game/GUI/GUI.h"

class GUIControl_Listbox;

class QuestGUI : public GUI {
public:
    using Def = QuestGUIDef;
    // Pixels between the list and its arrows, kept free above and below the list, and beside a
    // quest's icon.
    static constexpr float kArrowGap = 12.0f;
    static constexpr float kScreenMargin = 24.0f;
    static constexpr float kIconGap = 12.0f;
    static constexpr int kCmdClose = 1009;
    static constexpr int kCmdCloseToo = 1012;

    explicit QuestGUI(int templateId);
    ~QuestGUI() override = default;

    bool ProcessInput(int command) override;
    bool Setup() override;
    bool DrawBeforeChildren() override;

    GUIControl_Listbox* GetListbox() const { return m_pListbox; }
    // The list line of the current region's name.
    int GetTopLine() const { return m_iTopLine; }

private:
    void Build();

    GUIControl_Listbox* m_pListbox = nullptr;
    int m_iTopLine = -1;
};
