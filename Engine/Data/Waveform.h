// Waveform: a sampled curve (data type 10) read as a value at a time, with clamping at both ends
// and linear interpolation between samples. Texture UV animation, water, vibration and lighting
// effects drive values with it.
#pragma once

#include <cstdint>

#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnit.h"
#include "Engine/Data/DataUnitFactory.h"

class DataResource;

enum eWaveformFormat : int {
    eWaveformS8 = 0,
    eWaveformS16 = 1,
    eWaveformS32 = 2,
    eWaveformFloat = 3,
};

// Bytes per sample of a format: 1, 2, 4, 4; -1 for any other value.
int GetBytesPerSample(eWaveformFormat format);

class Waveform : public DataUnit {
public:
    static constexpr unsigned int kResourceType = 0x60;

    // The sample bytes, a growable byte array record.
    struct SampleData {
        uint8_t* m_pData;
        int32_t m_iCapacity;
        int32_t m_iSize;
    };

    explicit Waveform(DataUnitID id);
    ~Waveform() override;

    EDataType GetType() const override { return eDataTypeWaveform; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;

    virtual int GetNumSamples() const { return m_iNumSamples; }
    virtual float GetLengthInSeconds() const { return m_fLength; }
    virtual int GetNumChannels() const { return m_iNumChannels; }
    virtual int GetSamplesPerSec() const { return m_iSamplesPerSec; }
    virtual eWaveformFormat GetFormat() const { return m_eFormat; }
    virtual float GetFloatAtTime(float t, int channel, bool normalise) const;
    virtual float GetFloatAtIndex(int index, int channel, bool normalise) const;
    virtual int GetIntAtIndex(int index, int channel) const;

    bool Load_Waveform(DataResource& resource);
    void SetNumSamples();
    void SetLengthInSeconds();
    int GetBytesPerSample() const { return ::GetBytesPerSample(m_eFormat); }
    int GetSampleIndex8bit(int k, float f) const;
    int GetSampleIndex16bit(int k, float f) const;
    int GetSampleIndex32bit(int k, float f) const;
    float GetSampleIndexFloat(int k, float f) const;
    float Normalize(int value) const;

    // Fills the waveform from memory (run-time curves and tests); false for a shape it refuses.
    bool SetSamples(int channels, int samplesPerSec, eWaveformFormat format, const void* data,
                    unsigned int size);

private:
    // Element e of the data in the format's width, as an integer (float formats as raw bits).
    int32_t ElementInt(int element) const;
    float ElementFloat(int element) const;
    bool Accepts(int channels, eWaveformFormat format, unsigned int size) const;
    void StoreData(const void* data, unsigned int size);

    SampleData* m_pData;
    int32_t m_iNumChannels;
    int32_t m_iSamplesPerSec;
    eWaveformFormat m_eFormat;
    uint32_t m_dwDataSize;
    float m_fLength;
    int32_t m_iNumSamples;
};

// The waveform records: chunks of 64, kept until the program ends (level clean-up leaves them).
constexpr int kWaveformsPerChunk = 64;
DataUnitHeap<Waveform, kWaveformsPerChunk>& g_WaveformHeap();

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
