// The console's sound layer: the system with its voice table, its sound-memory allocator and its
// command batch (SoundSystemPS2), the playing sound on one voice or two (SoundPS2) and the buffer in
// sound memory (SoundBufferPS2). Register writes travel in batches to the I/O processor's sound
// server (0x1203); the voices' play addresses come back to the register server (0x1310).
#pragma once

#include <cstdint>

#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundBuffer.h"
#include "Engine/Sound/SoundSystem.h"
#include "Include/RpcThreadSafe.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/Dynarray.h"
#include "Shared/LinkedList.h"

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

// One record of the sound-memory block list (address order).
class SpuMemoryBlock : public DoubleLinkNode {
public:
    SpuMemoryBlock(uint32_t start, unsigned int size, int channel, SoundBufferPS2* owner);

    SpuMemoryBlock* Next() const { return static_cast<SpuMemoryBlock*>(next); }
    SpuMemoryBlock* Prev() const { return static_cast<SpuMemoryBlock*>(prev); }
    uint32_t GetStart() const { return m_dwStart; }
    unsigned int GetSize() const { return m_dwSize; }
    SoundBufferPS2* GetOwner() const { return m_pOwner; }
    int GetOwnerChannel() const { return m_iChannel; }

    void SetSize(unsigned int size);
    void SetStartAddress(uint32_t start);
    void SetOwnerBuffer(SoundBufferPS2* owner, int channel);
    SpuMemoryBlock* FindUnusedBlock(unsigned int size) const;
    SpuMemoryBlock* FindBlockByAddress(uint32_t address) const;
    // Takes the other record's space; the other is unlinked and freed.
    void MergeWith(SpuMemoryBlock* other);
    void OutputDebug() const;

private:
    uint32_t m_dwStart;
    uint32_t m_dwSize;
    SoundBufferPS2* m_pOwner;
    int32_t m_iChannel;
};

class SoundSystemPS2 : public SoundSystem {
public:
    static constexpr int kNumVoices = 48;
    static constexpr int kBatchSize = 128;
    static constexpr uint32_t kSilentBlock = 0x5000;
    static constexpr uint32_t kHeapStart = 0x5040;
    static constexpr uint32_t kHeapSize = 2076606;
    static constexpr unsigned int kSoundServer = 0x1203;
    static constexpr unsigned int kRegisterServer = 0x1310;
    static constexpr int kRegisterThreadPriority = 3;
    static constexpr int kRegisterStackSize = 8192;
    // Register codes.
    static constexpr unsigned int kVolumeLeft = 0x0000;
    static constexpr unsigned int kVolumeRight = 0x0100;
    static constexpr unsigned int kPitch = 0x0200;
    static constexpr unsigned int kEnvelope1 = 0x0300;
    static constexpr unsigned int kEnvelope2 = 0x0400;
    static constexpr unsigned int kMasterLeft = 0x0980;
    static constexpr unsigned int kMasterRight = 0x0A80;
    static constexpr unsigned int kCurrentMasterLeft = 0x1180;
    static constexpr unsigned int kKeyOn = 0x1500;
    static constexpr unsigned int kKeyOff = 0x1600;
    static constexpr unsigned int kStartAddress = 0x2040;
    static constexpr unsigned int kLoopAddress = 0x2140;
    // Remote sound library calls.
    static constexpr int kSdInit = 0x8000;
    static constexpr int kSdGetParam = 0x8020;
    static constexpr int kSdGetSwitch = 0x8040;
    static constexpr int kSdGetAddr = 0x8060;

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
    unsigned int SdGetParam(int voice, unsigned int code);
    unsigned int SdGetAddr(int voice, unsigned int code);
    bool SdGetSwitch(int voice, unsigned int code);

    int AllocateVoice(SoundPS2* sound);
    void ReleaseVoice(int voice);
    SoundPS2* GetLowestPrioritySound();
    SoundPS2* GetVoiceOwner(int voice) const { return m_apVoices[voice]; }
    int NumFreeVoices() const { return m_iFreeCount; }

    int AllocateSpuRam(SoundBufferPS2* buffer, unsigned int size, int channel);
    bool FreeSpuRam(uint32_t address);
    int Defragment(SpuMemoryBlock* freeBlock);
    SpuMemoryBlock* GetBlockList() const { return m_pBlocks; }
    unsigned int FreeSpuBytes() const;
    void DebugOutputHeap();
    int DebugReadMemory(uint32_t spuSource, void* destination, int size);

    // The voice-address mirror: the current play address of each voice (reg 0).
    static uint32_t GetSPURegister(int reg, int voice);

    // ---- Test hooks ----
    // Pins a voice's mirrored address: the register server leaves it alone until UnpinVoiceAddresses.
    static void SetVoiceAddress(int voice, uint32_t address);
    static void UnpinVoiceAddresses();
    // While on, every committed command is kept for the test to read.
    void RecordCommands(bool on) { m_bRecord = on; }
    const DynamicArrayND<SoundCommand, 1024>& Recorded() const { return m_Recorded; }
    void ClearRecorded() { m_Recorded.Clear(); }
    int NumCommits() const { return m_iCommits; }

private:
    void Queue(uint16_t kind, int voice, unsigned int code, uint32_t value);
    static void SifRpcThreadSPUReg(void* receive);
    static void* SifRpcSPUReg(unsigned int function, void* data, int size);

    SoundPS2* m_apVoices[kNumVoices] = {};
    int32_t m_iFreeCount = kNumVoices;
    int32_t m_aiFreeStack[kNumVoices];
    SpuMemoryBlock* m_pBlocks = nullptr;
    int32_t m_iCommandCount = 0;
    SoundCommand m_aBatch[kBatchSize];
    RpcCall* m_pBinding = nullptr;
    TLCriticalSection m_csVoices;
    TLCriticalSection m_csMemory;
    TLCriticalSection m_csBatch;
    int32_t m_iRegisterThread = -1;
    alignas(64) uint8_t m_abReceive[192];
    alignas(16) uint8_t m_abRegisterStack[kRegisterStackSize];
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

constexpr int kSoundBuffersPerChunk = 64;
DataUnitHeap<SoundBufferPS2, kSoundBuffersPerChunk>& g_SoundHeap();
