// Music: the music manager: the makers of music players by kind, and the per-frame update of the
// playing music. This least form plays nothing; the sound work builds the slots and streaming.
#pragma once

class MusicInterface;

class Music {
public:
    using Maker = MusicInterface* (*)(char*, char*);

    Music() = default;
    virtual ~Music() = default;

    virtual void Register(Maker maker) { m_pMaker = maker; }
    virtual void DisableAllMusic() { m_bDisabled = true; }
    virtual void Update() {}

    Maker GetMaker() const { return m_pMaker; }
    bool IsDisabled() const { return m_bDisabled; }

private:
    Maker m_pMaker = nullptr;
    bool m_bDisabled = false;
};

// Streamed music; Create is the maker the engine registers.
class StreamingMusic {
public:
    static MusicInterface* Create(char* file, char* name);
};

// Made by EngineInit.
extern Music* g_pMusic;
