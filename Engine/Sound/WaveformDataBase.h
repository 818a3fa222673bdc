// WaveformDataBase: the cache of waveforms, handing them out by identifier.
#pragma once

#include "Engine/Data/DataCache.h"
#include "Engine/Sound/Waveform.h"

namespace detail {
// Builds the waveform record pool before the cache, so that the pool outlives it.
struct WaveformPoolToucher {
    WaveformPoolToucher();
};
}  // namespace detail

class WaveformDataBase : private detail::WaveformPoolToucher, public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 262144;

    explicit WaveformDataBase(unsigned int limit);
    ~WaveformDataBase() override;

    // Referenced, its load started when it was not in the cache; the caller releases it.
    virtual Waveform* GetWaveformFromId(DataUnitID id);
    static DataUnit* CreateDataUnit(DataUnitID id);
};

extern WaveformDataBase g_Waveformdb;
extern WaveformDataBase* g_pWaveformdb;
