// Music: the music manager (g_pMusic) plays music in numbered slots. Each slot is a music source
// (MusicInterface) made by the first registered factory that accepts the first file played in it;
// a new file in a slot cross-fades through the sound database's music category. The one source
// here is StreamingMusic, whose "file" is the decimal identifier of a sound it plays as a 2-D
// sound; the file "0" is silence.
#pragma once

#include <cstdint>

#include "Engine/Data/RsrcCache.h"
#include "Shared/Dynarray.h"

class RsrcMemoryCardFile;

class MusicInterface : public RsrcCache {
public:
    enum : uint32_t { kPlaying = 0x1, kDisabled = 0x8, kLooping = 0x10 };

    MusicInterface();

    virtual int Load_PS(char* name) = 0;
    virtual void Play_PS(char* name, float fadeIn, float fadeOut) = 0;
    virtual void Stop_PS(float fadeOut) = 0;
    virtual void DisableMusic_PS() = 0;
    virtual void Free() = 0;
    virtual const char* SilenceFile() = 0;
    virtual void Restore(RsrcMemoryCardFile* file) = 0;
    virtual void Save(RsrcMemoryCardFile* file, char* name) = 0;

    const char* GetCurrentFile();
    void Play(char* name, float fadeIn, float fadeOut);
    void Stop(float fadeOut);
    void DisableMusic();
    void EnableMusic();
    void SetAttenuation(float attenuation, float time);
    float GetAttenuation();
    void Update() {}

    uint32_t GetFlags() const { return m_dwFlags; }
    void SetFlag(uint32_t flag, bool on) { m_dwFlags = on ? (m_dwFlags | flag) : (m_dwFlags & ~flag); }
    // The file last played, whatever the playing flag says.
    const char* GetLastFile() const { return m_szCurrentFile; }
    void SetSaveFile(const char* name);
    const char* GetSaveFile() const { return m_szSaveFile; }

private:
    char m_szName[128];
    char m_szCurrentFile[128];
    char m_szSaveFile[128];
    uint32_t m_dwFlags;
};

class Music {
public:
    using Factory = MusicInterface* (*)(char* file, char* resourceFile);

    Music();
    virtual ~Music();
    virtual int Play(char* file, float fadeIn, float fadeOut, int id);
    virtual int Play(int soundId, float fadeIn, float fadeOut, int id);
    virtual void Stop(float fadeOut, int id);
    virtual void SetAttenuation(float attenuation, float time, int id);
    virtual float GetAttenuation(int id);
    virtual void DisableMusic(int id);
    virtual void EnableMusic(int id);
    virtual void SetLooping(bool on, int id);
    virtual const char* GetCurrentFile(int id);
    virtual int GetCurrentID(int id);
    virtual void SetSaveFile(int id);
    virtual const char* GetSaveFile(int id);
    virtual int CreateMusicInterface(char* file);
    virtual MusicInterface* GetMusicInterface(int id);
    virtual void Save(RsrcMemoryCardFile* file, char* name);
    virtual void SetDirectory(const char* directory);
    virtual void SetCurrentResourceFile(char* name);

    void Register(Factory factory);
    void Restore(RsrcMemoryCardFile* file);
    void DisableAllMusic();
    void Update();
    bool MusicInterfaceAvailable() const { return m_Slots.Count() > 0; }
    bool MusicDirExists() const { return m_szDirectory[0] != '\0'; }
    int NumSlots() const { return m_Slots.Count(); }

private:
    struct Slot {
        int32_t id;
        MusicInterface* music;
    };

    int32_t m_iNextSlotId;
    char m_szResourceFile[200];
    char m_szDirectory[256];
    DynamicArray<Slot, 2> m_Slots;
    DynamicArray<Factory, 2> m_Factories;
};

// Plays a sound of the sound database as music.
class StreamingMusic : public MusicInterface {
public:
    static MusicInterface* Create(char* file, char* resourceFile);

    int Load_PS(char*) override { return 1; }
    void Play_PS(char* name, float fadeIn, float fadeOut) override;
    void Stop_PS(float fadeOut) override;
    void DisableMusic_PS() override {}
    void Free() override {}
    const char* SilenceFile() override { return "0"; }
    void Restore(RsrcMemoryCardFile*) override {}
    void Save(RsrcMemoryCardFile*, char*) override {}

    int GetHandle() const { return m_iHandle; }

private:
    int32_t m_iHandle = 0;
};

// Made by EngineInit.
extern Music* g_pMusic;
