// Sound categories: the five mixes every sound belongs to once its buffer is known, and the rule of
// each (whether its sounds play together, the flags its sounds take, its fade times).
#pragma once

#include <cstdint>

enum SOUNDCAT : int32_t {
    eSoundCatNone = -2,    // no category yet
    eSoundCatMaster = -1,  // the whole mix, where an operation accepts it
    eSoundCatEffect = 0,
    eSoundCatAmbient = 1,
    eSoundCatMusic = 2,
    eSoundCatMovie = 3,
    eSoundCatGUI = 4,
};

constexpr int kNumSoundCats = 5;

struct SoundCatInfo {
    const char* name;
    int32_t together;     // 1: any number play at once; 0: only the top sound of the list plays
    uint32_t setFlags;    // sound flags set on joining the category
    uint32_t clearFlags;  // sound flags cleared on joining it
    float fadeIn;         // seconds
    float fadeOut;
};

// 0x10 plays a sound at the listener.
inline constexpr SoundCatInfo rgSoundCat[kNumSoundCats] = {
    {"Effect", 1, 0, 0, 0.0f, 0.0f},   {"Ambient", 1, 0, 0, 0.0f, 0.0f}, {"Music", 0, 0x10, 0, 2.0f, 2.0f},
    {"Movie", 0, 0x10, 0, 0.0f, 0.0f}, {"GUI", 1, 0x10, 0, 0.0f, 0.0f},
};

inline bool IsSoundCat(int cat) { return cat >= 0 && cat < kNumSoundCats; }
