#include "Engine/Sound/PS2SoundSystem.h"

#include <cstdio>
#include <cstring>

#include "ConsoleSdk/Exception/Exception.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/MemoryMap.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Include/FileIO_PSX2.h"
#include "Shared/DataResource.h"

namespace {

uint32_t s_regUse[SoundSystemPS2::kNumVoices];
uint64_t s_pinned = 0;  // test hook: voices whose mirrored address a test set
TLCriticalSection s_csSPURegisters;

// The register server's queue and registration; the thread itself lives with the system.
sceSifQueueData s_qdSPUReg;
sceSifServeData s_sdSPUReg;

// Where a batch is copied to travel; the binding's lock keeps it until the previous call is done.
alignas(64) SoundCommand s_aSendArea[SoundSystemPS2::kBatchSize];

SoundSystemPS2* System() { return static_cast<SoundSystemPS2*>(g_pSoundSystem); }

int PlayPriorityOf(const Sound* s) { return s ? s->GetPlayPriority() : 5; }

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

DataUnitHeap<SoundBufferPS2, kSoundBuffersPerChunk>& g_SoundHeap() {
    static DataUnitHeap<SoundBufferPS2, kSoundBuffersPerChunk> heap;
    return heap;
}

SoundSystem* SoundSystem::Create() { return new SoundSystemPS2; }

Sound* SoundSystem::CreateSound(int handle, DataUnitID id) { return new SoundPS2(handle, id); }

// ---- Sound-memory records ----

SpuMemoryBlock::SpuMemoryBlock(uint32_t start, unsigned int size, int channel, SoundBufferPS2* owner)
    : m_dwStart(start), m_dwSize(size), m_pOwner(nullptr), m_iChannel(0) {
    if (owner) SetOwnerBuffer(owner, channel);
}

void SpuMemoryBlock::SetSize(unsigned int size) {
    m_dwSize = size;
    if (m_pOwner) m_pOwner->SetSpuBufferSize(size);
}

void SpuMemoryBlock::SetStartAddress(uint32_t start) {
    m_dwStart = start;
    if (m_pOwner) m_pOwner->SetSpuAddress(start, m_iChannel);
}

void SpuMemoryBlock::SetOwnerBuffer(SoundBufferPS2* owner, int channel) {
    if (m_pOwner) {
        m_pOwner->SetSpuAddress(0, m_iChannel);
        m_pOwner->SetSpuBufferSize(0);
    }
    m_pOwner = owner;
    if (owner) {
        m_iChannel = channel;
        owner->SetSpuAddress(m_dwStart, channel);
        owner->SetSpuBufferSize(m_dwSize);
    }
}

SpuMemoryBlock* SpuMemoryBlock::FindUnusedBlock(unsigned int size) const {
    for (auto* b = const_cast<SpuMemoryBlock*>(this); b; b = b->Next())
        if (!b->m_pOwner && b->m_dwSize >= size) return b;
    return nullptr;
}

SpuMemoryBlock* SpuMemoryBlock::FindBlockByAddress(uint32_t address) const {
    for (auto* b = const_cast<SpuMemoryBlock*>(this); b; b = b->Next())
        if (b->m_dwStart == address) return b;
    return nullptr;
}

void SpuMemoryBlock::MergeWith(SpuMemoryBlock* other) {
    if (other->m_dwStart < m_dwStart) m_dwStart = other->m_dwStart;
    m_dwSize += other->m_dwSize;
    other->Unlink();
    delete other;
}

void SpuMemoryBlock::OutputDebug() const {
    Output* out = g_Debug.GetOutput();
    out->Debug("\nNUM  START  LENGTH  BUFFER\n");
    int i = 0;
    for (const SpuMemoryBlock* b = this; b; b = b->Next(), ++i)
        out->Debug("%-2d - %04x   %04x    %s\n", i, (b->m_dwStart - SoundSystemPS2::kHeapStart) / 2048,
                   b->m_dwSize / 2048, b->m_pOwner ? b->m_pOwner->GetName() : "<unused>");
    out->Debug("\n");
}

// ---- The system ----

SoundSystemPS2::SoundSystemPS2() {
    for (int i = 0; i < kNumVoices; ++i) m_aiFreeStack[i] = i / 2 + 24 * (i % 2);
    m_iMaxSounds = 96;
    m_iMax3DSounds = 8;
    m_iMaxSameSounds = 3;
}

SoundSystemPS2::~SoundSystemPS2() {
    // By now every buffer is flushed: the list is one free record again.
    while (m_pBlocks) {
        SpuMemoryBlock* next = m_pBlocks->Next();
        delete m_pBlocks;
        m_pBlocks = next;
    }
    if (m_iRegisterThread >= 0) {
        sceSifRemoveRpc(&s_sdSPUReg, &s_qdSPUReg);
        TerminateThread(m_iRegisterThread);
        DeleteThread(m_iRegisterThread);
        m_iRegisterThread = -1;
    }
    if (m_pBinding) WaitRpc_ThreadSafe(m_pBinding);
    m_Recorded.Clear();
}

int SoundSystemPS2::Initialize(bool) {
    if (SdRemote_ThreadSafe(kSdInit, 0, 0) == -1) {
        OutputDebugString("Error Initialising IOP\n");
        return -3;
    }
    if (sceSifInitIopHeap() < 0) {
        OutputDebugString("Failed to init IOP Heap\n");
        return -1;
    }
    m_pBinding = BindRpc_ThreadSafe(static_cast<int>(kSoundServer));
    if (!m_pBinding) return -3;
    if (m_iRegisterThread < 0) {
        ThreadParam param{};
        param.entry = &SifRpcThreadSPUReg;
        param.stack = m_abRegisterStack;
        param.stackSize = kRegisterStackSize;
        param.initPriority = kRegisterThreadPriority;
        param.name = "SPURegisters";
        const int id = CreateThread(&param);
        if (id < 0) return -3;
        m_iRegisterThread = id;
        if (StartThread(id, m_abReceive) < 0) return -3;
    }
    if (!m_pBlocks) m_pBlocks = new SpuMemoryBlock(kHeapStart, kHeapSize, 0, nullptr);
    Enable(true);
    m_iCommandCount = 0;
    SdSetParam(0, kMasterLeft, 0x3FFF);
    SdSetParam(0, kMasterRight, 0x3FFF);
    SetVolume(1.0f);
    return 0;
}

void SoundSystemPS2::SifRpcThreadSPUReg(void* receive) {
    sceSifSetRpcQueue(&s_qdSPUReg, GetThreadId());
    sceSifRegisterRpc(&s_sdSPUReg, kRegisterServer, &SifRpcSPUReg, receive, nullptr, nullptr, &s_qdSPUReg);
    OutputDebugString("Registered SPU Register RPC...\n");
    sceSifRpcLoop(&s_qdSPUReg);
}

void* SoundSystemPS2::SifRpcSPUReg(unsigned int, void* data, int size) {
    if (size < static_cast<int>(sizeof s_regUse)) return nullptr;
    // The I/O processor wrote the area behind the data cache's back.
    const auto* area = static_cast<const uint8_t*>(
        sdk::ConsoleAddressToPointer(sdk::PointerToConsoleAddress(data) | 0x20000000u));
    if (!area) area = static_cast<const uint8_t*>(data);
    s_csSPURegisters.Enter();
    for (int i = 0; i < kNumVoices; ++i) {
        if ((s_pinned >> i) & 1u) continue;
        const uint8_t* p = area + i * 4;
        s_regUse[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                      static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    s_csSPURegisters.Leave();
    return nullptr;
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

namespace {
unsigned int RegisterOf(int voice, unsigned int code) {
    const int core = voice >= 24 ? 1 : 0;
    return code | (static_cast<unsigned int>(voice - 24 * core) << 1) | static_cast<unsigned int>(core);
}
}  // namespace

unsigned int SoundSystemPS2::SdGetParam(int voice, unsigned int code) {
    return static_cast<unsigned int>(
        SdRemote_ThreadSafe(kSdGetParam, static_cast<int>(RegisterOf(voice, code)), 0));
}

unsigned int SoundSystemPS2::SdGetAddr(int voice, unsigned int code) {
    return static_cast<unsigned int>(
        SdRemote_ThreadSafe(kSdGetAddr, static_cast<int>(RegisterOf(voice, code)), 0));
}

bool SoundSystemPS2::SdGetSwitch(int voice, unsigned int code) {
    const int core = voice >= 24 ? 1 : 0;
    const auto word = static_cast<unsigned int>(
        SdRemote_ThreadSafe(kSdGetSwitch, static_cast<int>(code | static_cast<unsigned int>(core)), 0));
    return ((word >> (voice - 24 * core)) & 1u) != 0;
}

void SoundSystemPS2::CommitSettings() {
    m_csBatch.Enter();
    if (m_iCommandCount > 0) {
        if (m_bRecord)
            for (int i = 0; i < m_iCommandCount; ++i) m_Recorded.Add(m_aBatch[i]);
        ++m_iCommits;
        if (m_pBinding) {
            // The wrapper waits for the batch before this one, so the area is free to fill.
            WaitRpc_ThreadSafe(m_pBinding);
            auto* area = reinterpret_cast<uint8_t*>(s_aSendArea);
            for (int i = 0; i < m_iCommandCount; ++i) {
                uint8_t* p = area + i * 8;
                p[0] = static_cast<uint8_t>(m_aBatch[i].kind);
                p[1] = static_cast<uint8_t>(m_aBatch[i].kind >> 8);
                p[2] = static_cast<uint8_t>(m_aBatch[i].reg);
                p[3] = static_cast<uint8_t>(m_aBatch[i].reg >> 8);
                PutLE32(p + 4, m_aBatch[i].value);
            }
            CallRpc_ThreadSafe(m_pBinding, 0, SIF_RPCM_NOWAIT, area, 8 * m_iCommandCount, nullptr, 0);
        }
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
    SpuMemoryBlock* rest = nullptr;
    // The record for the rest is made before the lock: no allocation under it.
    if (m_pBlocks) rest = new SpuMemoryBlock(0, 0, 0, nullptr);
    m_csMemory.Enter();
    SpuMemoryBlock* b = m_pBlocks ? m_pBlocks->FindUnusedBlock(size) : nullptr;
    if (!b) {
        m_csMemory.Leave();
        delete rest;
        return -14;
    }
    if (b->GetSize() > size) {
        rest->SetStartAddress(b->GetStart() + size);
        rest->SetSize(b->GetSize() - size);
        rest->InsertAfter(b);
        rest = nullptr;
    }
    b->SetSize(size);
    b->SetOwnerBuffer(buffer, channel);
    m_csMemory.Leave();
    delete rest;
    return 0;
}

bool SoundSystemPS2::FreeSpuRam(uint32_t address) {
    m_csMemory.Enter();
    SpuMemoryBlock* b = m_pBlocks ? m_pBlocks->FindBlockByAddress(address) : nullptr;
    if (!b) {
        m_csMemory.Leave();
        return false;
    }
    b->SetOwnerBuffer(nullptr, 0);
    SpuMemoryBlock* gone[2] = {nullptr, nullptr};
    if (SpuMemoryBlock* prev = b->Prev(); prev && !prev->GetOwner()) {
        if (prev == m_pBlocks) m_pBlocks = b;
        b->SetStartAddress(prev->GetStart());
        b->SetSize(b->GetSize() + prev->GetSize());
        prev->Unlink();
        gone[0] = prev;
    }
    if (SpuMemoryBlock* next = b->Next(); next && !next->GetOwner()) {
        b->SetSize(b->GetSize() + next->GetSize());
        next->Unlink();
        gone[1] = next;
    }
    m_csMemory.Leave();
    // Freed outside the lock.
    delete gone[0];
    delete gone[1];
    return true;
}

int SoundSystemPS2::Defragment(SpuMemoryBlock* f) {
    if (!f || f->GetOwner()) return 0;
    if (!m_pBinding) return -9;
    m_csMemory.Enter();
    SpuMemoryBlock* first = f->Next();
    SpuMemoryBlock* last = nullptr;
    unsigned int total = 0;
    for (SpuMemoryBlock* b = first; b && b->GetOwner() && b->GetOwner()->GetReferenceCount() == 0;
         b = b->Next()) {
        total += b->GetSize();
        last = b;
    }
    if (!last) {
        m_csMemory.Leave();
        return 0;
    }
    uint8_t move[12];
    PutLE32(move, first->GetStart());
    PutLE32(move + 4, f->GetStart());
    PutLE32(move + 8, total);
    // Sent under the lock: no voice may be given this memory before the move has gone.
    WaitRpc_ThreadSafe(m_pBinding);
    static uint8_t s_move[12];
    std::memcpy(s_move, move, sizeof move);
    if (CallRpc_ThreadSafe(m_pBinding, 2, SIF_RPCM_NOWAIT, s_move, sizeof s_move, nullptr, 0) < 0) {
        m_csMemory.Leave();
        return -9;
    }
    for (SpuMemoryBlock* b = first;; b = b->Next()) {
        b->SetStartAddress(b->GetStart() - f->GetSize());
        if (b == last) break;
    }
    if (f == m_pBlocks) m_pBlocks = first;
    f->Unlink();
    f->SetStartAddress(last->GetStart() + last->GetSize());
    f->InsertAfter(last);
    SpuMemoryBlock* gone = nullptr;
    if (SpuMemoryBlock* next = f->Next(); next && !next->GetOwner()) {
        f->SetSize(f->GetSize() + next->GetSize());
        next->Unlink();
        gone = next;
    }
    m_csMemory.Leave();
    delete gone;
    return 0;
}

unsigned int SoundSystemPS2::FreeSpuBytes() const {
    unsigned int n = 0;
    for (const SpuMemoryBlock* b = m_pBlocks; b; b = b->Next())
        if (!b->GetOwner()) n += b->GetSize();
    return n;
}

void SoundSystemPS2::DebugOutputHeap() {
    if (m_pBlocks) m_pBlocks->OutputDebug();
}

int SoundSystemPS2::DebugReadMemory(uint32_t spuSource, void* destination, int size) {
    if (!m_pBinding || size <= 0) return -1;
    FlushCache(0);
    alignas(16) static uint8_t s_read[12];
    PutLE32(s_read, spuSource);
    PutLE32(s_read + 4, sdk::PointerToConsoleAddress(destination));
    PutLE32(s_read + 8, static_cast<uint32_t>(size));
    const int r = CallRpc_ThreadSafe(m_pBinding, 1, 0, s_read, sizeof s_read, nullptr, 0);
    return r < 0 ? r : 0;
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
    s_pinned |= 1ull << voice;
    s_csSPURegisters.Leave();
}

void SoundSystemPS2::UnpinVoiceAddresses() {
    s_csSPURegisters.Enter();
    s_pinned = 0;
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
    RegisterDataUnitClass(eDataTypeSound,
                          MakeDataUnitClass<SoundBufferPS2, kSoundBuffersPerChunk, &g_SoundHeap>());
}

SoundBufferPS2::~SoundBufferPS2() {
    SoundSystemPS2* sys = System();
    const uint32_t a0 = m_adwSpuAddress[0], a1 = m_adwSpuAddress[1];
    // Each channel's memory is freed on its own: a run-time buffer may hold only the second.
    bool freed = true;
    for (uint32_t a : {a0, a1})
        if (a != 0) freed = sys && sys->FreeSpuRam(a) && freed;
    if (!freed) {
        // The allocator's records no longer match the buffer: nothing after this can be trusted.
        std::printf("Error deleting sound, SpuAddr: 0x%x / 0x%x valid!?\n", a0, a1);
        std::fflush(stdout);
        if (sys) sys->DebugOutputHeap();
        sdk::Halt();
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
