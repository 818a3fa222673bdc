// The in-game inventory: opened by the player's inventory command and open only while that
// command is held. Its rows are the item categories the hero carries, the selected row lowest;
// the directions move between rows and along the selected row, the use commands use the selected
// item, the front end's cancel drops one of it, and leaving the screen on a spell makes it the
// current spell. It pauses the game itself while open. Until the rows and cells with their 3-D icons exist,
// it writes each row as the names of its items and moves between them at once.
#pragma once

#include "Engine/Input/InputDeviceManager.h"
#include "Game/GUI/GUI.h"

class Inventory;

class GUIInventory : public GUI {
public:
    enum EInventoryState : int {
        eRotateUp = 0,
        eRotateDown = 1,
        eRotateRight = 2,
        eRotateLeft = 3,
        eEquip = 4,
        eExit = 5,
        eEnter = 6,
        eIdle = 7,
        eInactive = 8,
    };
    static constexpr int kNumCategories = 7;
    // The most items one row lists; the inventory holds one entry a template.
    static constexpr int kMaxCells = 32;

    enum : int {
        kCmdUse = 1009,
        kCmdRotateDownTap = 1045,
        kCmdRotateUpTap = 1046,
        kCmdRotateRightTap = 1047,
        kCmdRotateLeftTap = 1048,
        kCmdRotateDownStick = 1049,
        kCmdRotateUpStick = 1050,
        kCmdRotateRightStick = 1051,
        kCmdRotateLeftStick = 1052,
        kCmdUseAndExit = 1058,
        kCmdInventory = 1061,
        // Our own: the front end's cancel drops one of the selected item at the hero's feet.
        kCmdDrop = 1014,
    };

    GUIInventory(int templateId, int cellTemplateId);
    ~GUIInventory() override;

    bool PausesGame() const override { return false; }
    bool CanCancel() const override { return false; }
    int Update() override;
    bool DrawBeforeChildren() override;

    // The name and description strings of what the hero carries are asked for ahead of time.
    void InitDescriptionBox() {}
    // Opens a closed screen; true, or the state unchanged when it is open.
    int Activate();
    void Deactivate();
    void Prefetch() const;

    int GetState() const { return m_iState; }
    int GetSelectedItem() const;
    int GetSelectedCategoryIndex() const;
    int NumVisibleRows() const { return m_iNumRows; }
    int GetSelectedRow() const { return m_iSelectedRow; }
    int GetCellTemplate() const { return m_iCellTemplate; }

    // The category 0 ... 6 an item class belongs to, -1 for none.
    static int CategoryOfClass(unsigned int classId);

private:
    struct Row {
        int category = 0;
        int numCells = 0;
        int selectedCell = 0;
        int cells[kMaxCells] = {};
    };

    void UpdateCurrentState();
    void ReadInput();
    void StartEnter();
    void StartExit();
    void UpdateEquip();
    void StartIdle();
    void Rotate(EInventoryState direction);
    void RecomputeRows();
    void RecomputeRow(const Inventory& inventory, int category);
    void CloseNow();
    bool Tapped(int command) const;
    bool StickPast(int command) const;

    InputDeviceUser m_InputUser;
    int m_iCellTemplate = -1;
    int m_iSelectedRow = 0;
    int m_iSelectedCategory = 0;
    int m_iPendingCommand = eInactive;  // the command read and not yet acted on, as a state
    int m_iState = eInactive;
    bool m_bStartState = false;
    bool m_bExitAfterEquip = false;
    bool m_bDropSelected = false;  // the pending use is a drop
    int m_iNumRows = 0;
    Row m_aRows[kNumCategories];
};
