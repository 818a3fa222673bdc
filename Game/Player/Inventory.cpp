#include "Game/Player/Inventory.h"

#include "Engine/World/TemplateDataBase.h"

bool Inventory::Add(int templateIndex, int quantity) {
    for (int i = 0; i < m_iCount; ++i) {
        if (m_aEntries[i].templateIndex == templateIndex) {
            m_aEntries[i].quantity += quantity;
            return true;
        }
    }
    if (m_iCount == kMaxEntries) return false;
    m_aEntries[m_iCount++] = {templateIndex, quantity};
    return true;
}

int Inventory::GetNextOf(int start, unsigned int classId) const {
    for (int i = start < 0 ? 0 : start; i < m_iCount; ++i) {
        const ObjectTemplate* row = g_Templatedb(m_aEntries[i].templateIndex);
        if (row && row->GetClassId() == classId) return i;
    }
    return -1;
}
