#include "Game/Player/GUIInventory.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/GUIManager.h"
#include "Game/Player/GUIInventoryCell.h"
#include "Game/Player/GUIInventoryRow.h"
#include "Game/Player/Player.h"

namespace {

using Def = GUIInventoryDef;

constexpr unsigned int kEventPause = 4;
constexpr unsigned int kEventUnpause = 5;

constexpr struct {
    float cellWidth = 15.0f;
    float cellHeight = 15.0f;
    float cellXSpacing = 2.0f;
    float cellYSpacing = 2.0f;
    float borderYSpacing = 5.0f;
    float selectionScrollTime = 0.15f;
    float rowScrollTime = 0.15f;
    float enterExitScrollTime = 0.3f;
    float fadeInTime = 0.12f;
} kDefault;

// The item classes of each category, in the order a row lists them.
struct Category {
    int n;
    unsigned int classes[3];
};
constexpr Category iaInventoryTemplate[GUIInventory::kNumCategories] = {
    {3, {HealthThresholdTriggerDef::kClassId, HealthBonusItemDef::kClassId, ManaBonusItemDef::kClassId}},
    {1, {MeleeWeaponDef::kClassId, 0, 0}},
    {1, {TheVelkrinDef::kClassId, 0, 0}},
    {1, {QuestItemDef::kClassId, 0, 0}},
    {1, {RangedWeaponDef::kClassId, 0, 0}},
    {1, {ItemDef::kClassId, 0, 0}},
    {1, {SpellDef::kClassId, 0, 0}},
};

Player* ThePlayer() { return Player::Get(g_ObjectManager.GetPlayerObject()); }

unsigned int ClassOfTemplate(int templateIndex) {
    ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    return row ? row->GetClassId() : 0;
}

void SayState(const char* text) {
    if (g_pDebug && g_pDebug->GetOutput()) g_pDebug->GetOutput()->Debug("%s", text);
}

}  // namespace

int GUIInventory::CategoryOfClass(unsigned int classId) {
    for (int c = 0; c < kNumCategories; ++c)
        for (int k = 0; k < iaInventoryTemplate[c].n; ++k)
            if (iaInventoryTemplate[c].classes[k] == classId) return c;
    return -1;
}

GUIInventory::GUIInventory(int templateId, int cellTemplateId)
    : GUI(templateId), m_iCellTemplate(cellTemplateId) {
    m_iSelectedCategory = 0;
    m_iState = eInactive;
    m_fOffsetSpeed = 0.0f;
    m_iSelectedRow = 0;
    for (GUIInventoryRow*& row : m_apRows) {
        row = new GUIInventoryRow();
        row->SetInventoryTemplate(templateId);
        row->SetInventoryCellTemplate(cellTemplateId);
    }
    SetStatus(eGUIHidden);
}

GUIInventory::~GUIInventory() {
    // Each row once, whether or not it is shown now.
    while (m_Children.Count() > 0) m_Children.RemoveLast();
    for (GUIInventoryRow* row : m_apRows) delete row;
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
}

void GUIInventory::InitDescriptionBox() {
    if (!GetTemplate() || m_pDescriptionBox || !g_pGUIManager) return;
    auto* box = new GUIControl_VBox(ParamInt(Def::ItemDescriptionBox, -1));
    box->Add(new GUIControl_Text(ParamInt(Def::DescName, -1), DataUnitID(0)));
    box->Add(new GUIControl_Textbox(ParamInt(Def::DescText, -1), DataUnitID(0)));
    box->SetStatus(eGUIHidden);
    g_pGUIManager->Add(box);
    m_pDescriptionBox = box;
}

GUIInventoryRow* GUIInventory::GetShownRow(int i) const { return static_cast<GUIInventoryRow*>(GetChild(i)); }

int GUIInventory::Activate() {
    if (m_iState != eInactive) return m_iState;
    g_GameEvents.QueueEvent(kEventPause, nullptr, 0, 0);
    SetAlignment(eGUIAlignFixed, eGUIAlignFixed);
    SetStatus(eGUIFocused);
    m_iLastCommand = eIdle;
    m_iState = eEnter;
    m_bStartState = 1;
    return 1;
}

void GUIInventory::Deactivate() {
    if (m_iState == eInactive) return;
    CloseNow();
}

void GUIInventory::CloseNow() {
    if (m_iState == eInactive) return;
    m_iLastCommand = m_iState = eInactive;
    SetStatus(eGUIHidden);
    if (m_pDescriptionBox) m_pDescriptionBox->SetStatus(eGUIHidden);
    m_iSelectedCategory = GetSelectedCategoryIndex();
    g_GameEvents.QueueEvent(kEventUnpause, nullptr, 0, 0);
}

void GUIInventory::Prefetch() const {
    Player* player = ThePlayer();
    if (!player) return;
    const Inventory* inventory = player->GetInventory();
    char buffer[64];
    for (int i = 0; i < inventory->GetTemplateCount(); ++i) {
        int tmpl = -1, quantity = 0;
        inventory->GetItemInfo(i, tmpl, quantity);
        ObjectTemplate* row = tmpl >= 0 ? g_Templatedb(tmpl) : nullptr;
        if (!row) return;
        for (int p : {ItemDef::Name, ItemDef::Description}) {
            const int id = row->GetParams().Int(p, 0);
            if (id != 0 && id != -1)
                g_Stringdb.GetStringFromId(static_cast<DataUnitID>(id), buffer, true, sizeof buffer);
        }
    }
    for (int i = 0; i < GetNumChildren(); ++i) GetShownRow(i)->Prefetch();
}

int GUIInventory::GetSelectedItem() const {
    const GUIInventoryRow* row = GetShownRow(m_iSelectedRow);
    return row ? row->GetSelectedItem() : -1;
}

int GUIInventory::GetSelectedCategoryIndex() const {
    int shown = 0;
    for (int c = 0; c < kNumCategories; ++c)
        if (m_apRows[c]->HasCells() && shown++ == m_iSelectedRow) return c;
    return 0;
}

bool GUIInventory::Tapped(int command) const {
    return g_pDeviceManager && g_pDeviceManager->GetTapCount(&m_InputUser, command, true) != 0;
}

bool GUIInventory::StickPast(int command) const {
    const float threshold = m_iState == eIdle ? kIdleStickThreshold : kBusyStickThreshold;
    return g_pDeviceManager &&
           g_pDeviceManager->GetAnalogInput(&m_InputUser, command, eCaptureNewest) > threshold;
}

bool GUIInventory::InventoryHeld() const {
    return g_pDeviceManager && g_pDeviceManager->GetDigitalInput(&m_InputUser, kCmdInventory, eCaptureNewest);
}

void GUIInventory::PlaySound(int param) const {
    const int sound = ParamInt(param, 0);
    if (sound != 0 && sound != -1 && g_pSounddb)
        g_pSounddb->Play(static_cast<DataUnitID>(sound), g_ObjectManager.GetCameraObject(), 0, 0.0f);
}

void GUIInventory::SetDescriptionAlpha(float alpha) {
    if (m_pDescriptionBox) m_pDescriptionBox->SetAlpha(alpha);
}

int GUIInventory::Update() {
    if (m_iState == eInactive) return 0;
    UpdateCurrentState();
    if (m_iState == eInactive) return 0;
    ReadInput();
    if (m_iState == eIdle) {
        m_iState = m_iLastCommand;
        m_bStartState = 1;
        m_iLastCommand = eIdle;
    }
    if (Player* player = ThePlayer()) player->ShowMeters();
    return GUI::Update();
}

void GUIInventory::UpdateCurrentState() {
    const bool start = m_bStartState != 0;
    m_bStartState = 0;
    switch (m_iState) {
        case eRotateUp:
        case eRotateDown:
        case eRotateRight:
        case eRotateLeft:
            if (start)
                StartRotate(static_cast<EInventoryState>(m_iState));
            else if (m_iState == eRotateUp || m_iState == eRotateDown)
                UpdateRotateVertical(m_iState == eRotateUp);
            else
                UpdateRotateHorizontal(m_iState == eRotateLeft);
            break;
        case eEquip:
            if (start)
                StartEquip();
            else
                UpdateEquip();
            break;
        case eExit:
            if (start)
                StartExit();
            else
                UpdateExit();
            break;
        case eEnter:
            if (start)
                StartEnter();
            else
                UpdateEnter();
            break;
        default:
            break;
    }
}

void GUIInventory::ReadInput() {
    if (!g_pDeviceManager) return;
    if (m_iLastCommand == eExit || !InventoryHeld()) {
        m_iLastCommand = eExit;
        return;
    }
    const bool useAndExit = Tapped(kCmdUseAndExit);
    const bool drop = Tapped(kCmdDrop);
    if (m_iLastCommand == eEquip || Tapped(kCmdUse) || useAndExit || drop) {
        // A use already waiting keeps what it was asked with.
        if (m_iLastCommand != eEquip) {
            m_bExitAfterEquip = useAndExit ? 1 : 0;
            m_bDropSelected = drop && !useAndExit ? 1 : 0;
        }
        m_iLastCommand = eEquip;
        return;
    }
    if (StickPast(kCmdRotateDownStick) || Tapped(kCmdRotateDownTap))
        m_iLastCommand = eRotateDown;
    else if (StickPast(kCmdRotateUpStick) || Tapped(kCmdRotateUpTap))
        m_iLastCommand = eRotateUp;
    else if (StickPast(kCmdRotateRightStick) || Tapped(kCmdRotateRightTap))
        m_iLastCommand = eRotateRight;
    else if (StickPast(kCmdRotateLeftStick) || Tapped(kCmdRotateLeftTap))
        m_iLastCommand = eRotateLeft;
}

// ---- Scrolling ----

void GUIInventory::CalculateOffsets(float percent, bool vertical, bool negative, float time) {
    m_fOffsetTotal = percent * 0.01f * (vertical ? DisplayHeight() : DisplayWidth());
    // No time to scroll over: the whole distance in one step.
    m_fOffsetSpeed = time > 0.0f ? m_fOffsetTotal / time : m_fOffsetTotal * 1.0e6f;
    if (negative) {
        m_fOffsetTotal = -m_fOffsetTotal;
        m_fOffsetSpeed = -m_fOffsetSpeed;
    }
    m_fOffsetDone = 0.0f;
}

bool GUIInventory::UpdateOffset(const VECTOR2D& dir, VECTOR2D* step) {
    float s = m_fOffsetSpeed * g_GameState.GetTimeStep();
    bool finished = false;
    if (std::fabs(m_fOffsetTotal) <= std::fabs(m_fOffsetDone + s)) {
        s = m_fOffsetTotal - m_fOffsetDone;
        finished = true;
    }
    m_fOffsetDone += s;
    *step = {dir.x * s, dir.y * s};
    return finished;
}

void GUIInventory::ReverseOffset() {
    m_fOffsetDone -= m_fOffsetTotal;
    m_fOffsetSpeed = -m_fOffsetSpeed;
    m_fOffsetTotal = -m_fOffsetTotal;
}

// ---- Enter and exit ----

void GUIInventory::StartEnter() {
    SayState("Start Enter\n");
    const VECTOR2D parentPos = m_pParent ? m_pParent->GetPosition() : VECTOR2D{0.0f, 0.0f};
    const VECTOR2D parentSize = m_pParent ? m_pParent->GetSize() : VECTOR2D{DisplayWidth(), DisplayHeight()};
    MoveTo({parentPos.x, parentPos.y + parentSize.y});
    RecomputeRows();
    if (GetNumChildren() == 0) {
        CloseNow();
        return;
    }
    const int n = GetNumChildren();
    const GUIInventoryRow* top = GetShownRow(m_iSelectedRow - 1 < 0 ? n - 1 : m_iSelectedRow - 1);
    const float p = m_vSize.y > 0.0f ? (top->GetPosition().y - m_vPosition.y) / m_vSize.y * 100.0f : 0.0f;
    MoveTo({parentPos.x, parentPos.y + parentSize.y * (100.0f - p) / 100.0f});
    if (!GetTemplate()) {
        StartIdle();
        return;
    }
    if (m_pDescriptionBox) m_pDescriptionBox->SetStatus(eGUIInactive);
    const float share = 100.0f - p;
    CalculateOffsets(share, true, true,
                     share * Param(Def::EnterExitScrollTime, kDefault.enterExitScrollTime) * 0.01f);
    PlaySound(Def::EnterSound);
}

void GUIInventory::UpdateEnter() {
    if (!GetTemplate()) return;
    if (InventoryHeld()) {
        VECTOR2D step;
        const bool finished = UpdateOffset({0.0f, 1.0f}, &step);
        MoveBy(step);
        SetDescriptionAlpha(m_fOffsetTotal != 0.0f ? m_fOffsetDone / m_fOffsetTotal : 1.0f);
        if (finished) {
            SetDescriptionAlpha(1.0f);
            StartIdle();
        }
        return;
    }
    // Let go during the rise: the same scroll runs back down from where it is.
    ReverseOffset();
    m_iLastCommand = m_iState = eExit;
    m_bExitOnRelease = 1;
    PlaySound(Def::EnterSound);
}

void GUIInventory::StartExit() {
    SayState("Start Exit\n");
    // Without a template there is nothing to scroll: the screen closes at once.
    if (!GetTemplate()) {
        CloseNow();
        return;
    }
    Player* player = ThePlayer();
    const int item = GetSelectedItem();
    if (player && item != -1 && ClassOfTemplate(item) == SpellDef::kClassId) player->UseItem(item);
    m_bExitOnRelease = InventoryHeld() ? 0 : 1;
    CalculateOffsets(100.0f, true, false, Param(Def::EnterExitScrollTime, kDefault.enterExitScrollTime));
    PlaySound(Def::ExitSound);
}

void GUIInventory::UpdateExit() {
    if (!GetTemplate()) return;
    const bool held = InventoryHeld();
    // An exit asked for by the use-and-exit command goes on while the command is held.
    if (!held) m_bExitOnRelease = 1;
    if (held && m_bExitOnRelease) {
        ReverseOffset();
        m_iLastCommand = eIdle;
        m_iState = eEnter;
        PlaySound(Def::EnterSound);
        return;
    }
    VECTOR2D step;
    const bool finished = UpdateOffset({0.0f, 1.0f}, &step);
    MoveBy(step);
    SetDescriptionAlpha(m_fOffsetTotal != 0.0f ? (m_fOffsetTotal - m_fOffsetDone) / m_fOffsetTotal : 0.0f);
    if (finished) {
        if (m_pDescriptionBox) m_pDescriptionBox->SetStatus(eGUIHidden);
        CloseNow();
    }
}

// ---- Equip ----

void GUIInventory::StartEquip() {
    SayState("Start Equip\n");
    if (!GetTemplate()) StartIdle();
}

void GUIInventory::UpdateEquip() {
    Player* player = ThePlayer();
    const bool drop = m_bDropSelected != 0;
    m_bDropSelected = 0;
    if (player && (drop ? player->DropItem(GetSelectedItem()) : player->UseItem(GetSelectedItem()))) {
        m_iSelectedCategory = GetSelectedCategoryIndex();
        RecomputeRows();
    }
    if (m_bExitAfterEquip) m_iLastCommand = eExit;
    m_bExitAfterEquip = 0;
    if (m_iState != eInactive) StartIdle();
}

// ---- Rotations ----

void GUIInventory::StartRotate(EInventoryState direction) {
    static constexpr const char* kNames[4] = {"Start Rotate Up\n", "Start Rotate Down\n",
                                              "Start Rotate Right\n", "Start Rotate Left\n"};
    if (!GetTemplate()) {
        StartIdle();
        return;
    }
    SayState(kNames[direction]);
    const bool vertical = direction == eRotateUp || direction == eRotateDown;
    const int rows = GetNumChildren();
    if (!m_pSelectedRow || (vertical ? rows < 2 : m_pSelectedRow->NumCells() < 2)) {
        StartIdle();
        return;
    }
    m_pSelectedRow->SetSelectedActive(false);
    if (direction == eRotateUp) {
        const GUIInventoryRow* above = GetShownRow(m_iSelectedRow - 1 < 0 ? rows - 1 : m_iSelectedRow - 1);
        m_fRowAlphaBefore = above->GetAlpha();
        CalculateOffsets(
            Param(Def::CellHeight, kDefault.cellHeight) + Param(Def::CellYSpacing, kDefault.cellYSpacing),
            true, true, Param(Def::RowScrollTime, kDefault.rowScrollTime));
    } else if (direction == eRotateDown) {
        m_iSelectedRow = (m_iSelectedRow + 1) % rows;
        m_iSelectedCategory = GetSelectedCategoryIndex();
        m_fRowAlphaBefore = m_pSelectedRow->GetAlpha();
        CalculateOffsets(
            Param(Def::CellHeight, kDefault.cellHeight) + Param(Def::CellYSpacing, kDefault.cellYSpacing),
            true, false, Param(Def::RowScrollTime, kDefault.rowScrollTime));
    } else {
        CalculateOffsets(
            Param(Def::CellWidth, kDefault.cellWidth) + Param(Def::CellXSpacing, kDefault.cellXSpacing),
            false, direction == eRotateLeft, Param(Def::SelectionScrollTime, kDefault.selectionScrollTime));
    }
    PlaySound(Def::ChangeSelectionSound);
}

void GUIInventory::UpdateRotateVertical(bool up) {
    VECTOR2D step;
    const bool finished = UpdateOffset({0.0f, 1.0f}, &step);
    MoveBy(step);
    const float left = m_fOffsetTotal != 0.0f ? (m_fOffsetTotal - m_fOffsetDone) / m_fOffsetTotal : 0.0f;
    const int rows = GetNumChildren();
    if (up) {
        if (GUIInventoryRow* above = GetShownRow(m_iSelectedRow - 1 < 0 ? rows - 1 : m_iSelectedRow - 1))
            above->SetAlpha(m_fRowAlphaBefore * left);
    } else if (m_pSelectedRow) {
        m_pSelectedRow->SetAlpha(left);
    }
    if (!finished) return;
    const float fade = Param(Def::FadeInTime, kDefault.fadeInTime);
    if (up) {
        m_iSelectedRow = (m_iSelectedRow == 0 ? rows : m_iSelectedRow) - 1;
        m_iSelectedCategory = GetSelectedCategoryIndex();
        StartIdle();
        if (m_pSelectedRow) {
            m_pSelectedRow->SetAlpha(0.0f);
            m_pSelectedRow->StartFade(1.0f, fade);
        }
    } else {
        StartIdle();
        const int n = GetNumChildren();
        if (GUIInventoryRow* was = GetShownRow(m_iSelectedRow - 1 < 0 ? n - 1 : m_iSelectedRow - 1)) {
            const float target = was->GetAlpha();
            was->SetAlpha(0.0f);
            was->StartFade(target, fade);
        }
    }
}

void GUIInventory::UpdateRotateHorizontal(bool left) {
    VECTOR2D step;
    const bool finished = UpdateOffset({1.0f, 0.0f}, &step);
    GUIInventoryRow* row = m_pSelectedRow;
    if (!row) {
        StartIdle();
        return;
    }
    row->SetPositionPercentOfParentX(m_vSize.x > 0.0f ? m_fOffsetDone * 100.0f / m_vSize.x : 0.0f);
    const float share = m_fOffsetTotal != 0.0f ? (m_fOffsetTotal - m_fOffsetDone) / m_fOffsetTotal : 0.0f;
    if (GUIInventoryCell* fading = left ? row->GetFurthestLeftCell() : row->GetSelectedCell())
        fading->SetAlpha(share);
    if (!finished) return;
    row->SetPositionPercentOfParentX(0.0f);
    if (left)
        row->RotateSelectionLeft();
    else
        row->RotateSelectionRight();
    StartIdle();
    const float fade = Param(Def::FadeInTime, kDefault.fadeInTime);
    if (GUIInventoryCell* in = left ? row->GetSelectedCell() : row->GetFurthestLeftCell()) {
        in->SetAlpha(0.0f);
        in->StartFade(1.0f, fade);
    }
}

// ---- Rows ----

void GUIInventory::StartIdle() {
    MoveTo(m_pParent ? m_pParent->GetPosition() : VECTOR2D{0.0f, 0.0f});
    RepositionRows();
    if (m_iState != eInactive) m_iState = eIdle;
}

void GUIInventory::RecomputeRows() {
    while (m_Children.Count() > 0) m_Children.RemoveLast();
    Player* player = ThePlayer();
    if (player) {
        const Inventory& inventory = *player->GetInventory();
        for (int c = 0; c < kNumCategories; ++c) RecomputeRow(inventory, c);
    }
    RepositionRows();
}

void GUIInventory::RecomputeRow(const Inventory& inventory, int category) {
    if (!GetTemplate()) return;
    GUIInventoryRow* row = m_apRows[category];
    Add(row);
    row->SetSize({m_vSize.x, m_vSize.y * Param(Def::CellHeight, kDefault.cellHeight) * 0.01f});
    row->RecomputeCells(inventory, iaInventoryTemplate[category].n, iaInventoryTemplate[category].classes);
    if (!row->HasCells()) {
        row->SetStatus(eGUIHidden);
        m_Children.RemoveLast();
        return;
    }
    row->SetStatus(eGUIInactive);
    row->SetSelectedActive(false);
    if (category == m_iSelectedCategory) m_iSelectedRow = GetNumChildren() - 1;
}

void GUIInventory::RepositionRows() {
    const int n = GetNumChildren();
    m_iSelectedRow = std::max(0, std::min(m_iSelectedRow, n - 1));
    if (n == 0) {
        m_pSelectedRow = nullptr;
        CloseNow();
        return;
    }
    m_pSelectedRow = GetShownRow(m_iSelectedRow);
    if (!GetTemplate()) return;
    const float h = Param(Def::CellHeight, kDefault.cellHeight);
    const float gap = Param(Def::CellYSpacing, kDefault.cellYSpacing);
    const float border = Param(Def::BorderYSpacing, kDefault.borderYSpacing);
    for (int j = 0; j < n; ++j) {
        GUIInventoryRow* row = GetShownRow(j);
        row->SetAlignment(eGUIAlignFixed, eGUIAlignFixed);
        const int k = (j + n - m_iSelectedRow) % n;
        const float y = 100.0f - (h + gap) * static_cast<float>(k + 1) - border + gap;
        row->SetPositionPercentOfParent(0.0f, y);
        row->SetStatus(y > 100.0f || y < 0.0f ? eGUIHidden : eGUIInactive);
        row->SetSize({m_vSize.x, m_vSize.y * h * 0.01f});
        row->RepositionCells();
        row->SetAlpha(std::min(1.0f, (y + border + h) / 100.0f));
    }
    m_pSelectedRow->SetSelectedActive(true);
    if (m_pDescriptionBox) {
        if (auto* name = static_cast<GUIControl_Text*>(m_pDescriptionBox->GetChild(0)))
            name->SetText(m_pSelectedRow->GetSelectedName());
        if (auto* text = static_cast<GUIControl_Textbox*>(m_pDescriptionBox->GetChild(1)))
            text->SetText(m_pSelectedRow->GetSelectedDescription());
    }
}
