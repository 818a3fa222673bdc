// StringDataBase: the cache of string units; texts are asked for by identifier.
#pragma once

#include "Engine/Data/DataCache.h"
#include "Engine/Data/StringDataUnit.h"

class StringDataBase : public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 20480;

    explicit StringDataBase(unsigned int limit);
    ~StringDataBase() override;

    // Truth value: false while the unit is still loading (asynchronous look-ups ask again later).
    virtual bool GetStringSize(DataUnitID id, unsigned short& size, bool async);
    virtual bool GetStringFromId(DataUnitID id, char* buffer, bool async, unsigned short bufferSize);

    int GetMemoryUsage() const { return DataCache::GetMemoryUsage(); }
};

extern StringDataBase g_Stringdb;
extern StringDataBase* g_pStringdb;
