#include "Engine/Data/Waveform.h"

#include <cstring>
#include <limits>

#include "Engine/Data/RsrcLoader.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

namespace {

constexpr float kNormalise8 = 0.007874016f;
constexpr float kNormalise16 = 3.051851e-5f;
constexpr float kNormalise32 = 4.656613e-10f;

int32_t CutToWidth(int32_t v, eWaveformFormat format) {
    if (format == eWaveformS8) return static_cast<int8_t>(v);
    if (format == eWaveformS16) return static_cast<int16_t>(v);
    return v;
}

}  // namespace

int GetBytesPerSample(eWaveformFormat format) {
    switch (format) {
        case eWaveformS8:
            return 1;
        case eWaveformS16:
            return 2;
        case eWaveformS32:
        case eWaveformFloat:
            return 4;
        default:
            return -1;
    }
}

Waveform::Waveform(DataUnitID id)
    : DataUnit(id, true),
      m_pData(nullptr),
      m_iNumChannels(0),
      m_iSamplesPerSec(0),
      m_eFormat(eWaveformS8),
      m_dwDataSize(0),
      m_fLength(0.0f),
      m_iNumSamples(0) {
    if (!IsUnique()) SetPending(1);
}

Waveform::~Waveform() {
    if (m_pData) {
        ThreadSafeFree(m_pData->m_pData);
        ThreadSafeFree(m_pData);
        m_pData = nullptr;
    }
}

unsigned int Waveform::GetMemoryUsage() const {
    return sizeof(Waveform) + (m_pData ? static_cast<unsigned int>(m_pData->m_iCapacity) : 0u);
}

int Waveform::Load() {
    RsrcRequest request;
    request.m_dwResourceType = kResourceType;
    request.SetPriority(RsrcRequest::kUnitPriority);
    request.m_pHandler = static_cast<RsrcHandler>(&Waveform::Load_Waveform);
    return prsrcloader ? prsrcloader->LoadResources(this, &request, 1) : -13;
}

bool Waveform::Accepts(int channels, eWaveformFormat format, unsigned int size) const {
    const int bytes = ::GetBytesPerSample(format);
    if (channels <= 0 || bytes < 0) return false;
    // At least one whole sample of every channel.
    return size / static_cast<unsigned int>(channels) / static_cast<unsigned int>(bytes) >= 1;
}

void Waveform::StoreData(const void* data, unsigned int size) {
    if (!m_pData) {
        m_pData = static_cast<SampleData*>(ThreadSafeMalloc(sizeof(SampleData)));
        m_pData->m_pData = nullptr;
    }
    ThreadSafeFree(m_pData->m_pData);
    m_pData->m_pData = static_cast<uint8_t*>(ThreadSafeMalloc(size));
    m_pData->m_iCapacity = static_cast<int32_t>(size);
    m_pData->m_iSize = static_cast<int32_t>(size);
    if (data) std::memcpy(m_pData->m_pData, data, size);
}

bool Waveform::Load_Waveform(DataResource& r) {
    if (!r.IsValid()) {
        Invalidate();
        return false;
    }
    int channels = 0, rate = 0, format = 0;
    unsigned int size = 0;
    int e = ReadUnitHeader(r);
    if (e == 0) e = r.Read(&channels);
    if (e == 0) e = r.Read(&rate);
    if (e == 0) e = r.Read(&format);
    if (e == 0) e = r.Read(&size);
    // A cut-short header, a size beyond the resource, or a shape no reader can use is refused
    // before anything is allocated.
    if (e != 0 || size > r.BytesRemaining() ||
        !Accepts(channels, static_cast<eWaveformFormat>(format), size)) {
        Invalidate();
        return false;
    }
    m_iNumChannels = channels;
    m_iSamplesPerSec = rate;
    m_eFormat = static_cast<eWaveformFormat>(format);
    m_dwDataSize = size;
    StoreData(nullptr, size);
    unsigned int got = size;
    if (r.ReadData(m_pData->m_pData, &got) != 0 || got != size) {
        Invalidate();
        return false;
    }
    SetNumSamples();
    SetLengthInSeconds();
    ResourceLoadCompleted();
    FlushDataCache();
    return true;
}

bool Waveform::SetSamples(int channels, int samplesPerSec, eWaveformFormat format, const void* data,
                          unsigned int size) {
    if (!Accepts(channels, format, size)) return false;
    m_iNumChannels = channels;
    m_iSamplesPerSec = samplesPerSec;
    m_eFormat = format;
    m_dwDataSize = size;
    StoreData(data, size);
    SetNumSamples();
    SetLengthInSeconds();
    return true;
}

void Waveform::SetNumSamples() {
    const int bytes = GetBytesPerSample();
    m_iNumSamples = (m_iNumChannels > 0 && bytes > 0)
                        ? static_cast<int32_t>(m_dwDataSize / static_cast<unsigned int>(m_iNumChannels) /
                                               static_cast<unsigned int>(bytes))
                        : 0;
}

void Waveform::SetLengthInSeconds() {
    const int bytes = GetBytesPerSample();
    if (m_iNumChannels <= 0 || bytes <= 0) {
        m_fLength = 0.0f;
        return;
    }
    m_fLength = static_cast<float>(m_dwDataSize / static_cast<unsigned int>(m_iNumChannels) /
                                   static_cast<unsigned int>(bytes)) /
                static_cast<float>(m_iSamplesPerSec);
}

int32_t Waveform::ElementInt(int element) const {
    const uint8_t* p = m_pData->m_pData;
    switch (m_eFormat) {
        case eWaveformS8:
            return static_cast<int8_t>(p[element]);
        case eWaveformS16:
            return static_cast<int16_t>(static_cast<uint16_t>(p[2 * element] | (p[2 * element + 1] << 8)));
        default: {
            const uint8_t* q = p + 4 * element;
            return static_cast<int32_t>(static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                                        (static_cast<uint32_t>(q[2]) << 16) |
                                        (static_cast<uint32_t>(q[3]) << 24));
        }
    }
}

float Waveform::ElementFloat(int element) const {
    int32_t bits = ElementInt(element);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

int Waveform::GetIntAtIndex(int index, int channel) const {
    if (!m_pData || index < 0 || index >= m_iNumSamples || channel < 0 || channel >= m_iNumChannels) return 0;
    const int e = index * m_iNumChannels + channel;
    switch (m_eFormat) {
        case eWaveformS8:
        case eWaveformS16:
        case eWaveformS32:
            return ElementInt(e);
        case eWaveformFloat: {
            // Truncated toward zero; beyond the int range a sample is held at its end, and NaN is 0.
            const float v = ElementFloat(e);
            if (v != v) return 0;
            if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
            if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
            return static_cast<int>(v);
        }
        default:
            return 0;
    }
}

float Waveform::GetFloatAtIndex(int index, int channel, bool normalise) const {
    if (!m_pData || index < 0 || index >= m_iNumSamples || channel < 0 || channel >= m_iNumChannels)
        return 0.0f;
    const int e = index * m_iNumChannels + channel;
    if (m_eFormat == eWaveformFloat) return ElementFloat(e);
    if (GetBytesPerSample() < 0) return 0.0f;
    const int v = ElementInt(e);
    return normalise ? Normalize(v) : static_cast<float>(v);
}

float Waveform::Normalize(int value) const {
    switch (m_eFormat) {
        case eWaveformS8:
            return static_cast<float>(value) * kNormalise8;
        case eWaveformS16:
            return static_cast<float>(value) * kNormalise16;
        case eWaveformS32:
            return static_cast<float>(value) * kNormalise32;
        default:
            return static_cast<float>(value);
    }
}

int Waveform::GetSampleIndex8bit(int k, float f) const {
    if (f <= 0.0f) return ElementInt(k);
    return CutToWidth(static_cast<int32_t>(static_cast<float>(ElementInt(k)) * (1.0f - f) +
                                           static_cast<float>(ElementInt(k + m_iNumChannels)) * f),
                      eWaveformS8);
}

int Waveform::GetSampleIndex16bit(int k, float f) const {
    if (f <= 0.0f) return ElementInt(k);
    return CutToWidth(static_cast<int32_t>(static_cast<float>(ElementInt(k)) * (1.0f - f) +
                                           static_cast<float>(ElementInt(k + m_iNumChannels)) * f),
                      eWaveformS16);
}

int Waveform::GetSampleIndex32bit(int k, float f) const {
    if (f <= 0.0f) return ElementInt(k);
    return static_cast<int32_t>(static_cast<float>(ElementInt(k)) * (1.0f - f) +
                                static_cast<float>(ElementInt(k + m_iNumChannels)) * f);
}

float Waveform::GetSampleIndexFloat(int k, float f) const {
    if (f <= 0.0f) return ElementFloat(k);
    return ElementFloat(k) * (1.0f - f) + ElementFloat(k + m_iNumChannels) * f;
}

float Waveform::GetFloatAtTime(float t, int channel, bool normalise) const {
    // An empty waveform (only a run-time one can be) or a channel it lacks reads as 0.
    if (!m_pData || m_iNumSamples <= 0 || channel < 0 || channel >= m_iNumChannels) return 0.0f;
    const float x = (t / GetLengthInSeconds()) * static_cast<float>(GetNumSamples());
    // Compared before truncating, so that far-off times never overflow the index.
    int i = 0;
    float f = 0.0f;
    if (!(x < static_cast<float>(m_iNumSamples - 1))) {
        i = m_iNumSamples - 1;
    } else if (x >= 1.0f) {
        i = static_cast<int>(x);
        f = x - static_cast<float>(i);
    }
    const int k = i * m_iNumChannels + channel;
    switch (m_eFormat) {
        case eWaveformS8:
            return normalise ? Normalize(GetSampleIndex8bit(k, f))
                             : static_cast<float>(GetSampleIndex8bit(k, f));
        case eWaveformS16:
            return normalise ? Normalize(GetSampleIndex16bit(k, f))
                             : static_cast<float>(GetSampleIndex16bit(k, f));
        case eWaveformS32:
            return normalise ? Normalize(GetSampleIndex32bit(k, f))
                             : static_cast<float>(GetSampleIndex32bit(k, f));
        case eWaveformFloat:
            return GetSampleIndexFloat(k, f);
        default:
            return 0.0f;
    }
}
