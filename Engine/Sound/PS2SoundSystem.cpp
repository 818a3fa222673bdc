#include "Engine/Sound/PS2SoundSystem.h"

#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Shared/DataResource.h"

namespace {

uint32_t s_regUse[SoundSystemPS2::kNumVoices];
TLCriticalSection s_csSPURegisters;

SoundSystemPS2* System() { return static_cast<SoundSystemPS2*>(g_pSoundSystem); }

int PlayPriorityOf(const Sound* s) { return s ? s->GetPlayPriority() : 5; }

constexpr int kBuffersPerChunk = 64;
DataUnitHeap<SoundBufferPS2, kBuffersPerChunk>& BufferHeap() {
    static DataUnitHeap<SoundBufferPS2, kBuffersPerChunk> heap;
    return heap;
}

}  // namespace

SoundSystem* SoundSystem::Create() { return new SoundSystemPS2; }

Sound* SoundSystem::CreateSound(int handle, DataUnitID id) { return new SoundPS2(handle, id); }

// ---- The system ----

SoundSystemPS2::SoundSystemPS2() {
    for (int i = 0; i < kNumVoices; ++i) m_aiFreeStack[i] = i / 2 + 24 * (i % 2);
    m_iMaxSounds = 96;
    m_iMax3DSounds = 8;
    m_iMaxSameSounds = 3;
}

SoundSystemPS2::~SoundSystemPS2() {
    m_Blocks.Clear();
    m_Recorded.Clear();
}

int SoundSystemPS2::Initialize(bool) {
    m_Blocks.Clear();
    m_Blocks.Add(Block{kHeapStart, kHeapSize, nullptr, 0});
    Enable(true);
    m_iCommandCount = 0;
    SdSetParam(0, kMasterLeft, 0x3FFF);
    SdSetParam(0, kMasterRight, 0x3FFF);
    SetVolume(1.0f);
    return 0;
}

void SoundSystemPS2::SetVolume(float volume) {
    const int i = static_cast<int>(volume * 16383.0f);
    if (i < 0 || i > 16383) return;
    m_fVolume = volume;
    SdSetParam(24, kMasterLeft, static_cast<unsigned int>(i));
    SdSetParam(24, kMasterRight, static_cast<unsigned int>(i));
    CommitSettings();
}

void SoundSystemPS2::Queue(uint16_t kind, int voice, unsigned int code, uint32_t value) {
    if (m_iCommandCount == kBatchSize) CommitSettings();
    m_csBatch.Enter();
    const int core = voice >= 24 ? 1 : 0;
    const int within = voice - 24 * core;
    if (kind == SoundCommand::kSwitch) {
        const auto reg = static_cast<uint16_t>(code | static_cast<unsigned int>(core));
        SoundCommand* last = m_iCommandCount ? &m_aBatch[m_iCommandCount - 1] : nullptr;
        if (last && last->kind == SoundCommand::kSwitch && last->reg == reg)
            last->value |= 1u << within;
        else
            m_aBatch[m_iCommandCount++] = SoundCommand{kind, reg, 1u << within};
    } else {
        const auto reg = static_cast<uint16_t>(code | (static_cast<unsigned int>(within) << 1) |
                                               static_cast<unsigned int>(core));
        m_aBatch[m_iCommandCount++] = SoundCommand{kind, reg, value};
    }
    m_csBatch.Leave();
}

void SoundSystemPS2::SdSetParam(int voice, unsigned int code, unsigned int value) {
    Queue(SoundCommand::kParam, voice, code, value);
}
void SoundSystemPS2::SdSetAddr(int voice, unsigned int code, uint32_t address) {
    Queue(SoundCommand::kAddress, voice, code, address);
}
void SoundSystemPS2::SdSetSwitch(int voice, unsigned int code) {
    Queue(SoundCommand::kSwitch, voice, code, 0);
}

void SoundSystemPS2::CommitSettings() {
    m_csBatch.Enter();
    if (m_iCommandCount > 0) {
        if (m_bRecord)
            for (int i = 0; i < m_iCommandCount; ++i) m_Recorded.Add(m_aBatch[i]);
        ++m_iCommits;
        m_iCommandCount = 0;
    }
    m_csBatch.Leave();
}

int SoundSystemPS2::AllocateVoice(SoundPS2* sound) {
    m_csVoices.Enter();
    if (m_iFreeCount == 0) {
        m_csVoices.Leave();
        SoundPS2* victim = GetLowestPrioritySound();
        if (!victim || PlayPriorityOf(sound) < PlayPriorityOf(victim)) return -1;
        victim->Hardware_Stop();
        m_csVoices.Enter();
        if (m_iFreeCount == 0) {
            m_csVoices.Leave();
            return -1;
        }
    }
    --m_iFreeCount;
    const SoundBuffer* b = sound->GetBuffer();
    if (b && b->IsStreaming()) {
        // A stream's refills follow its voice's address: take one parked on the silent block.
        for (int i = m_iFreeCount; i >= 0; --i) {
            const uint32_t a = GetSPURegister(0, m_aiFreeStack[i]);
            if (a >= kSilentBlock && a < kSilentBlock + 64) {
                const int v = m_aiFreeStack[i];
                m_aiFreeStack[i] = m_aiFreeStack[m_iFreeCount];
                m_aiFreeStack[m_iFreeCount] = v;
                break;
            }
        }
    }
    const int voice = m_aiFreeStack[m_iFreeCount];
    m_apVoices[voice] = sound;
    m_csVoices.Leave();
    return voice;
}

void SoundSystemPS2::ReleaseVoice(int voice) {
    m_csVoices.Enter();
    m_apVoices[voice] = nullptr;
    m_aiFreeStack[m_iFreeCount++] = voice;
    m_csVoices.Leave();
}

SoundPS2* SoundSystemPS2::GetLowestPrioritySound() {
    m_csVoices.Enter();
    SoundPS2* lowest = nullptr;
    for (SoundPS2* s : m_apVoices)
        if (s && (!lowest || PlayPriorityOf(s) < PlayPriorityOf(lowest))) lowest = s;
    m_csVoices.Leave();
    return lowest;
}

int SoundSystemPS2::AllocateSpuRam(SoundBufferPS2* buffer, unsigned int size, int channel) {
    size = (size + 2047u) & ~2047u;
    m_csMemory.Enter();
    for (int i = 0; i < m_Blocks.Count(); ++i) {
        Block& b = m_Blocks[i];
        if (b.owner || b.size < size) continue;
        if (b.size > size) {
            const Block rest{b.start + size, b.size - size, nullptr, 0};
            b.size = size;
            m_Blocks.Add(rest);
            for (int k = m_Blocks.Count() - 1; k > i + 1; --k) m_Blocks[k] = m_Blocks[k - 1];
            m_Blocks[i + 1] = rest;
        }
        m_Blocks[i].owner = buffer;
        m_Blocks[i].channel = channel;
        buffer->SetSpuAddress(m_Blocks[i].start, channel);
        buffer->SetSpuBufferSize(size);
        m_csMemory.Leave();
        return 0;
    }
    m_csMemory.Leave();
    return -14;
}

bool SoundSystemPS2::FreeSpuRam(uint32_t address) {
    m_csMemory.Enter();
    for (int i = 0; i < m_Blocks.Count(); ++i) {
        if (m_Blocks[i].start != address) continue;
        if (SoundBufferPS2* owner = m_Blocks[i].owner) {
            owner->SetSpuAddress(0, m_Blocks[i].channel);
            owner->SetSpuBufferSize(0);
        }
        m_Blocks[i].owner = nullptr;
        if (i + 1 < m_Blocks.Count() && !m_Blocks[i + 1].owner) {
            m_Blocks[i].size += m_Blocks[i + 1].size;
            m_Blocks.Remove(i + 1);
        }
        if (i > 0 && !m_Blocks[i - 1].owner) {
            m_Blocks[i - 1].size += m_Blocks[i].size;
            m_Blocks.Remove(i);
        }
        m_csMemory.Leave();
        return true;
    }
    m_csMemory.Leave();
    return false;
}

unsigned int SoundSystemPS2::FreeSpuBytes() const {
    unsigned int n = 0;
    for (const Block& b : m_Blocks)
        if (!b.owner) n += b.size;
    return n;
}

void SoundSystemPS2::DebugOutputHeap() {
    Output* out = g_Debug.GetOutput();
    out->Debug("\nNUM  START  LENGTH  BUFFER\n");
    for (int i = 0; i < m_Blocks.Count(); ++i)
        out->Debug("%-2d - %04x   %04x    %s\n", i, (m_Blocks[i].start - kHeapStart) / 2048,
                   m_Blocks[i].size / 2048, m_Blocks[i].owner ? m_Blocks[i].owner->GetName() : "<unused>");
    out->Debug("\n");
}

uint32_t SoundSystemPS2::GetSPURegister(int reg, int voice) {
    s_csSPURegisters.Enter();
    const uint32_t v = reg == 0 && voice >= 0 && voice < kNumVoices ? s_regUse[voice] : 0;
    s_csSPURegisters.Leave();
    return v;
}

void SoundSystemPS2::SetVoiceAddress(int voice, uint32_t address) {
    s_csSPURegisters.Enter();
    s_regUse[voice] = address;
    s_csSPURegisters.Leave();
}

// ---- The playing sound ----

SoundPS2::~SoundPS2() { Hardware_Stop(); }

int SoundPS2::Channels() const { return m_pBuffer && m_pBuffer->GetNumChannels() == 2 ? 2 : 1; }

int SoundPS2::Hardware_GetPlayAndWritePosition(unsigned int* play, unsigned int* write) const {
    *play = 0;
    *write = 0;
    return -10;
}

int SoundPS2::Hardware_Play() {
    if (Hardware_IsPlaying()) return 0;
    SOUND_ERR err = 0;
    if (ResolveBuffer(err) != 0) return err;
    SoundSystemPS2* sys = System();
    if (!sys) return -7;
    m_iVoice[0] = sys->AllocateVoice(this);
    if (m_iVoice[0] < 0) {
        m_iVoice[0] = -1;
        return -7;
    }
    if (Channels() == 2) {
        m_iVoice[1] = sys->AllocateVoice(this);
        if (m_iVoice[1] < 0) {
            sys->ReleaseVoice(m_iVoice[0]);
            m_iVoice[0] = m_iVoice[1] = -1;
            return -7;
        }
    }
    g_csSoundBufferAccess.Enter();
    if (!m_pBuffer) {
        g_csSoundBufferAccess.Leave();
        for (int& v : m_iVoice) {
            if (v >= 0) sys->ReleaseVoice(v);
            v = -1;
        }
        return -11;
    }
    const int channels = Channels();
    for (int c = 0; c < channels; ++c) {
        sys->SdSetParam(m_iVoice[c], SoundSystemPS2::kEnvelope1, 0x1E0F);
        sys->SdSetParam(m_iVoice[c], SoundSystemPS2::kEnvelope2, 0x1FDF);
    }
    if (m_dwFlags & kStoppedInHardware) SetPlayPosition(m_fSavedPlayPosition);
    ProcessFade();
    if (Is3D()) {
        Process3DSound();
        Realize3DVolume();
    }
    m_dwFlags |= kChangedBits;
    RealizeSettings();
    for (int c = 0; c < channels; ++c) sys->SdSetSwitch(m_iVoice[c], SoundSystemPS2::kKeyOn);
    sys->CommitSettings();
    g_csSoundBufferAccess.Leave();
    return 0;
}

int SoundPS2::Hardware_Stop() {
    int result = 0;
    SoundSystemPS2* sys = System();
    if (m_iVoice[0] != -1 && sys) {
        const int channels = m_iVoice[1] != -1 ? 2 : 1;
        for (int c = 0; c < channels; ++c) {
            sys->SdSetAddr(m_iVoice[c], SoundSystemPS2::kStartAddress, SoundSystemPS2::kSilentBlock);
            sys->SdSetAddr(m_iVoice[c], SoundSystemPS2::kLoopAddress, SoundSystemPS2::kSilentBlock);
            sys->SdSetSwitch(m_iVoice[c], SoundSystemPS2::kKeyOff);
            sys->SdSetSwitch(m_iVoice[c], SoundSystemPS2::kKeyOn);
            sys->SdSetSwitch(m_iVoice[c], SoundSystemPS2::kKeyOff);
        }
        if (IsStreaming()) sys->CommitSettings();
        for (int& v : m_iVoice) {
            if (v >= 0) sys->ReleaseVoice(v);
            v = -1;
        }
        result = 1;
    }
    ReleaseBuffer();
    m_dwFlags |= kStoppedInHardware;
    m_fSavedPlayPosition = g_Sounddb.GetSoundTimer() - m_fVirtualStartTime;
    return result;
}

void SoundPS2::Hardware_SetVolume(float volume) {
    SoundSystemPS2* sys = System();
    if (m_iVoice[0] == -1 || !sys) return;
    const float base = volume * 16383.0f;
    const float d = g_Sounddb.IsStereo() ? base * m_fPan * 0.8f : 0.0f;
    int left = static_cast<int>(base - d);
    int right = static_cast<int>(base + d);
    if (left >= 16384) left = 16383;
    if (right >= 16384) right = 16383;
    const bool stereo = Channels() == 2;
    sys->SdSetParam(m_iVoice[0], SoundSystemPS2::kVolumeLeft, static_cast<unsigned int>(left));
    sys->SdSetParam(m_iVoice[0], SoundSystemPS2::kVolumeRight,
                    stereo ? 0u : static_cast<unsigned int>(right));
    if (stereo && m_iVoice[1] != -1) {
        sys->SdSetParam(m_iVoice[1], SoundSystemPS2::kVolumeLeft, 0);
        sys->SdSetParam(m_iVoice[1], SoundSystemPS2::kVolumeRight, static_cast<unsigned int>(right));
    }
}

void SoundPS2::Hardware_SetPan(float) { m_dwFlags |= kVolumeChanged; }

int SoundPS2::Hardware_SetFrequency(float frequency) {
    SoundSystemPS2* sys = System();
    if (!m_pBuffer || m_iVoice[0] == -1 || !sys) return -1;
    const auto rate =
        static_cast<unsigned int>(static_cast<float>(m_pBuffer->GetSamplesPerSecond()) * frequency);
    const unsigned int pitch = (rate * 4096u + 24000u) / 48000u;
    for (int c = 0; c < 2; ++c)
        if (m_iVoice[c] != -1) sys->SdSetParam(m_iVoice[c], SoundSystemPS2::kPitch, pitch);
    return 0;
}

void SoundPS2::Hardware_SyncPlayPosition() {
    SoundSystemPS2* sys = System();
    if (m_iVoice[0] == -1 || !m_pBuffer || !sys) return;
    const float p = m_fPlayPosition;
    unsigned int offset = 0;
    if (m_pBuffer->IsStreaming()) {
        if (p != 0.0f)
            g_Debug.GetOutput()->Debug("ERROR: Unimplemented set of stream '%s' to non-start position %g!\n",
                                       m_pBuffer->GetName(), static_cast<double>(p));
    } else if (m_fLength > 0.0f) {
        offset =
            static_cast<unsigned int>(static_cast<float>(m_pBuffer->GetBufferSize()) * p / m_fLength) & ~15u;
        if (offset >= m_pBuffer->GetBufferSize()) offset = 0;
    }
    m_fVirtualStartTime = g_Sounddb.GetSoundTimer() - p;
    auto* b = static_cast<SoundBufferPS2*>(m_pBuffer);
    for (int c = 0; c < 2; ++c)
        if (m_iVoice[c] != -1)
            sys->SdSetAddr(m_iVoice[c], SoundSystemPS2::kStartAddress, b->GetSpuAddress(c) + offset);
}

// ---- The buffer ----

void SoundBufferPS2::Install() {
    RegisterDataUnitClass(eDataTypeSound, MakeDataUnitClass<SoundBufferPS2, kBuffersPerChunk, BufferHeap>());
}

SoundBufferPS2::~SoundBufferPS2() {
    SoundSystemPS2* sys = System();
    const uint32_t a0 = m_adwSpuAddress[0], a1 = m_adwSpuAddress[1];
    // Each channel's memory is freed on its own: a run-time buffer may hold only the second.
    bool freed = true;
    for (uint32_t a : {a0, a1})
        if (a != 0) freed = sys && sys->FreeSpuRam(a) && freed;
    if (!freed) {
        // The allocator's records no longer match the buffer.
        g_Debug.GetOutput()->Debug("Error deleting sound, SpuAddr: 0x%x / 0x%x valid!?\n", a0, a1);
        if (sys) sys->DebugOutputHeap();
    }
}

int SoundBufferPS2::Create(unsigned int size, int channels, unsigned int samplesPerSecond, unsigned int flags,
                           SOUNDCAT category) {
    if (static_cast<unsigned int>(channels) >= 2u) return -10;
    if (channels > 0) m_iChannels = channels;
    if (samplesPerSecond != 0) m_iSamplesPerSecond = static_cast<int>(samplesPerSecond);
    SoundSystemPS2* sys = System();
    if (!sys) return -14;
    const unsigned int before = GetMemoryUsage();
    for (int c = 0; c < m_iChannels; ++c) {
        int r;
        while ((r = sys->AllocateSpuRam(this, size, c)) == -14)
            if (g_Sounddb.Flush(size) != 0) return -14;
        if (r != 0) return r;
    }
    g_Sounddb.UpdateEntryMemoryUsage(this, before);
    if (m_dwTotalSize == 0) {
        m_dwTotalSize = m_dwBufferSize;
        m_fLength = static_cast<float>(m_dwTotalSize) /
                    (static_cast<float>(m_iSamplesPerSecond) * static_cast<float>(m_iChannels) *
                     static_cast<float>(m_iBitsPerSample / 8));
    }
    if (flags & 1u) m_dwFlags |= kLooping;
    if (category != eSoundCatNone) m_eCategory = category;
    return 0;
}

int SoundBufferPS2::FillBufferRequest(RsrcRequest* first, unsigned int fileOffset, unsigned int bufferOffset,
                                      unsigned int size) {
    if (size == 0) return 0;
    unsigned int priority = GetPriority();
    unsigned int latency = 0xFFFFFFFFu;
    if (!(IsStreaming() && size <= kStreamSize)) {
        if (static_cast<unsigned int>(GetLoadPriority()) > priority)
            priority = static_cast<unsigned int>(GetLoadPriority());
        latency = GetMaxLatency() < 1000u ? GetMaxLatency() : 1000u;
    }
    uint32_t marks = 0x01;
    const bool ring = IsStreaming() || IsLooping();
    if (ring && bufferOffset == 0) marks |= 0x20;
    if (IsStreaming() && IsLooping() && fileOffset + size == m_dwTotalSize) marks |= 0x40;
    auto fill = [&](RsrcRequest& q, unsigned int offset, unsigned int n, int channel, unsigned int b) {
        uint32_t m = marks;
        if (ring && (b + n == m_dwBufferSize || b + n == m_dwTotalSize)) m |= 0x10;
        q = RsrcRequest();
        q.m_dwFlags = m;
        q.SetPriority(priority);
        q.m_dwResourceType = kResWaveData;
        q.m_pHandler = static_cast<RsrcHandler>(&SoundBufferPS2::Load_ADPCM_Waveform);
        q.m_dwMaxLatency = latency;
        q.m_dwSourceOffset = offset;
        q.m_dwByteCount = n;
        q.m_dwDestination = m_adwSpuAddress[channel] + b;
    };
    if (m_iChannels != 2) {
        fill(first[0], fileOffset, size, 0, bufferOffset);
        return 1;
    }
    int count = 0;
    const unsigned int lastBlock = m_dwTotalSize / kStereoBlock;
    while (size > 0) {
        const unsigned int q = fileOffset / kStereoBlock, r = fileOffset % kStereoBlock;
        const unsigned int length = q == lastBlock ? m_dwTotalSize % kStereoBlock : kStereoBlock;
        if (length <= r) break;  // past the data: nothing to read
        const unsigned int n = size < length - r ? size : length - r;
        fill(first[count++], q * 2u * kStereoBlock + r, n, 0, bufferOffset);
        fill(first[count++], q * 2u * kStereoBlock + length + r, n, 1, bufferOffset);
        fileOffset += n;
        bufferOffset += n;
        size -= n;
    }
    return count;
}

bool SoundBufferPS2::NeedNextStream(Sound* sound) {
    const int v = static_cast<SoundPS2*>(sound)->GetSpuVoice(0);
    if (v == -1) return false;
    const uint32_t a = SoundSystemPS2::GetSPURegister(0, v);
    const uint32_t start = m_adwSpuAddress[0];
    if (a < start || a >= start + 2u * m_dwBufferSize) return false;
    const uint32_t w = start + m_dwWritePosition;
    const uint32_t distance = w > a ? w - a : m_dwBufferSize - (a - w);
    return distance < kStreamSize;
}

bool SoundBufferPS2::Load_ADPCM_Waveform(DataResource& r) {
    WaveDataArrived();
    if (!r.IsValid()) {
        Invalidate();
        return false;
    }
    m_dwBytesArrived += r.Size();
    if (GetPendingCount() >= 1) ResourceLoadCompleted();
    return true;
}
