// Settings: the player's options held in memory, which the option screens read and change
// directly, kept on the memory card in a folder of their own and applied to the display and the
// sound, and the binding of the default controller commands.
#pragma once

#include "Engine/Core/SaveGameDevice.h"

class Settings {
public:
    enum : int {
        kOk = 0,
        kNotFound = -6,
        kFailed = -10,
    };
    // The folder's and the file's name on the card; the record inside the file.
    static constexpr const char* kFolder = "BAKVNT-61937Settings";
    static constexpr unsigned short kResourceType = 1025;
    static constexpr unsigned short kResourceId = 0;
    static constexpr int kRecordSize = 24;
    // A new folder needs this much free space, in the card's units.
    static constexpr int kFolderSpace = 130;
    static constexpr unsigned short kIconId = 12288;

    // Installs the default command map as the input device manager's primary map.
    static void BindDefaultInputCommands();
    // The screen shift, the volumes and stereo to the display and the sound system.
    void RealizeSettings() const;
    // kOk, or kFailed (no room for a new folder, the folder or the file not made; nothing in memory
    // changes). freeSpace is the card's free space as the caller counted it.
    int Save(ESaveGameDevice device, int freeSpace) const;
    // kOk, or kNotFound when the card holds no settings file (the values stay as they are).
    int Load(ESaveGameDevice device);

    // The card browser's title of the settings folder, in plain text; set by the game's start.
    static bool (*s_pCardTitle)(char* buffer, int size);

    int m_iScreenOffsetX = 0;
    int m_iScreenOffsetY = 0;
    float m_fEffectsVolume = 1.0f;
    float m_fMusicVolume = 1.0f;
    int m_bStereo = 1;
    // Non-zero: speech shows its subtitles.
    int m_bSubtitles = 1;
    char m_szSettingsFile[256] = {};
};

extern Settings g_QFLSettings;
