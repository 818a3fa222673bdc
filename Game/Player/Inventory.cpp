#include "Game/Player/Inventory.h"

#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataResource.h"

namespace {

// The inventory's maximum of a template; 0 is no limit.
Output* Console() { return g_pDebug ? g_pDebug->GetOutput() : nullptr; }

int MaxCountOf(ObjectTemplate* row) { return row->GetParams().Int(ItemDef::MaxCount, 0); }

}  // namespace

int Inventory::Add(int templateIndex, int quantity) {
    ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    if (!row || row->GetObjectType() != kItemType) {
        if (Output* out = Console()) out->Error("Trying to add a non-item to the player's inventory !!!");
        return 0;
    }
    // A quantity below 1 would leave an entry of nothing, or take items away.
    if (quantity < 1) return 0;
    const int maximum = MaxCountOf(row);
    const int at = GetIndexFromTemplate(templateIndex);
    if (at == -1) {
        const int stored = maximum > 0 && quantity > maximum ? maximum : quantity;
        ItemInfo entry;
        entry.id = g_Templatedb.GetIDFromTemplate(templateIndex);
        entry.quantity = stored;
        m_daItems.Add(entry);
        return stored;
    }
    ItemInfo& entry = m_daItems[at];
    if (maximum > 0 && entry.quantity + quantity > maximum) quantity = maximum - entry.quantity;
    if (quantity > 0) entry.quantity += quantity;
    return entry.quantity;
}

int Inventory::Remove(int templateIndex, int quantity) {
    const int at = GetIndexFromTemplate(templateIndex);
    if (at == -1) return -1;
    // Only -1 (all of them) and positive quantities take anything away.
    if (quantity != -1 && quantity < 1) return -1;
    ItemInfo& entry = m_daItems[at];
    if (quantity != -1) entry.quantity -= quantity;
    if (quantity == -1 || entry.quantity < 1) {
        m_daItems.RemoveSwapLast(at);
        return 0;
    }
    return entry.quantity;
}

int Inventory::RemoveAllOfTemplate(int templateIndex) { return Remove(templateIndex, -1) == -1 ? -1 : 0; }

int Inventory::GetIndexFromTemplate(int templateIndex) const {
    const DataUnitID id = templateIndex >= 0 && templateIndex < g_Templatedb.Size()
                              ? g_Templatedb.GetIDFromTemplate(templateIndex)
                              : DataUnitID(0);
    for (int i = 0; i < m_daItems.Count(); ++i)
        if (m_daItems[i].id == id) return i;
    return -1;
}

int Inventory::GetNextOf(int start, unsigned int definition) const {
    for (int i = start < 0 ? 0 : start; i < m_daItems.Count(); ++i) {
        const int index = g_Templatedb.GetIndexFromId(m_daItems[i].id);
        const ObjectTemplate* row = index >= 0 ? g_Templatedb(index) : nullptr;
        if (!row) {
            if (Output* out = Console())
                out->Error("Invalid template ID 0x%x in inventory!\n",
                           static_cast<unsigned int>(m_daItems[i].id));
            continue;
        }
        if (row->GetClassId() == definition) return i;
    }
    return -1;
}

int Inventory::GetItemQuantity(int templateIndex) const {
    const int at = GetIndexFromTemplate(templateIndex);
    return at == -1 ? 0 : m_daItems[at].quantity;
}

int Inventory::GetItemInfo(int position, int& templateIndex, int& quantity) const {
    if (position < 0 || position >= m_daItems.Count()) {
        templateIndex = quantity = -1;
        return -1;
    }
    templateIndex = g_Templatedb.GetIndexFromId(m_daItems[position].id);
    quantity = m_daItems[position].quantity;
    return templateIndex;
}

void Inventory::SetFrom(const Inventory& other) {
    if (&other == this) return;
    m_daItems.Empty();
    for (int i = 0; i < other.m_daItems.Count(); ++i) {
        const ItemInfo& entry = other.m_daItems[i];
        const int index = g_Templatedb.GetIndexFromId(entry.id);
        const ObjectTemplate* row = index >= 0 ? g_Templatedb(index) : nullptr;
        if (row && row->GetObjectType() == kItemType) {
            Add(index, entry.quantity);
        } else if (entry.quantity > 0) {
            // Another level's item: carried on for the level that knows it.
            m_daItems.Add(entry);
        }
    }
}

int Inventory::Save(DataResource* r) const {
    r->Write(m_daItems.Count());
    for (int i = 0; i < m_daItems.Count(); ++i) {
        unsigned char block[kEntryBytes];
        const uint32_t id = m_daItems[i].id;
        const int32_t quantity = m_daItems[i].quantity;
        for (int b = 0; b < 4; ++b) {
            block[b] = static_cast<unsigned char>(id >> (8 * b));
            block[4 + b] = static_cast<unsigned char>(static_cast<uint32_t>(quantity) >> (8 * b));
        }
        r->WriteData(block, kEntryBytes);
    }
    return 0;
}

int Inventory::Load(DataResource* r) {
    m_daItems.Empty();
    int count = 0;
    r->Read(&count);
    if (count < 0 || static_cast<unsigned int>(count) > r->BytesRemaining() / kEntryBytes) return -1;
    for (int i = 0; i < count; ++i) {
        unsigned char block[kEntryBytes] = {};
        unsigned int size = kEntryBytes;
        if (r->ReadData(block, &size) != 0 || size != kEntryBytes) {
            m_daItems.Empty();
            return -1;
        }
        ItemInfo entry;
        entry.Reset();
        uint32_t id = 0, quantity = 0;
        for (int b = 0; b < 4; ++b) {
            id |= static_cast<uint32_t>(block[b]) << (8 * b);
            quantity |= static_cast<uint32_t>(block[4 + b]) << (8 * b);
        }
        entry.id = id;
        entry.quantity = static_cast<int32_t>(quantity);
        m_daItems.Add(entry);
    }
    return 0;
}
