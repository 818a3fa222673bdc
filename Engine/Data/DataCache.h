// DataCache: the per-type cache of data units. Only what the game state's load watchdog needs so
// far: the number of units still pending and the listing of them; the data-cache work builds the
// cache itself on this class.
#pragma once

class DataCache {
public:
    DataCache() = default;
    virtual ~DataCache() = default;
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;

    virtual void DebugDumpPending() const;
    unsigned int NumPending() const { return m_uiNumPending; }

protected:
    unsigned int m_uiNumPending = 0;
};
