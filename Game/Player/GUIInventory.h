// The in-game inventory: opened by the player's inventory command and open only while that
// command is held, it rises from the bottom of the display, and sinks again when the command is
// let go. Its rows are the item categories the hero carries, the selected row lowest with the rows
// above fading; each row's cells turn models of the items, the selected one rightmost. Up and down
// scroll the rows, left and right the cells of the selected row, each with a fade; the use commands
// use the selected item, the front end's cancel drops one of it, and leaving the screen on a spell
// makes it the current spell. A description box shows the selected item's name and text. It pauses
// the game itself while open.
#pragma once

#include "Engine/Input/InputDeviceManager.h"
#include "Game/GUI/GUI.h"

class GUIInventoryRow;
class Inventory;

class GUIInventory : public GUI {
public:
    using Def = GUIInventoryDef;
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
    // A held stick moves only while the screen is idle; a tap is kept for when it is.
    static constexpr float kIdleStickThreshold = 0.5f;
    static constexpr float kBusyStickThreshold = 1.1f;

    GUIInventory(int templateId, int cellTemplateId);
    ~GUIInventory() override;

    bool PausesGame() const override { return false; }
    bool CanCancel() const override { return false; }
    int Update() override;
    // The rows belong to the screen: taking one out of the shown ones leaves it for the next build.
    void Remove(int index) override { m_Children.Remove(index); }
    using GUI::Remove;

    void InitDescriptionBox();
    // Opens a closed screen: 1, or the state unchanged when it is open.
    int Activate();
    void Deactivate();
    void Prefetch() const;

    int GetState() const { return m_iState; }
    int GetLastCommand() const { return m_iLastCommand; }
    int GetSelectedItem() const;
    int GetSelectedCategoryIndex() const;
    int NumVisibleRows() const { return GetNumChildren(); }
    int GetSelectedRow() const { return m_iSelectedRow; }
    int GetCellTemplate() const { return m_iCellTemplate; }
    GUIInventoryRow* GetRow(int category) const { return m_apRows[category]; }
    GUIInventoryRow* GetShownRow(int i) const;
    GUI* GetDescriptionBox() const { return m_pDescriptionBox; }
    float GetOffsetDone() const { return m_fOffsetDone; }
    float GetOffsetTotal() const { return m_fOffsetTotal; }

    // The category 0 ... 6 an item class belongs to, -1 for none.
    static int CategoryOfClass(unsigned int classId);

private:
    void UpdateCurrentState();
    void ReadInput();
    void StartEnter();
    void UpdateEnter();
    void StartExit();
    void UpdateExit();
    void StartEquip();
    void UpdateEquip();
    void StartRotate(EInventoryState direction);
    void UpdateRotateVertical(bool up);
    void UpdateRotateHorizontal(bool left);
    void StartIdle();
    void RecomputeRows();
    void RecomputeRow(const Inventory& inventory, int category);
    void RepositionRows();
    void CloseNow();
    void CalculateOffsets(float percent, bool vertical, bool negative, float time);
    bool UpdateOffset(const VECTOR2D& dir, VECTOR2D* step);
    void ReverseOffset();
    void PlaySound(int param) const;
    void SetDescriptionAlpha(float alpha);
    bool Tapped(int command) const;
    bool StickPast(int command) const;
    bool InventoryHeld() const;
    float Param(int index, float fallback) const { return ParamFloat(index, fallback); }

    InputDeviceUser m_InputUser;
    float m_fOffsetDone = 0.0f;
    float m_fOffsetSpeed = 0.0f;
    float m_fOffsetTotal = 0.0f;
    int m_iSelectedRow = 0;
    int m_iSelectedCategory = 0;
    int m_iLastCommand = eIdle;
    int m_iState = eInactive;
    int m_bStartState = 0;
    int m_bExitAfterEquip = 0;
    int m_bDropSelected = 0;  // the pending use is a drop
    int m_iCellTemplate = -1;
    GUIInventoryRow* m_apRows[kNumCategories] = {};
    GUIInventoryRow* m_pSelectedRow = nullptr;
    GUI* m_pDescriptionBox = nullptr;
    // The exit under way began with the inventory command let go, so holding it again turns back.
    int m_bExitOnRelease = 0;
    // The alpha the row that was selected had before a downward rotation faded it.
    float m_fRowAlphaBefore = 1.0f;
};
