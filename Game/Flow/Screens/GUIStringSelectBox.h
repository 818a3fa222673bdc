// The menus' common base: a list box with one text button for each entry of its template's string
// list, its own end callback, so that the select command hands the chosen entry (the focus index)
// to the subclass. A top-level menu pauses the game and the cancel command closes it.
#pragma once

#include "Game/GUI/GUIControls.h"

class GUIStringSelectBox : public GUIControl_Listbox, public GUICallback {
public:
    using Def = StringSelectBoxDef;

    GUIStringSelectBox(int templateId, bool withBackground);
    ~GUIStringSelectBox() override = default;

    bool PausesGame() const override { return true; }
    bool CanCancel() const override { return true; }
    bool UnhideWhenTopLevel(EGUIState*) override { return m_bUnhide != 0; }
    // The base box hands a choice on only to an owner other than itself.
    int EndCallbackFunc(GUI* sender) override;

    // The entry's button, or null.
    GUI* GetEntry(int index) const { return GetChild(index); }
    int GetNumEntries() const { return GetNumChildren(); }

protected:
    // The entries' statuses follow the card: the listed entries become Inactive (and a focus on one
    // moves to the first active entry) or, when Inactive, Active again.
    void SetEntriesInactive(const int* entries, int count);
    void SetEntriesActive(const int* entries, int count);

    int m_bUnhide = 0;
};
