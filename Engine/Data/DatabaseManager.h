// DatabaseManager: the loaded databases and the data caches by data type. Only the pending count
// over all caches is here so far; the database work completes it.
#pragma once

class DataCache;

class DatabaseManager {
public:
    static constexpr int kNumDataTypes = 11;
    // Cache of each data type (group and template have none); filled as the caches come into being.
    static DataCache* m_aDataCaches[kNumDataTypes];

    unsigned int GetNumPendingDataUnits() const;
};

extern DatabaseManager dbman;
extern DatabaseManager* g_pDBManager;
