// Waveform: a sampled curve (one or more channels of samples at a fixed rate) that drives
// controller vibration, texture animation and water bumps. WaveformDataBase (g_Waveformdb) is
// its cache. This is the least form of the unit: its samples are given to it in memory, and the
// loading of its resource belongs to the sound work.
#pragma once

#include <cstdint>

#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnit.h"

enum EWaveformFormat : int {
    eWaveformInt8 = 0,
    eWaveformInt16 = 1,
    eWaveformInt32 = 2,
    eWaveformFloat = 3,
};

class Waveform : public DataUnit {
public:
    explicit Waveform(DataUnitID id);
    ~Waveform() override;

    EDataType GetType() const override { return eDataTypeWaveform; }
    unsigned int GetMemoryUsage() const override;
    // No resource format of its own yet: a unit asked for from a database cannot load.
    int Load() override { return -13; }

    // Takes a copy of `frames` frames of interleaved samples.
    void SetSamples(EWaveformFormat format, float rate, int channels, int frames, const void* samples);

    virtual float GetLengthInSeconds() const;
    virtual int GetNumChannels() const { return m_iChannels; }
    // The channel's value at time t, linearly interpolated and clamped to the first and last sample;
    // normalised scales integer samples to about -1 to 1 (float samples are returned as stored).
    virtual float GetFloatAtTime(float t, int channel, bool normalised) const;

private:
    float SampleAt(int frame, int channel, bool normalised) const;

    EWaveformFormat m_eFormat;
    float m_fRate;
    int m_iChannels;
    int m_iFrames;
    unsigned char* m_pSamples;
};

class WaveformDataBase : public DataCache {
public:
    WaveformDataBase();
    // The unit of the identifier with a reference taken (the caller releases it), or null.
    virtual Waveform* GetWaveformFromId(DataUnitID id);
};

extern WaveformDataBase g_Waveformdb;
