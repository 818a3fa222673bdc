// Inventory: the items the hero carries, one entry per item template with its quantity. Entries
// are kept by the template's identifier, so that a saved or carried inventory holds in another
// level; the operations take and give template indices of this level's template database.
#pragma once

#include <cstdint>

#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class DataResource;

struct ItemInfo {
    DataUnitID id = 0;
    int32_t quantity = -1;

    void Reset() {
        id = 0;
        quantity = -1;
    }
};

class Inventory {
public:
    static constexpr unsigned int kItemType = 10;
    static constexpr unsigned int kEntryBytes = 8;

    // The entry's quantity after the call; 0 when refused (a non-item, a quantity below 1).
    int Add(int templateIndex, int quantity);
    // The quantity left; 0 when the entry went; -1 when the template is not held or the quantity
    // is neither -1 (all of them) nor 1 or more.
    int Remove(int templateIndex, int quantity);
    int RemoveAllOfTemplate(int templateIndex);
    int GetIndexFromTemplate(int templateIndex) const;
    // The first position from `start` on whose template is of the definition, or -1. An entry whose
    // identifier no template of this level carries is reported and passed over.
    int GetNextOf(int start, unsigned int definition) const;
    int GetTemplateCount() const { return m_daItems.Count(); }
    int GetItemQuantity(int templateIndex) const;
    int GetItemInfo(int position, int& templateIndex, int& quantity) const;
    const ItemInfo& GetEntry(int position) const { return m_daItems[position]; }
    // A copy of the other's entries by identifier; those this level has templates for are held to
    // their maximum again, the others are kept as they are.
    void SetFrom(const Inventory& other);
    void Clear() { m_daItems.Empty(); }
    int Save(DataResource* r) const;
    // Replaces the entries with the record's; -1 when the count does not fit what the stream
    // holds, and the inventory is left empty.
    int Load(DataResource* r);

private:
    DynamicArrayND<ItemInfo, 3> m_daItems;
};
