// SoundDataBase: the sound database, a data cache of sounds, with the switches of its developer
// displays (voices, sound memory, register trace) that the developer menu sets, and what the frame
// loop and the freeing of a level call (stopping and flushing, the developer displays).
#pragma once

#include "Engine/Data/DataCache.h"

class SoundDataBase : public DataCache {
public:
    // The sound work sets the real limit when it builds the database; until then nothing is held.
    SoundDataBase() : DataCache(0, eDataTypeSound) {}
    void PauseAll();
    void ResumeAll();
    void Update();
    void StopAll(bool fade);
    // The voice and memory displays of the developer menu.
    void DisplayVoices();
    void DisplayMemory();
    // Empties the database between runs and keeps it usable (its destructor, in place).
    void Reset();

    // Switches the sound system off during a level load and on again; nothing without one.
    void EnableSoundSystem(bool enable);
    // Reads sound memory at the view address into the display buffer; nothing without a system.
    void LoadSoundBuffer();
    // Sends the sound-memory heap's state to the development host; nothing without a system.
    void DumpStatusAllSounds();
    int NumAudibleSounds() const { return 0; }
    int NumPlayingSounds() const { return 0; }

    int m_iVoiceDisplayMode = 3;  // 0 first core, 1 second, 2 both, 3 off
    int m_iDisplayMode = 0;       // 0 standard, 1 memory
    int m_iShowMemoryMap = 0;
    unsigned m_uViewAddress = 0;  // in sound memory
    int m_iTraceRegisters = 0;
    int m_iTraceVoice = 47;  // 0 to 47
};

extern SoundDataBase g_Sounddb;
extern SoundDataBase* g_pSounddb;
