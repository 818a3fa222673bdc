// Music: the music manager (g_pMusic): the makers of music players by kind, and the per-frame
// update of the playing music. It plays nothing yet.
#pragma once

class MusicInterface;

class Music {
public:
    using Maker = MusicInterface* (*)(char*, char*);

    Music() = default;
    virtual ~Music();

    virtual void Register(Maker maker) { m_pMaker = maker; }
    virtual void DisableAllMusic();
    virtual void Update();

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
