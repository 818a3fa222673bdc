#include "Engine/Data/WaveformDataBase.h"

#include "Engine/Data/DataUnitFactory.h"

DataUnitHeap<Waveform, kWaveformsPerChunk>& g_WaveformHeap() {
    static DataUnitHeap<Waveform, kWaveformsPerChunk> heap;
    return heap;
}

detail::WaveformPoolToucher::WaveformPoolToucher() { g_WaveformHeap(); }

WaveformDataBase g_Waveformdb(WaveformDataBase::kDefaultMemoryLimit);
WaveformDataBase* g_pWaveformdb = &g_Waveformdb;

WaveformDataBase::WaveformDataBase(unsigned int limit) : DataCache(limit, eDataTypeWaveform) {
    RegisterDataUnitClass(eDataTypeWaveform,
                          MakeDataUnitClass<Waveform, kWaveformsPerChunk, &g_WaveformHeap>());
}

WaveformDataBase::~WaveformDataBase() { FlushAll(true, 0); }

DataUnit* WaveformDataBase::CreateDataUnit(DataUnitID id) { return Create_DataUnit(eDataTypeWaveform, id); }

Waveform* WaveformDataBase::GetWaveformFromId(DataUnitID id) {
    DataUnitRetrievalInfo info{id, eDataTypeWaveform, 1, 0};
    return static_cast<Waveform*>(GetByID(info));
}
