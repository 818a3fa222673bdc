// Inventory: the player's items as {template, quantity}. Until the item work lands it only holds
// entries and finds them by class; adding and using items comes with the items.
#pragma once

#include "Shared/DataTypes.h"

class Inventory {
public:
    static constexpr int kMaxEntries = 64;

    struct Entry {
        int templateIndex;
        int quantity;
    };

    // Adds `quantity` of the template; false when the list is full.
    bool Add(int templateIndex, int quantity);
    // The position of the first entry from `start` on whose template is of the class, or -1.
    int GetNextOf(int start, unsigned int classId) const;
    int Count() const { return m_iCount; }
    const Entry& Get(int i) const { return m_aEntries[i]; }
    void Clear() { m_iCount = 0; }

private:
    Entry m_aEntries[kMaxEntries] = {};
    int m_iCount = 0;
};
