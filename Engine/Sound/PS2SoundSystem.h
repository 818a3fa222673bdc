// The console's sound layer as far as the sound database needs it: the system with its voice
// table, its sound-memory allocator and its command batch (SoundSystemPS2), the playing sound on
// one voice or two (SoundPS2) and the buffer in sound memory (SoundBufferPS2).
//
// Until the sound processor's remote side exists, CommitSettings does not send the batch: it keeps
// every command it would send while a test asks (RecordCommands), and the voices' play addresses
// are what a test reports through SetVoiceAddress.
#pragma once

#include <cstdint>

#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundBuffer.h"
#include "Engine/Sound/SoundSystem.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/Dynarray.h"

class SoundPS2;
class SoundBufferPS2;

// One register write of a batch, as it travels to the sound processor.
struct SoundCommand {
    enum : uint16_t { kParam = 1, kSwitch = 2, kAddress = 3 };
    uint16_t kind;
    uint16_t reg;  // code | (voice within the core << 1) | core; switches: code | core
    uint32_t value;
};
static_assert(sizeof(SoundCommand) == 8, "a command is 8 bytes");

class SoundSystemPS2 : public SoundSystem {
public:
    static constexpr int kNumVoices = 48;
    static constexpr int kBatchSize = 128;
    static constexpr uint32_t kSilentBlock = 0x5000;
    static constexpr uint32_t kHeapStart = 0x5040;
    static constexpr uint32_t kHeapSize = 2076606;
    // Register codes.
    static constexpr unsigned int kVolumeLeft = 0x0000;
    static constexpr unsigned int kVolumeRight = 0x0100;
    static constexpr unsigned int kPitch = 0x0200;
    static constexpr unsigned int kEnvelope1 = 0x0300;
    static constexpr unsigned int kEnvelope2 = 0x0400;
    static constexpr unsigned int kMasterLeft = 0x0980;
    static constexpr unsigned int kMasterRight = 0x0A80;
    static constexpr unsigned int kKeyOn = 0x1500;
    static constexpr unsigned int kKeyOff = 0x1600;
    static constexpr unsigned int kStartAddress = 0x2040;
    static constexpr unsigned int kLoopAddress = 0x2140;

    SoundSystemPS2();
    ~SoundSystemPS2() override;
    int Initialize(bool unused) override;
    void SetVolume(float volume) override;
    float GetVolume() override { return m_fVolume; }
    void RestoreOriginalMasterVolume() override { SetVolume(1.0f); }
    void CommitSettings() override;

    void SdSetParam(int voice, unsigned int code, unsigned int value);
    void SdSetAddr(int voice, unsigned int code, uint32_t address);
    void SdSetSwitch(int voice, unsigned int code);

    int AllocateVoice(SoundPS2* sound);
    void ReleaseVoice(int voice);
    SoundPS2* GetLowestPrioritySound();
    SoundPS2* GetVoiceOwner(int voice) const { return m_apVoices[voice]; }
    int NumFreeVoices() const { return m_iFreeCount; }

    int AllocateSpuRam(SoundBufferPS2* buffer, unsigned int size, int channel);
    bool FreeSpuRam(uint32_t address);
    unsigned int FreeSpuBytes() const;
    void DebugOutputHeap();

    // The voice-address mirror: the current play address of each voice (reg 0).
    static uint32_t GetSPURegister(int reg, int voice);
    static void SetVoiceAddress(int voice, uint32_t address);

    // While on, every committed command is kept for the test to read.
    void RecordCommands(bool on) { m_bRecord = on; }
    const DynamicArrayND<SoundCommand, 1024>& Recorded() const { return m_Recorded; }
    void ClearRecorded() { m_Recorded.Clear(); }
    int NumCommits() const { return m_iCommits; }

private:
    struct Block {
        uint32_t start;
        uint32_t size;
        SoundBufferPS2* owner;  // null: free
        int32_t channel;
    };
    void Queue(uint16_t kind, int voice, unsigned int code, uint32_t value);

    SoundPS2* m_apVoices[kNumVoices] = {};
    int32_t m_iFreeCount = kNumVoices;
    int32_t m_aiFreeStack[kNumVoices];
    DynamicArrayND<Block, 16> m_Blocks;  // in address order; free space never in two neighbours
    int32_t m_iCommandCount = 0;
    SoundCommand m_aBatch[kBatchSize];
    TLCriticalSection m_csVoices;
    TLCriticalSection m_csMemory;
    TLCriticalSection m_csBatch;
    float m_fVolume = 1.0f;
    bool m_bRecord = false;
    int m_iCommits = 0;
    DynamicArrayND<SoundCommand, 1024> m_Recorded;
};

class SoundPS2 : public Sound {
public:
    SoundPS2(int handle, DataUnitID id) : Sound(handle, id) {}
    ~SoundPS2() override;

    int Hardware_GetPlayAndWritePosition(unsigned int* play, unsigned int* write) const override;
    bool Hardware_IsPlaying() const override { return m_iVoice[0] != -1; }
    int Hardware_Play() override;
    int Hardware_Stop() override;
    void Hardware_SetVolume(float volume) override;
    void Hardware_SetPan(float pan) override;
    int Hardware_SetFrequency(float frequency) override;
    void Hardware_SyncPlayPosition() override;

    int GetSpuVoice(int channel) const { return m_iVoice[channel]; }

private:
    int Channels() const;

    int32_t m_iVoice[2] = {-1, -1};
    float m_fSavedPlayPosition = 0.0f;
};

class SoundBufferPS2 : public SoundBuffer {
public:
    static constexpr unsigned int kStreamSize = 81920;
    static constexpr unsigned int kStereoBlock = 102400;

    explicit SoundBufferPS2(DataUnitID id) : SoundBuffer(id) {}
    ~SoundBufferPS2() override;

    unsigned int GetMemoryUsage() const override { return m_dwBufferSize; }
    int Create(unsigned int size, int channels, unsigned int samplesPerSecond, unsigned int flags,
               SOUNDCAT category) override;
    bool HasBuffer() const override { return m_adwSpuAddress[0] != 0; }
    unsigned int GetStreamSize() override { return kStreamSize; }
    bool NeedNextStream(Sound* sound) override;
    int FillBufferRequest(RsrcRequest* first, unsigned int fileOffset, unsigned int bufferOffset,
                          unsigned int size) override;

    bool Load_ADPCM_Waveform(DataResource& r);

    uint32_t GetSpuAddress(int channel) const { return m_adwSpuAddress[channel]; }
    void SetSpuAddress(uint32_t address, int channel) { m_adwSpuAddress[channel] = address; }
    void SetSpuBufferSize(unsigned int size) { m_dwBufferSize = size; }
    // Bytes of wave data delivered so far.
    unsigned int GetBytesArrived() const { return m_dwBytesArrived; }

    // Installs the class with the data-unit factory.
    static void Install();

private:
    uint32_t m_adwSpuAddress[2] = {0, 0};
    uint32_t m_dwBytesArrived = 0;
};
