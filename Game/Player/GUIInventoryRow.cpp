#include "Game/Player/GUIInventoryRow.h"

#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/GUIInventoryCell.h"
#include "Game/Player/Inventory.h"

namespace {

using InvDef = GUIInventoryDef;

constexpr struct {
    float cellWidth = 15.0f;
    float cellXSpacing = 2.0f;
    float borderXSpacing = 5.0f;
} kDefault;

}  // namespace

GUIInventoryRow::GUIInventoryRow() : GUI(-1) {}

GUIInventoryRow::~GUIInventoryRow() {
    // Every pool cell once, whether or not it is a child now.
    DetachCells();
    for (GUIInventoryCell* cell : m_Cells) delete cell;
}

GUIInventoryCell* GUIInventoryRow::GetCell(int i) const {
    return static_cast<GUIInventoryCell*>(GetChild(i));
}

GUIInventoryCell* GUIInventoryRow::GetUnusedCell() {
    for (GUIInventoryCell* cell : m_Cells)
        if (!cell->IsUsed()) {
            cell->SetUsed(true);
            return cell;
        }
    auto* cell = new GUIInventoryCell(m_iCellTemplate);
    m_Cells.push_back(cell);
    while (m_iPoolCapacity <= static_cast<int>(m_Cells.size())) m_iPoolCapacity += kPoolStep;
    m_Cells.reserve(static_cast<size_t>(m_iPoolCapacity));
    cell->SetUsed(true);
    return cell;
}

void GUIInventoryRow::UnuseAllCells() {
    for (GUIInventoryCell* cell : m_Cells) {
        cell->SetActive(false);
        cell->SetUsed(false);
    }
}

void GUIInventoryRow::RecomputeCells(const Inventory& inventory, int n, const unsigned int* classes) {
    UnuseAllCells();
    DetachCells();
    for (int k = 0; k < n; ++k)
        for (int at = inventory.GetNextOf(0, classes[k]); at != -1;
             at = inventory.GetNextOf(at + 1, classes[k])) {
            int item = -1, quantity = 0;
            inventory.GetItemInfo(at, item, quantity);
            GUIInventoryCell* cell = GetUnusedCell();
            if (cell->SetItem(item, quantity, false, false))
                Add(cell);
            else
                cell->SetUsed(false);
        }
    RepositionCells();
}

void GUIInventoryRow::RepositionCells() {
    const int n = NumCells();
    if (m_iSelectedCell < 0 || m_iSelectedCell >= n) m_iSelectedCell = 0;
    ObjectTemplate* screen = g_Templatedb.GetTemplate(m_iInventoryTemplate);
    if (!screen) return;
    const ParamClass& p = screen->GetParams();
    const float w = p.Float(InvDef::CellWidth, kDefault.cellWidth);
    const float s = p.Float(InvDef::CellXSpacing, kDefault.cellXSpacing);
    const float b = p.Float(InvDef::BorderXSpacing, kDefault.borderXSpacing);
    for (int j = 0; j < n; ++j) {
        GUIInventoryCell* cell = GetCell(j);
        cell->SetAlignment(eGUIAlignFixed, eGUIAlignFixed);
        const int k = (j + n - m_iSelectedCell) % n;
        const float x = 100.0f - (w + s) * static_cast<float>(k + 1) - b + s;
        cell->SetPositionPercentOfParent(x, 0.0f);
        cell->MoveTo({m_vPosition.x + m_vSize.x * x / 100.0f, m_vPosition.y});
        cell->SetSizePercentOfParent({w, 100.0f});
    }
}

GUIInventoryCell* GUIInventoryRow::GetFurthestLeftCell() const {
    const int n = NumCells();
    if (n == 0) return nullptr;
    return GetCell(m_iSelectedCell - 1 < 0 ? n - 1 : m_iSelectedCell - 1);
}

void GUIInventoryRow::RotateSelectionRight() {
    if (NumCells() > 0) m_iSelectedCell = (m_iSelectedCell + 1) % NumCells();
}

void GUIInventoryRow::RotateSelectionLeft() {
    if (NumCells() > 0) m_iSelectedCell = (m_iSelectedCell + NumCells() - 1) % NumCells();
}

void GUIInventoryRow::SetSelectedActive(bool active) {
    if (GUIInventoryCell* cell = GetSelectedCell()) cell->SetActive(active);
}

DataUnitID GUIInventoryRow::GetSelectedName() const {
    const GUIInventoryCell* cell = GetSelectedCell();
    return cell ? cell->GetName() : DataUnitID(0);
}

DataUnitID GUIInventoryRow::GetSelectedDescription() const {
    const GUIInventoryCell* cell = GetSelectedCell();
    return cell ? cell->GetDescription() : DataUnitID(0);
}

int GUIInventoryRow::GetSelectedItem() const {
    const GUIInventoryCell* cell = GetSelectedCell();
    return cell ? cell->GetItemTemplate() : -1;
}

void GUIInventoryRow::MoveToPercent() {
    if (!m_pParent) return;
    const VECTOR2D& p = m_pParent->GetPosition();
    const VECTOR2D& s = m_pParent->GetSize();
    MoveTo({p.x + s.x * m_fPercentX / 100.0f, p.y + s.y * m_fPercentY / 100.0f});
}

void GUIInventoryRow::SetPositionPercentOfParent(float x, float y) {
    m_fPercentX = x;
    m_fPercentY = y;
    MoveToPercent();
}

void GUIInventoryRow::SetPositionPercentOfParentX(float x) {
    m_fPercentX = x;
    MoveToPercent();
}

void GUIInventoryRow::Prefetch() const {
    for (int i = 0; i < NumCells(); ++i) GetCell(i)->Prefetch();
}

int GUIInventoryRow::Update() {
    MoveToPercent();
    return GUI::Update();
}
