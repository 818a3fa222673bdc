// Settings: the player's options held in memory, which the option screens read and change
// directly, and the binding of the default controller commands. Loading and saving them on the
// memory card come with the options menu.
#pragma once

class Settings {
public:
    // Installs the default command map as the input device manager's primary map.
    static void BindDefaultInputCommands();

    int m_iScreenOffsetX = 0;
    int m_iScreenOffsetY = 0;
    float m_fEffectsVolume = 1.0f;
    float m_fMusicVolume = 1.0f;
    int m_bStereo = 1;
    // Non-zero: speech shows its subtitles.
    int m_bSubtitles = 1;
};

extern Settings g_QFLSettings;
