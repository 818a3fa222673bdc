#include "Engine/Sound/Waveform.h"

#include <cmath>
#include <cstring>

#include "Engine/Data/DataUnitFactory.h"

namespace {

DataUnitHeap<Waveform, 32>& WaveformHeap() {
    static DataUnitHeap<Waveform, 32> heap;
    return heap;
}

int SampleBytes(EWaveformFormat format) {
    switch (format) {
        case eWaveformInt8:
            return 1;
        case eWaveformInt16:
            return 2;
        default:
            return 4;
    }
}

}  // namespace

WaveformDataBase g_Waveformdb;

Waveform::Waveform(DataUnitID id)
    : DataUnit(id, true),
      m_eFormat(eWaveformFloat),
      m_fRate(1.0f),
      m_iChannels(0),
      m_iFrames(0),
      m_pSamples(nullptr) {
    if (!IsUnique()) SetPending(1);
}

Waveform::~Waveform() { delete[] m_pSamples; }

unsigned int Waveform::GetMemoryUsage() const {
    return static_cast<unsigned int>(sizeof(Waveform)) +
           static_cast<unsigned int>(m_iFrames * m_iChannels * SampleBytes(m_eFormat));
}

void Waveform::SetSamples(EWaveformFormat format, float rate, int channels, int frames, const void* samples) {
    delete[] m_pSamples;
    m_pSamples = nullptr;
    m_eFormat = format;
    m_fRate = rate > 0.0f ? rate : 1.0f;
    m_iChannels = channels > 0 ? channels : 0;
    m_iFrames = frames > 0 && m_iChannels ? frames : 0;
    size_t bytes = static_cast<size_t>(m_iFrames) * m_iChannels * SampleBytes(format);
    if (bytes == 0) return;
    m_pSamples = new unsigned char[bytes];
    std::memcpy(m_pSamples, samples, bytes);
}

float Waveform::GetLengthInSeconds() const { return static_cast<float>(m_iFrames) / m_fRate; }

float Waveform::SampleAt(int frame, int channel, bool normalised) const {
    const unsigned char* p =
        m_pSamples + (static_cast<size_t>(frame) * m_iChannels + channel) * SampleBytes(m_eFormat);
    switch (m_eFormat) {
        case eWaveformInt8: {
            int8_t v;
            std::memcpy(&v, p, 1);
            return normalised ? static_cast<float>(v) / 128.0f : static_cast<float>(v);
        }
        case eWaveformInt16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return normalised ? static_cast<float>(v) / 32768.0f : static_cast<float>(v);
        }
        case eWaveformInt32: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return normalised ? static_cast<float>(static_cast<double>(v) / 2147483648.0)
                              : static_cast<float>(v);
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

float Waveform::GetFloatAtTime(float t, int channel, bool normalised) const {
    if (!m_pSamples || channel < 0 || channel >= m_iChannels) return 0.0f;
    float position = t * m_fRate;
    if (!(position > 0.0f)) return SampleAt(0, channel, normalised);
    if (position >= static_cast<float>(m_iFrames - 1)) return SampleAt(m_iFrames - 1, channel, normalised);
    int i = static_cast<int>(position);
    float frac = position - static_cast<float>(i);
    float a = SampleAt(i, channel, normalised);
    float b = SampleAt(i + 1, channel, normalised);
    return a + (b - a) * frac;
}

WaveformDataBase::WaveformDataBase() : DataCache(0, eDataTypeWaveform) {
    RegisterDataUnitClass(eDataTypeWaveform, MakeDataUnitClass<Waveform, 32, &WaveformHeap>());
}

Waveform* WaveformDataBase::GetWaveformFromId(DataUnitID id) {
    DataUnitRetrievalInfo info{id, eDataTypeWaveform, 1, 0};
    return static_cast<Waveform*>(GetByID(info));
}
