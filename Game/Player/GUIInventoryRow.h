// One row of the inventory screen: the cells of one item category, laid out leftward from the
// right edge starting with the selected cell and wrapping as the selection rotates. The row keeps
// its cells in a pool and reuses them when it is rebuilt.
#pragma once

#include <vector>

#include "Game/GUI/GUI.h"
#include "Shared/DataTypes.h"

class GUIInventoryCell;
class Inventory;

class GUIInventoryRow : public GUI {
public:
    // The pool grows two cells at a time, always to more than it holds.
    static constexpr int kPoolStep = 2;

    GUIInventoryRow();
    ~GUIInventoryRow() override;

    int Update() override;
    // The cells belong to the pool: taking one out of the row leaves it there.
    void Remove(int index) override { m_Children.Remove(index); }
    using GUI::Remove;

    void SetInventoryTemplate(int id) { m_iInventoryTemplate = id; }
    void SetInventoryCellTemplate(int id) { m_iCellTemplate = id; }
    // Rebuilds the cells from the inventory: the entries of each of the first n classes, in that
    // order of classes and in inventory order within each.
    void RecomputeCells(const Inventory& inventory, int n, const unsigned int* classes);
    void RepositionCells();
    GUIInventoryCell* GetUnusedCell();
    void UnuseAllCells();

    bool HasCells() const { return GetNumChildren() > 0; }
    int NumCells() const { return GetNumChildren(); }
    GUIInventoryCell* GetCell(int i) const;
    GUIInventoryCell* GetSelectedCell() const { return GetCell(m_iSelectedCell); }
    GUIInventoryCell* GetFurthestLeftCell() const;
    int GetSelectedCellIndex() const { return m_iSelectedCell; }
    void RotateSelectionRight();
    void RotateSelectionLeft();
    void SetSelectedActive(bool active);
    DataUnitID GetSelectedName() const;
    DataUnitID GetSelectedDescription() const;
    int GetSelectedItem() const;
    void SetPositionPercentOfParent(float x, float y);
    void SetPositionPercentOfParentX(float x);
    float GetPercentX() const { return m_fPercentX; }
    float GetPercentY() const { return m_fPercentY; }
    void Prefetch() const;
    // Every cell of the row leaves the child list; the pool keeps them.
    void DetachCells() {
        while (m_Children.Count() > 0) m_Children.RemoveLast();
    }

    int GetPoolSize() const { return static_cast<int>(m_Cells.size()); }
    int GetPoolCapacity() const { return m_iPoolCapacity; }

private:
    void MoveToPercent();

    float m_fPercentX = 0.0f;
    float m_fPercentY = 0.0f;
    int m_iSelectedCell = 0;
    int m_iInventoryTemplate = -1;
    int m_iCellTemplate = -1;
    std::vector<GUIInventoryCell*> m_Cells;
    int m_iPoolCapacity = 0;
};
