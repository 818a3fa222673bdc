#include "Game/Player/GUIInventory.h"

#include <cstdio>
#include <cstring>

#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/DrawFont.h"
#include "Game/Player/Player.h"

namespace {

using Def = GUIInventoryDef;

constexpr unsigned int kEventPause = 4;
constexpr unsigned int kEventUnpause = 5;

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

// The item's name as the string database has it; empty until it is loaded.
void ItemName(int templateIndex, char* out, unsigned short size) {
    out[0] = 0;
    ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    if (!row) return;
    const int id = row->GetParams().Int(ItemDef::Name, 0);
    if (id != 0 && id != -1 && g_Stringdb.GetStringFromId(static_cast<DataUnitID>(id), out, true, size) == 1)
        return;
    out[0] = 0;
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
    m_iSelectedRow = 0;
    SetStatus(eGUIHidden);
}

GUIInventory::~GUIInventory() {
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
}

int GUIInventory::Activate() {
    if (m_iState != eInactive) return m_iState;
    g_GameEvents.QueueEvent(kEventPause, nullptr, 0, 0);
    SetAlignment(eGUIAlignFixed, eGUIAlignFixed);
    SetStatus(eGUIFocused);
    m_iPendingCommand = eIdle;
    m_iState = eEnter;
    m_bStartState = true;
    return 1;
}

void GUIInventory::Deactivate() {
    if (m_iState == eInactive) return;
    CloseNow();
}

void GUIInventory::CloseNow() {
    m_iPendingCommand = m_iState = eInactive;
    SetStatus(eGUIHidden);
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
}

int GUIInventory::GetSelectedItem() const {
    if (m_iSelectedRow < 0 || m_iSelectedRow >= m_iNumRows) return -1;
    const Row& row = m_aRows[m_iSelectedRow];
    return row.numCells > 0 ? row.cells[row.selectedCell] : -1;
}

int GUIInventory::GetSelectedCategoryIndex() const {
    if (m_iSelectedRow < 0 || m_iSelectedRow >= m_iNumRows) return 0;
    return m_aRows[m_iSelectedRow].category;
}

bool GUIInventory::Tapped(int command) const {
    return g_pDeviceManager && g_pDeviceManager->GetTapCount(&m_InputUser, command, true) != 0;
}

// A held stick starts a move only while the screen is idle; a tap is kept for when it is.
bool GUIInventory::StickPast(int command) const {
    const float threshold = m_iState == eIdle ? 0.5f : 1.1f;
    return g_pDeviceManager &&
           g_pDeviceManager->GetAnalogInput(&m_InputUser, command, eCaptureNewest) > threshold;
}

int GUIInventory::Update() {
    if (m_iState == eInactive) return 0;
    UpdateCurrentState();
    if (m_iState == eInactive) return 0;
    ReadInput();
    if (m_iState == eIdle) {
        m_iState = m_iPendingCommand;
        m_bStartState = m_iPendingCommand != eIdle;
        m_iPendingCommand = eIdle;
        if (m_bStartState) UpdateCurrentState();
    }
    if (Player* player = ThePlayer()) player->ShowMeters();
    return 0;
}

void GUIInventory::UpdateCurrentState() {
    const bool start = m_bStartState;
    m_bStartState = false;
    switch (m_iState) {
        case eEnter:
            if (start) StartEnter();
            break;
        case eExit:
            if (start) StartExit();
            break;
        case eEquip:
            if (start) {
                SayState("Start Equip\n");
                UpdateEquip();
            }
            break;
        case eRotateUp:
        case eRotateDown:
        case eRotateLeft:
        case eRotateRight:
            if (start) Rotate(static_cast<EInventoryState>(m_iState));
            break;
        default:
            break;
    }
}

void GUIInventory::ReadInput() {
    if (!g_pDeviceManager) return;
    if (m_iPendingCommand == eExit ||
        !g_pDeviceManager->GetDigitalInput(&m_InputUser, kCmdInventory, eCaptureNewest)) {
        m_iPendingCommand = eExit;
        return;
    }
    const bool useAndExit = Tapped(kCmdUseAndExit);
    const bool drop = Tapped(kCmdDrop);
    if (m_iPendingCommand == eEquip || Tapped(kCmdUse) || useAndExit || drop) {
        if (m_iPendingCommand != eEquip) {
            m_bExitAfterEquip = useAndExit;
            m_bDropSelected = drop && !useAndExit;
        }
        m_iPendingCommand = eEquip;
        return;
    }
    if (StickPast(kCmdRotateDownStick) || Tapped(kCmdRotateDownTap))
        m_iPendingCommand = eRotateDown;
    else if (StickPast(kCmdRotateUpStick) || Tapped(kCmdRotateUpTap))
        m_iPendingCommand = eRotateUp;
    else if (StickPast(kCmdRotateRightStick) || Tapped(kCmdRotateRightTap))
        m_iPendingCommand = eRotateRight;
    else if (StickPast(kCmdRotateLeftStick) || Tapped(kCmdRotateLeftTap))
        m_iPendingCommand = eRotateLeft;
}

void GUIInventory::StartEnter() {
    SayState("Start Enter\n");
    RecomputeRows();
    if (m_iNumRows == 0) {
        CloseNow();
        return;
    }
    if (ObjectTemplate* row = GetTemplate()) {
        const int sound = row->GetParams().Int(Def::EnterSound, 0);
        if (sound != 0 && sound != -1 && g_pSounddb)
            g_pSounddb->Play(static_cast<DataUnitID>(sound), g_ObjectManager.GetCameraObject(), 0, 0.0f);
    }
    StartIdle();
}

void GUIInventory::StartExit() {
    SayState("Start Exit\n");
    Player* player = ThePlayer();
    const int item = GetSelectedItem();
    if (player && item != -1 && ClassOfTemplate(item) == SpellDef::kClassId) player->UseItem(item);
    if (ObjectTemplate* row = GetTemplate()) {
        const int sound = row->GetParams().Int(Def::ExitSound, 0);
        if (sound != 0 && sound != -1 && g_pSounddb)
            g_pSounddb->Play(static_cast<DataUnitID>(sound), g_ObjectManager.GetCameraObject(), 0, 0.0f);
    }
    CloseNow();
}

void GUIInventory::UpdateEquip() {
    Player* player = ThePlayer();
    const bool drop = m_bDropSelected;
    m_bDropSelected = false;
    if (player && (drop ? player->DropItem(GetSelectedItem()) : player->UseItem(GetSelectedItem()))) {
        m_iSelectedCategory = GetSelectedCategoryIndex();
        RecomputeRows();
    }
    if (m_bExitAfterEquip) m_iPendingCommand = eExit;
    m_bExitAfterEquip = false;
    if (m_iState != eInactive) StartIdle();
}

void GUIInventory::StartIdle() {
    if (m_iNumRows == 0) {
        CloseNow();
        return;
    }
    if (m_iSelectedRow >= m_iNumRows) m_iSelectedRow = m_iNumRows - 1;
    if (m_iSelectedRow < 0) m_iSelectedRow = 0;
    m_iState = eIdle;
}

// Down takes the next row, drawn just above the chosen one, up the one before, wrapping; right
// and left move along the row.
void GUIInventory::Rotate(EInventoryState direction) {
    static constexpr const char* kNames[4] = {"Start Rotate Up\n", "Start Rotate Down\n",
                                              "Start Rotate Right\n", "Start Rotate Left\n"};
    SayState(kNames[direction]);
    bool moved = false;
    if (direction == eRotateUp || direction == eRotateDown) {
        if (m_iNumRows >= 2) {
            m_iSelectedRow = direction == eRotateUp ? (m_iSelectedRow == 0 ? m_iNumRows : m_iSelectedRow) - 1
                                                    : (m_iSelectedRow + 1) % m_iNumRows;
            m_iSelectedCategory = GetSelectedCategoryIndex();
            moved = true;
        }
    } else if (m_iSelectedRow < m_iNumRows) {
        Row& row = m_aRows[m_iSelectedRow];
        if (row.numCells >= 2) {
            // Turning the row right brings the item left of the chosen one into its place.
            row.selectedCell = direction == eRotateRight
                                   ? (row.selectedCell + row.numCells - 1) % row.numCells
                                   : (row.selectedCell + 1) % row.numCells;
            moved = true;
        }
    }
    if (moved)
        if (ObjectTemplate* t = GetTemplate()) {
            const int sound = t->GetParams().Int(Def::ChangeSelectionSound, 0);
            if (sound != 0 && sound != -1 && g_pSounddb)
                g_pSounddb->Play(static_cast<DataUnitID>(sound), g_ObjectManager.GetCameraObject(), 0, 0.0f);
        }
    StartIdle();
}

void GUIInventory::RecomputeRows() {
    // The item selected in each category stays selected while it is still carried.
    int kept[kNumCategories];
    for (int c = 0; c < kNumCategories; ++c) kept[c] = -1;
    for (int r = 0; r < m_iNumRows; ++r)
        if (m_aRows[r].numCells > 0) kept[m_aRows[r].category] = m_aRows[r].cells[m_aRows[r].selectedCell];
    m_iNumRows = 0;
    Player* player = ThePlayer();
    if (!player) return;
    for (int c = 0; c < kNumCategories; ++c) {
        RecomputeRow(*player->GetInventory(), c);
        if (m_iNumRows > 0 && m_aRows[m_iNumRows - 1].category == c) {
            Row& row = m_aRows[m_iNumRows - 1];
            for (int k = 0; k < row.numCells; ++k)
                if (row.cells[k] == kept[c]) row.selectedCell = k;
        }
    }
}

void GUIInventory::RecomputeRow(const Inventory& inventory, int category) {
    Row& row = m_aRows[m_iNumRows];
    row.category = category;
    row.numCells = 0;
    row.selectedCell = 0;
    const Category& classes = iaInventoryTemplate[category];
    for (int k = 0; k < classes.n; ++k)
        for (int at = inventory.GetNextOf(0, classes.classes[k]); at != -1 && row.numCells < kMaxCells;
             at = inventory.GetNextOf(at + 1, classes.classes[k])) {
            int tmpl = -1, quantity = 0;
            inventory.GetItemInfo(at, tmpl, quantity);
            row.cells[row.numCells++] = tmpl;
        }
    if (row.numCells == 0) return;
    if (category == m_iSelectedCategory) m_iSelectedRow = m_iNumRows;
    ++m_iNumRows;
}

// Each row a line at the bottom right, the selected row lowest and the rows above it fading; the
// selected item of the selected row in brackets.
bool GUIInventory::DrawBeforeChildren() {
    if (m_iState == eInactive || m_iNumRows == 0) return true;
    Player* player = ThePlayer();
    const Inventory* inventory = player ? player->GetInventory() : nullptr;
    const DrawFont::EFonts font = DrawFont::SmallerFont;
    const int lineHeight = DrawFont::GetFontHeight(font) + 4;
    const float right = DisplayWidth() * 0.95f;
    float y = DisplayHeight() * 0.95f - static_cast<float>(lineHeight);
    for (int k = 0; k < m_iNumRows; ++k, y -= static_cast<float>(lineHeight)) {
        const Row& row = m_aRows[(m_iSelectedRow - k + m_iNumRows) % m_iNumRows];
        char line[256] = {};
        size_t used = 0;
        for (int c = 0; c < row.numCells && used + 1 < sizeof line; ++c) {
            char name[64];
            ItemName(row.cells[c], name, sizeof name);
            const int count = inventory ? inventory->GetItemQuantity(row.cells[c]) : 0;
            char cell[96];
            const bool selected = k == 0 && c == row.selectedCell;
            if (count > 1)
                std::snprintf(cell, sizeof cell, selected ? "[%s %d]" : "%s %d", name, count);
            else
                std::snprintf(cell, sizeof cell, selected ? "[%s]" : "%s", name);
            const int n = std::snprintf(line + used, sizeof line - used, "%s%s", c ? "  " : "", cell);
            if (n < 0) break;
            used += static_cast<size_t>(n);
        }
        line[sizeof line - 1] = 0;
        const int width = DrawFont::GetFontWidth(line, font, 0, 0, nullptr);
        const int alpha = k == 0 ? 255 : (k == 1 ? 200 : 150);
        PackedColor white;
        white.Set(255, 255, k == 0 ? 255u : 200u, 255);
        const PackedColor colour = ColorWithAlpha(white, alpha);
        const PackedColor colours[4] = {colour, colour, colour, colour};
        DrawFont::DrawText(static_cast<int>(right) - width, static_cast<int>(y), line, 0, font, colours,
                           nullptr, false);
    }
    return true;
}
