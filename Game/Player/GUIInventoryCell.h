// One cell of an inventory row: the item as a 3-D icon (two side by side for a dual cell) and its
// count in the bottom-right corner. The selected cell's icon is drawn larger, a greyed cell uses
// the inactive icon settings, and cells fade out toward the display's top left.
#pragma once

#include "Game/GUI/GUI.h"
#include "Shared/DataTypes.h"

class GUIControl_Text;
class HUD3dIcon;

class GUIInventoryCell : public GUI {
public:
    using Def = GUIInventoryCellDef;

    explicit GUIInventoryCell(int templateId);
    ~GUIInventoryCell() override = default;

    void NeedToSetup() override {}
    int Update() override;
    bool DrawBeforeChildren() override;

    bool InitializeHUD();
    // Shows the item; false when the icon cannot show it (no display object, template or model).
    bool SetItem(int item, int count, bool dual, bool greyed);
    // Takes another cell's item, count, dual flag and status, and rebuilds the look from them.
    void CopyFrom(const GUIInventoryCell& other);
    void SetGrayed(bool greyed);
    // Selected (Focused) or normal (Active); the icons grow or shrink only when that changes.
    void SetActive(bool active);
    void GetItem(int& item, int& count) const {
        item = m_iItem;
        count = m_iCount;
    }
    int GetItemTemplate() const { return m_iItem; }
    DataUnitID GetName() const;
    DataUnitID GetDescription() const;
    void SetUsed(bool used) { m_bUsed = used ? 1 : 0; }
    bool IsUsed() const { return m_bUsed != 0; }
    bool IsDual() const { return m_bDual != 0; }
    bool IsGrayed() const { return m_eStatus == eGUIInactive; }
    // Applied by the next update.
    void SetPositionPercentOfParent(float x, float y) {
        m_fPercentX = x;
        m_fPercentY = y;
    }
    // Percentages of the parent's size; the icons take the whole cell.
    void SetSizePercentOfParent(const VECTOR2D& percent);
    void Prefetch() const;

    HUD3dIcon* GetIcon() const { return m_pIcon; }
    HUD3dIcon* GetDualIcon() const { return m_pDualIcon; }
    GUIControl_Text* GetCountText() const { return m_pCountText; }

private:
    float m_fPercentX = 0.0f;
    float m_fPercentY = 0.0f;
    HUD3dIcon* m_pIcon = nullptr;
    HUD3dIcon* m_pDualIcon = nullptr;
    GUIControl_Text* m_pCountText = nullptr;
    int m_iItem = -1;
    int m_iCount = 0;
    int m_bUsed = 0;
    int m_bDual = 0;
};
