#include "Engine/Data/DatabaseManager.h"

#include "Engine/Data/DataCache.h"

DataCache* DatabaseManager::m_aDataCaches[DatabaseManager::kNumDataTypes] = {};
DatabaseManager dbman;
DatabaseManager* g_pDBManager = &dbman;

unsigned int DatabaseManager::GetNumPendingDataUnits() const {
    unsigned int pending = 0;
    for (DataCache* cache : m_aDataCaches)
        if (cache) pending += cache->NumPending();
    return pending;
}
