// The save device chooser: the memory cards that are in, one row each; the one the player picks
// becomes the save-game manager's current device, and the owner hears of it.
#pragma once

#include "Game/GUI/GUIControls.h"

class GUIChangeSaveDevice : public GUI {
public:
    using Def = SaveDeviceSelectionGUIDef;

    explicit GUIChangeSaveDevice(int templateId);
    ~GUIChangeSaveDevice() override = default;

    bool ProcessInput(int command) override;

    static bool HasPlayerChosenSaveDevice() { return m_fPlayerHasChosenDevice != 0; }
    GUIControl_Listbox* GetListbox() const { return m_pListbox; }
    // The device of each row, in row order.
    int GetRowDevice(int row) const { return row >= 0 && row < m_iRows ? m_aDevices[row] : -1; }
    bool HasEnded() const { return m_bChosen != 0; }
    int Update() override { return m_bChosen ? 1 : GUI::Update(); }

    static int m_fPlayerHasChosenDevice;

private:
    GUIControl_Listbox* m_pListbox = nullptr;
    int m_aDevices[2] = {-1, -1};
    int m_iRows = 0;
    int m_bChosen = 0;
};
