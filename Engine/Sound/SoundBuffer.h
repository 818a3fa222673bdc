// SoundBuffer: the data unit of one sound (data type 5): the header that describes it, its
// subtitle, its lip-sync amplitude data, and the bookkeeping of moving its wave data into sound
// memory, streaming sounds too large to hold at once through a ring. SoundBufferPS2 owns the sound
// memory and turns read ranges into requests. The format of the three resources is in
// docs/formats.md.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/Dynarray.h"
#include "Shared/SoundCats.h"

class DataResource;
class RsrcRequest;
class Sound;

using DAAmplitudeData = DynamicArrayND<uint16_t, 256>;

// 1024-byte subtitle blocks carved four at a time from 4096-byte chunks, shared by every buffer,
// so loading sounds does not allocate per subtitle. Its own lock guards it: the loader's thread
// takes blocks, the main thread gives them back.
class SubtitleHeap {
public:
    static constexpr unsigned int kBlockSize = 1024;
    static constexpr unsigned int kChunkSize = 4096;

    ~SubtitleHeap() { FreeAll(); }
    char* Allocate();
    void Free(char* block);
    // Frees every chunk when no block is in use; true when it did.
    bool FreeIfUnused();
    void FreeAll();
    int NumChunks() const { return m_Chunks.Count(); }
    int NumFree() const { return m_Free.Count(); }

private:
    TLFastCriticalSection m_Lock;
    DynamicArrayND<char*, 16> m_Chunks;
    DynamicArrayND<char*, 4> m_Free;
};

extern SubtitleHeap g_SubtitleHeap;

class SoundBuffer : public DataUnit {
public:
    static constexpr uint32_t kResHeader = 0x302;
    static constexpr uint32_t kResWaveData = 0x304;
    static constexpr uint32_t kResAmplitude = 0x305;

    enum : uint32_t {
        kLooping = 0x1,
        kHardware3D = 0x2,
        kKillIfLate = 0x4,
        kLeftOnly = 0x8,
        kRightOnly = 0x10,
        kStreaming = 0x20,
        kVibrationTrackVol = 0x40,
        kVibrationTrackStereo = 0x80,
        kLocked = 0x1000,
    };
    // Bits of the header's flag word.
    enum : uint32_t {
        kFileLooping = 0x8,
        kFileKillIfLate = 0x10,
        kFileLeftOnly = 0x20,
        kFileRightOnly = 0x40,
        kFileVibrationVolume = 0x80,
        kFileVibrationStereo = 0x100,
    };
    static constexpr int kMaxWaveRequests = 32;

    explicit SoundBuffer(DataUnitID id);
    ~SoundBuffer() override;

    EDataType GetType() const override { return eDataTypeSound; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;
    // Also gives back the stream count of wave data still on its way: the loader ends those
    // requests without a call.
    void Invalidate() override;

    virtual int Create(unsigned int size, int channels, unsigned int samplesPerSecond, unsigned int flags,
                       SOUNDCAT category) = 0;
    virtual void ResetStream();
    virtual bool HasBuffer() const = 0;
    virtual unsigned int GetStreamSize() = 0;
    virtual unsigned int DataSizeToLoadSize(unsigned int size) { return size; }
    virtual unsigned int LoadSizeToDataSize(unsigned int size) { return size; }
    virtual bool NeedNextStream(Sound* sound) = 0;
    virtual int FillBufferRequest(RsrcRequest* first, unsigned int fileOffset, unsigned int bufferOffset,
                                  unsigned int size) = 0;

    bool Load_Header(DataResource& r);
    bool Load_AmplitudeData(DataResource& r);
    int RequestWaveData(bool first);
    bool UpdateStream(Sound* sound);
    bool GetAmplitudeData(DAAmplitudeData& out, unsigned int& rate, int& blockLength) const;

    float GetDefaultVolume() const { return m_fDefaultVolume; }
    SOUNDCAT GetSoundCategory() const { return m_eCategory; }
    float GetDropOffMin() const { return m_fDropOffMin; }
    float GetDropOffMax() const { return m_fDropOffMax; }
    float GetPitchVar() const { return m_fPitchVariation; }
    float GetLength() const { return m_fLength; }
    const char* GetSubtitleText() const { return m_pszSubtitle; }
    unsigned int GetSubtitleLength() const { return m_dwSubtitleLength; }
    int GetLoadPriority() const { return static_cast<int>(m_dwPriorities & 0xF); }
    int GetPlayPriority() const { return static_cast<int>((m_dwPriorities >> 4) & 0xF); }
    int GetNumChannels() const { return m_iChannels; }
    int GetSamplesPerSecond() const { return m_iSamplesPerSecond; }
    int GetBitsPerSample() const { return m_iBitsPerSample; }
    unsigned int GetBufferSize() const { return m_dwBufferSize; }
    unsigned int GetTotalSize() const { return m_dwTotalSize; }
    int GetVibrationID() const { return m_iVibrationID; }
    const char* GetName() const { return m_szName; }
    unsigned int GetLoadPosition() const { return m_dwLoadPosition; }
    unsigned int GetWritePosition() const { return m_dwWritePosition; }
    uint32_t GetFlags() const { return m_dwFlags; }
    int GetHeaderWord() const { return m_iHeaderWord; }

    bool IsLooping() const { return (m_dwFlags & kLooping) != 0; }
    bool IsHardware3D() const { return (m_dwFlags & kHardware3D) != 0; }
    bool KillIfLate() const { return (m_dwFlags & kKillIfLate) != 0; }
    int LimitChannels() const { return (m_dwFlags & kLeftOnly) ? 1 : (m_dwFlags & kRightOnly) ? 2 : 0; }
    bool IsStreaming() const { return (m_dwFlags & kStreaming) != 0; }
    bool IsVibrationTrackVol() const { return (m_dwFlags & kVibrationTrackVol) != 0; }
    bool IsVibrationTrackStereo() const { return (m_dwFlags & kVibrationTrackStereo) != 0; }
    bool IsLocked() const { return (m_dwFlags & kLocked) != 0; }

protected:
    // The amplitude values a sound of the header read can need, one a block of `blockLength` of
    // its samples (per channel); 0 for a block length below 1.
    unsigned int AmplitudeValuesNeeded(int blockLength) const;
    // A bad header: the message, and the unit invalid.
    bool Refuse(const char* what);
    // One request of wave data has arrived: the stream count goes down, once per request.
    void WaveDataArrived();

    uint32_t m_dwFlags = 0;
    uint32_t m_dwTotalSize = 0;
    uint32_t m_dwBufferSize = 0;
    int32_t m_iChannels = 1;
    int32_t m_iSamplesPerSecond = 22050;
    int32_t m_iBitsPerSample = 16;
    float m_fLength = 0.0f;
    float m_fDefaultVolume = 1.0f;
    SOUNDCAT m_eCategory = eSoundCatNone;
    float m_fDropOffMin = 0.0f;
    float m_fDropOffMax = 0.0f;
    float m_fPitchVariation = 0.0f;
    uint32_t m_dwPriorities = 0;
    int32_t m_iHeaderWord = 0;
    std::atomic<int> m_iWaveRequestsOwed{0};
    int32_t m_iVibrationID = 0;
    char* m_pszSubtitle = nullptr;
    uint32_t m_dwSubtitleLength = 0;
    uint32_t m_dwLoadPosition = 0;
    uint32_t m_dwWritePosition = 0;
    int32_t m_iAmplitudeBlockLength = 0;
    uint32_t m_dwAmplitudeRate = 0;
    DAAmplitudeData m_Amplitude;
    char m_szName[32];
};
