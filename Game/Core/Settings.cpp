#include "Game/Core/Settings.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "Engine/Core/ShiftJis.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Render/Display.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Game/Core/PseudoJoystick.h"
#include "Include/MemCardFileIO_PSX2.h"

Settings g_QFLSettings;
bool (*Settings::s_pCardTitle)(char* buffer, int size) = nullptr;

namespace {
constexpr int kTitleLineBreak = 20;

// The six values, each four bytes little-endian, in the record's order.
void Pack(const Settings& s, unsigned char* out) {
    const uint32_t words[6] = {
        static_cast<uint32_t>(s.m_iScreenOffsetX), static_cast<uint32_t>(s.m_iScreenOffsetY), 0, 0,
        static_cast<uint32_t>(s.m_bStereo),        static_cast<uint32_t>(s.m_bSubtitles)};
    uint32_t w[6];
    std::memcpy(w, words, sizeof w);
    std::memcpy(&w[2], &s.m_fEffectsVolume, 4);
    std::memcpy(&w[3], &s.m_fMusicVolume, 4);
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<unsigned char>(w[i] >> (8 * b));
}

void Unpack(const unsigned char* in, unsigned int size, Settings& s) {
    uint32_t w[6];
    for (int i = 0; i < 6; ++i) {
        w[i] = 0;
        for (int b = 0; b < 4; ++b) w[i] |= static_cast<uint32_t>(in[4 * i + b]) << (8 * b);
    }
    // What was read stays; a short record leaves the rest as it was.
    const unsigned int words = size / 4;
    if (words > 0) s.m_iScreenOffsetX = static_cast<int>(w[0]);
    if (words > 1) s.m_iScreenOffsetY = static_cast<int>(w[1]);
    if (words > 2) std::memcpy(&s.m_fEffectsVolume, &w[2], 4);
    if (words > 3) std::memcpy(&s.m_fMusicVolume, &w[3], 4);
    if (words > 4) s.m_bStereo = static_cast<int>(w[4]);
    if (words > 5) s.m_bSubtitles = static_cast<int>(w[5]);
}

const char* FileName(const Settings& s) {
    return s.m_szSettingsFile[0] ? s.m_szSettingsFile : Settings::kFolder;
}
}  // namespace

void Settings::BindDefaultInputCommands() {
    if (g_pDeviceManager) g_pDeviceManager->SetMapTable(g_DefaultCommandMap, false);
}

void Settings::RealizeSettings() const {
    if (g_pDisplay) {
        g_pDisplay->ShiftScreenX(m_iScreenOffsetX);
        g_pDisplay->ShiftScreenY(m_iScreenOffsetY);
    }
    g_Sounddb.SetMasterVolume(eSoundCatEffect, m_fEffectsVolume);
    g_Sounddb.SetMasterVolume(eSoundCatAmbient, m_fEffectsVolume);
    g_Sounddb.SetMasterVolume(eSoundCatMusic, m_fMusicVolume);
    g_Sounddb.SetStereo(m_bStereo != 0);
}

int Settings::Save(ESaveGameDevice device, int freeSpace) const {
    char pattern[300];
    std::snprintf(pattern, sizeof pattern, "%s/*", kFolder);
    tm time{};
    const bool exists = g_EngineLoadSave.ReadMemCardDir(device, pattern, &time) != 0;
    if (!exists && freeSpace < kFolderSpace) return kFailed;
    char title[128] = {}, sjis[2 * sizeof title + 1] = {};
    if (s_pCardTitle && s_pCardTitle(title, sizeof title)) AsciiString2Sjis(title, sjis);
    if (g_EngineLoadSave.SetMemCardDir(device, kFolder, kIconId, sjis, kTitleLineBreak) != 0) return kFailed;
    char path[600];
    std::snprintf(path, sizeof path, "%s/%s", kFolder, FileName(*this));
    RsrcMemoryCardFile file(path);
    file.SetPort(device);
    if (file.Create() != 0) return kFailed;
    unsigned char record[kRecordSize];
    Pack(*this, record);
    const bool wrote = file.CreateResource(kResourceType, kResourceId) == 0 &&
                       file.WriteData(record, sizeof record) == 0 && file.CloseResource() == 0;
    const bool closed = file.Close() == 0;
    return wrote && closed ? kOk : kFailed;
}

int Settings::Load(ESaveGameDevice device) {
    char path[600];
    std::snprintf(path, sizeof path, "%s/%s", kFolder, FileName(*this));
    if (!g_EngineLoadSave.FindMemCardSaveFile(path, device)) return kNotFound;
    RsrcMemoryCardFile file(path);
    file.SetPort(device);
    if (file.Open() != 0) return kNotFound;
    unsigned char record[kRecordSize] = {};
    unsigned int size = sizeof record;
    if (file.OpenResource(kResourceType, kResourceId, 0) == 0) {
        if (file.ReadData(record, &size) != 0) size = 0;
        Unpack(record, size, *this);
        file.CloseResource();
    }
    file.Close();
    return kOk;
}
