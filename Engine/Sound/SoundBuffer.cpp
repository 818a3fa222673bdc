#include "Engine/Sound/SoundBuffer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "Engine/Data/InflateStream.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

SubtitleHeap g_SubtitleHeap;

char* SubtitleHeap::Allocate() {
    m_Lock.Enter();
    if (m_Free.Count() == 0) {
        auto* chunk = static_cast<char*>(ThreadSafeMalloc(kChunkSize));
        m_Chunks.Add(chunk);
        for (unsigned int i = 0; i < kChunkSize / kBlockSize; ++i) m_Free.Add(chunk + i * kBlockSize);
    }
    char* block = m_Free.Last();
    m_Free.RemoveLast();
    m_Lock.Leave();
    return block;
}

void SubtitleHeap::Free(char* block) {
    if (!block) return;
    m_Lock.Enter();
    m_Free.Add(block);
    m_Lock.Leave();
}

bool SubtitleHeap::FreeIfUnused() {
    m_Lock.Enter();
    const bool unused = m_Free.Count() == 4 * m_Chunks.Count();
    m_Lock.Leave();
    if (unused) FreeAll();
    return unused;
}

void SubtitleHeap::FreeAll() {
    m_Lock.Enter();
    for (char* chunk : m_Chunks) ThreadSafeFree(chunk);
    m_Chunks.Clear();
    m_Free.Clear();
    m_Lock.Leave();
}

SoundBuffer::SoundBuffer(DataUnitID id) : DataUnit(id, true) {
    std::memset(m_szName, 0, sizeof m_szName);
    if (static_cast<uint32_t>(id) <= 0xFFFFu) std::strcpy(m_szName, "[unique]");
}

SoundBuffer::~SoundBuffer() {
    for (int n = m_iWaveRequestsOwed.exchange(0); n > 0; --n) SoundDataBase::StreamArrived();
    g_SubtitleHeap.Free(m_pszSubtitle);
    m_pszSubtitle = nullptr;
    m_Amplitude.Clear();
}

unsigned int SoundBuffer::GetMemoryUsage() const {
    return static_cast<unsigned int>(sizeof(SoundBuffer)) + m_dwSubtitleLength +
           2u * static_cast<unsigned int>(m_Amplitude.Capacity());
}

int SoundBuffer::Load() {
    RsrcRequest requests[2];
    requests[0].m_dwResourceType = kResHeader;
    requests[0].m_pHandler = static_cast<RsrcHandler>(&SoundBuffer::Load_Header);
    requests[1].m_dwResourceType = kResAmplitude;
    requests[1].m_pHandler = static_cast<RsrcHandler>(&SoundBuffer::Load_AmplitudeData);
    // The header, the amplitude data and the first wave data.
    SetPending(3);
    return prsrcloader ? prsrcloader->LoadResources(this, requests, 2) : -13;
}

void SoundBuffer::Invalidate() {
    for (int n = m_iWaveRequestsOwed.exchange(0); n > 0; --n) SoundDataBase::StreamArrived();
    DataUnit::Invalidate();
}

void SoundBuffer::WaveDataArrived() {
    int n = m_iWaveRequestsOwed.load();
    while (n > 0 && !m_iWaveRequestsOwed.compare_exchange_weak(n, n - 1)) {
    }
    if (n > 0) SoundDataBase::StreamArrived();
}

bool SoundBuffer::Refuse(const char* what) {
    g_Debug.GetOutput()->Error("Sound 0x%08x (%s): %s", static_cast<unsigned int>(GetID()), m_szName, what);
    Invalidate();
    return false;
}

bool SoundBuffer::Load_Header(DataResource& r) {
    if (!r.IsValid()) {
        Invalidate();
        return false;
    }
    char name[32];
    unsigned int fileFlags = 0, rate = 0, loadSize = 0;
    unsigned short channels = 0, bits = 0;
    int volume = 0, category = 0, vibration = 0, priorities = 0, word = 0;
    float dropMin = 0.0f, dropMax = 0.0f, pitch = 0.0f;
    char subtitle[SubtitleHeap::kBlockSize];
    bool ok = ReadUnitHeader(r, name, sizeof name) == 0 && r.Read(&fileFlags) == 0 &&
              r.Read(&channels) == 0 && r.Read(&bits) == 0 && r.Read(&rate) == 0 && r.Read(&volume) == 0 &&
              r.Read(&category) == 0 && r.Read(&dropMin) == 0 && r.Read(&dropMax) == 0 &&
              r.Read(&pitch) == 0 && r.Read(&vibration) == 0 && r.Read(&priorities) == 0 &&
              r.Read(subtitle, sizeof subtitle) == 0 && r.SkipData(4) == 0 && r.Read(&loadSize) == 0 &&
              r.Read(&word) == 0;
    if (!ok) return Refuse("the header is short");
    std::memcpy(m_szName, name, sizeof m_szName);
    m_szName[31] = 0;
    // Counts and sizes decide allocations and divisions below: refuse what no tool writes.
    if (channels != 1 && channels != 2) return Refuse("the channel count is not 1 or 2");
    if (bits < 8 || bits > 32) return Refuse("the sample width is not 8 to 32 bits");
    if (rate == 0 || rate > 192000) return Refuse("the sample rate is not 1 to 192000");
    if (loadSize == 0 || loadSize % channels != 0 || loadSize > 0x7FFFFFF0u)
        return Refuse("the wave data size is not the same for every channel");

    m_dwFlags = 0;
    if (fileFlags & kFileLooping) m_dwFlags |= kLooping;
    if (fileFlags & kFileKillIfLate) m_dwFlags |= kKillIfLate;
    if (fileFlags & kFileLeftOnly)
        m_dwFlags |= kLeftOnly;
    else if (fileFlags & kFileRightOnly)
        m_dwFlags |= kRightOnly;
    if (fileFlags & kFileVibrationVolume) m_dwFlags |= kVibrationTrackVol;
    if (fileFlags & kFileVibrationStereo) m_dwFlags |= kVibrationTrackStereo;
    m_iChannels = channels;
    m_iBitsPerSample = bits;
    m_iSamplesPerSecond = static_cast<int>(rate);
    m_fDefaultVolume = static_cast<float>(volume) * 0.0001f;
    if (m_fDefaultVolume < 1e-5f) m_fDefaultVolume = 0.0f;
    m_eCategory = static_cast<SOUNDCAT>(category);
    m_fDropOffMin = dropMin * 2048.0f;
    m_fDropOffMax = dropMax * 2048.0f;
    m_fPitchVariation = pitch;
    m_iVibrationID = vibration;
    m_dwPriorities = static_cast<uint32_t>(priorities);
    m_iHeaderWord = word;
    if (subtitle[0] != 0) {
        m_dwSubtitleLength = static_cast<uint32_t>(std::strlen(subtitle));
        m_pszSubtitle = g_SubtitleHeap.Allocate();
        std::memcpy(m_pszSubtitle, subtitle, m_dwSubtitleLength + 1);
    }

    const unsigned int bytesPerSample = static_cast<unsigned int>(m_iBitsPerSample) / 8u;
    const double decoded = static_cast<double>(loadSize / 16u) * 28.0 * bytesPerSample;
    m_dwTotalSize = LoadSizeToDataSize(loadSize) / static_cast<unsigned int>(m_iChannels);
    m_fLength = static_cast<float>(decoded /
                                   (static_cast<double>(m_iSamplesPerSecond) * m_iChannels * bytesPerSample));

    unsigned int size = m_dwTotalSize;
    const unsigned int stream = GetStreamSize();
    if (stream != 0 && 2u * stream < m_dwTotalSize) {
        m_dwFlags |= kStreaming;
        size = 2u * stream;
    }
    if (Create(size, 0, 0, 2, eSoundCatNone) != 0) {
        Invalidate();
        return false;
    }
    ResourceLoadCompleted();
    if (RequestWaveData(true) != 0) {
        Invalidate();
        return false;
    }
    return true;
}

namespace {

// The bytes `packed` inflates to through the shared stream, counted in a scratch block and never
// beyond `limit` + 1; the stream is reset afterwards.
unsigned int InflatedSize(unsigned char* packed, unsigned int size, unsigned int limit) {
    unsigned char scratch[1024];
    zstrmInflate.next_in = packed;
    zstrmInflate.avail_in = size;
    unsigned int total = 0;
    int result = Z_OK;
    while (result == Z_OK && total <= limit) {
        zstrmInflate.next_out = scratch;
        zstrmInflate.avail_out = sizeof scratch;
        result = inflate(&zstrmInflate, Z_NO_FLUSH);
        total += static_cast<unsigned int>(sizeof scratch - zstrmInflate.avail_out);
        if (result == Z_BUF_ERROR && zstrmInflate.avail_in == 0) break;  // cut short
    }
    inflateReset(&zstrmInflate);
    return result == Z_STREAM_END ? total : limit + 1;
}

}  // namespace

unsigned int SoundBuffer::AmplitudeValuesNeeded(int blockLength) const {
    if (blockLength <= 0) return 0;
    const uint64_t samples = uint64_t{m_dwTotalSize / 16u} * 28u;
    return static_cast<unsigned int>((samples + static_cast<uint64_t>(blockLength) - 1) /
                                     static_cast<uint64_t>(blockLength));
}

bool SoundBuffer::Load_AmplitudeData(DataResource& r) {
    if (r.IsValid()) {
        // The count is bounded by the header's length, so the header must come first. It does
        // unless its delivery failed its check and was sent again: then this resource is asked
        // for once more, and comes after it.
        if (m_dwTotalSize == 0) {
            RsrcRequest again;
            again.m_dwResourceType = kResAmplitude;
            again.m_pHandler = static_cast<RsrcHandler>(&SoundBuffer::Load_AmplitudeData);
            if (prsrcloader && prsrcloader->LoadResources(this, &again, 1) == 0) return true;
            ResourceLoadCompleted();  // no lip-sync data, as for a resource that did not come
            return true;
        }
        int compressed = 0, blockLength = 0, packedSize = 0;
        unsigned int rate = 0, count = 0;
        bool ok = r.Read(&compressed) == 0 && r.Read(&rate) == 0 && r.Read(&blockLength) == 0 &&
                  r.SkipData(4) == 0 && r.Read(&count) == 0 && (!compressed || r.Read(&packedSize) == 0);
        // The count sizes the array: it must fit what the resource holds (or inflates to), and
        // no sound needs more values than it has blocks of samples.
        if (!ok) return Refuse("the amplitude data is short");
        if (compressed ? (packedSize < 0 || static_cast<unsigned int>(packedSize) > r.BytesRemaining() ||
                          count > 0x1000000u)
                       : count > r.BytesRemaining() / 2u)
            return Refuse("the amplitude count does not fit the amplitude data");
        if (count > AmplitudeValuesNeeded(blockLength)) {
            char what[160];
            std::snprintf(what, sizeof what,
                          "%u amplitude values of %d samples each, more than the sound's %u samples need",
                          count, blockLength, (m_dwTotalSize / 16u) * 28u);
            return Refuse(what);
        }
        m_dwAmplitudeRate = rate;
        m_iAmplitudeBlockLength = blockLength;
        m_Amplitude.Clear();
        if (count != 0 && !compressed) {
            m_Amplitude.Grow(static_cast<int>(count));
            unsigned int n = count * 2u;
            r.ReadData(m_Amplitude.Data(), &n);
            for (unsigned int i = 0; i < count; ++i) {
                const auto* b = reinterpret_cast<const uint8_t*>(&m_Amplitude[static_cast<int>(i)]);
                m_Amplitude[static_cast<int>(i)] = static_cast<uint16_t>(b[0] | (b[1] << 8));
            }
        } else if (count != 0) {
            auto* packed = static_cast<unsigned char*>(ThreadSafeMalloc(static_cast<size_t>(packedSize) + 1));
            unsigned int n = static_cast<unsigned int>(packedSize);
            r.ReadData(packed, &n);
            if (!zstrmInflate.state) InitializeInflateStream();
            // The count is only a claim: the packed bytes are inflated once into a scratch block
            // to learn what they really hold, and the array is sized from that (a damaged unit
            // claiming millions of values from a few bytes must not empty the heap).
            if (InflatedSize(packed, n, count * 2u) != count * 2u) {
                ThreadSafeFree(packed);
                return Refuse("the amplitude data does not inflate to its count");
            }
            m_Amplitude.Grow(static_cast<int>(count));
            zstrmInflate.next_in = packed;
            zstrmInflate.avail_in = n;
            zstrmInflate.next_out = reinterpret_cast<Bytef*>(m_Amplitude.Data());
            zstrmInflate.avail_out = count * 2u;
            const int result = inflate(&zstrmInflate, Z_FINISH);
            const bool whole = result == Z_STREAM_END && zstrmInflate.avail_out == 0;
            inflateReset(&zstrmInflate);
            ThreadSafeFree(packed);
            if (!whole) {
                m_Amplitude.Clear();
                return Refuse("the amplitude data does not inflate to its count");
            }
            for (unsigned int i = 0; i < count; ++i) {
                const auto* b = reinterpret_cast<const uint8_t*>(&m_Amplitude[static_cast<int>(i)]);
                m_Amplitude[static_cast<int>(i)] = static_cast<uint16_t>(b[0] | (b[1] << 8));
            }
        }
    }
    ResourceLoadCompleted();
    return true;
}

int SoundBuffer::RequestWaveData(bool first) {
    RsrcRequest requests[kMaxWaveRequests];
    int n = 0;
    if (!IsStreaming()) {
        n = FillBufferRequest(requests, 0, 0, DataSizeToLoadSize(m_dwTotalSize));
    } else {
        unsigned int amount = first ? 2u * GetStreamSize() : GetStreamSize();
        if (!IsLooping() && m_dwLoadPosition == m_dwTotalSize) return -13;
        while (amount > 0 && n < kMaxWaveRequests - 4) {
            unsigned int piece = m_dwTotalSize - m_dwLoadPosition;
            if (amount < piece) piece = amount;
            amount -= piece;
            if (m_dwWritePosition + piece > m_dwBufferSize) {
                const unsigned int m = m_dwBufferSize - m_dwWritePosition;
                n += FillBufferRequest(requests + n, DataSizeToLoadSize(m_dwLoadPosition), m_dwWritePosition,
                                       DataSizeToLoadSize(m));
                m_dwWritePosition = 0;
                m_dwLoadPosition += m;
                piece -= m;
            }
            n += FillBufferRequest(requests + n, DataSizeToLoadSize(m_dwLoadPosition), m_dwWritePosition,
                                   DataSizeToLoadSize(piece));
            m_dwWritePosition += piece;
            if (m_dwWritePosition >= m_dwBufferSize) m_dwWritePosition = 0;
            m_dwLoadPosition += piece;
            if (!IsLooping()) break;
            if (m_dwLoadPosition >= m_dwTotalSize) m_dwLoadPosition = 0;
        }
    }
    if (first) AddPendingCount(n - 1);
    SoundDataBase::StreamRequested(n);
    m_iWaveRequestsOwed += n;
    const int loaded = n == 0 ? 0 : prsrcloader ? prsrcloader->LoadResources(this, requests, n) : -13;
    if (loaded != 0) {
        for (int i = 0; i < n; ++i) WaveDataArrived();
        return -4;
    }
    if (IsStreaming() && !IsLooping() && m_dwLoadPosition == m_dwTotalSize) return -13;
    return 0;
}

bool SoundBuffer::UpdateStream(Sound* sound) {
    if (!IsLooping() && m_dwLoadPosition == m_dwTotalSize) return false;
    if (!NeedNextStream(sound)) return false;
    return RequestWaveData(false) == -4;
}

void SoundBuffer::ResetStream() {
    m_dwLoadPosition = 0;
    m_dwWritePosition = 0;
    RequestWaveData(true);
}

bool SoundBuffer::GetAmplitudeData(DAAmplitudeData& out, unsigned int& rate, int& blockLength) const {
    if (!IsValid()) return false;
    for (uint16_t v : m_Amplitude) out.Add(v);
    rate = m_dwAmplitudeRate;
    blockLength = m_iAmplitudeBlockLength;
    return true;
}
