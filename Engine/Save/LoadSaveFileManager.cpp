#include "Engine/Save/LoadSaveFileManager.h"

#include "Engine/Save/SaveText.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/ShiftJis.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Texture/Texture.h"
#include "Include/MemCardFileIO_PSX2.h"
#include "Include/Timer.h"
#include "Shared/DataResource.h"

LoadSaveFileManager g_LoadSaveFileManager;
LoadSaveFileManager* g_pLoadSaveFileManager = &g_LoadSaveFileManager;

namespace {

Output& Out() { return *g_Debug.GetOutput(); }

using savetext::CopyCut;
using savetext::EqualNoCase;

int CompareTime(const tm& a, const tm& b) {
    const int fa[6] = {a.tm_year, a.tm_mon, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec};
    const int fb[6] = {b.tm_year, b.tm_mon, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec};
    for (int i = 0; i < 6; ++i)
        if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
    return 0;
}

// Newest first.
int SavedGameFileCompare(const SavedGameFile& a, const SavedGameFile& b) {
    return CompareTime(b.Time, a.Time);
}

bool SameTime(const tm& a, const tm& b) { return CompareTime(a, b) == 0; }

// Every entry the pattern matches, in pages: none is left out however many there are. False when
// the card could not list it.
bool ListFolder(int port, const char* pattern, DynamicArrayND<McDirEntry, 20>& found) {
    McDirEntry table[EngineLoadSave::kListMax];
    for (unsigned mode = 0;; mode = 1) {
        int n = -1;
        if (sceMcGetDir(port, 0, pattern, mode, EngineLoadSave::kListMax, table) >= 0) SyncMc(&n);
        if (n < 0) return false;
        for (int i = 0; i < n; ++i) found.Add(table[i]);
        if (n < EngineLoadSave::kListMax) return true;
    }
}

void EntryName(const McDirEntry& e, char (&name)[kMcMaxName + 1]) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, e.name, kMcMaxName);
}

bool EndsWith(const char* text, const char* end) {
    const size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

}  // namespace

LoadSaveFileManager::LoadSaveFileManager() = default;

LoadSaveFileManager::~LoadSaveFileManager() {
    // At static destruction the engine heap may be gone: whatever the program left is left.
}

void LoadSaveFileManager::ReleaseThumbnail(SavedGameFile& entry) {
    if (entry.pThumbnail) entry.pThumbnail->Release(3);
    entry.pThumbnail = nullptr;
}

void LoadSaveFileManager::ClearList() {
    for (SavedGameFile& entry : m_Saves) ReleaseThumbnail(entry);
    m_Saves.Clear();
}

TransitionSave::TransitionSave(const char* path) : pStream(new DataResource(eDataResourceWrite)) {
    CopyCut(szLevelPath, sizeof szLevelPath, path ? path : "");
}

TransitionSave::~TransitionSave() { delete pStream; }

void LoadSaveFileManager::FreeTransitionSaves() {
    ServiceTrace::Record("LoadSaveFileManager::FreeTransitionSaves");
    for (TransitionSave* save : m_TransitionSaves) delete save;
    m_TransitionSaves.Clear();
}

TransitionSave* LoadSaveFileManager::FindTransitionSave(const char* path) const {
    for (TransitionSave* save : m_TransitionSaves)
        if (EqualNoCase(save->szLevelPath, path, sizeof save->szLevelPath)) return save;
    return nullptr;
}

int LoadSaveFileManager::MakeTransitionSave() {
    char name[256];
    GetCurrentLevelName(name);
    TransitionSave* save = FindTransitionSave(name);
    if (!save) {
        save = new TransitionSave(name);
        m_TransitionSaves.Add(save);
    }
    save->pStream->SetMode(eDataResourceWrite);
    if (g_EngineLoadSave.SaveGame(save->pStream, nullptr, 0) != kSaveOk) {
        Out().Error("SaveGame() failed when saving original level!");
        return kTransitionFailed;
    }
    return kOk;
}

int LoadSaveFileManager::TransitionToLevel(char* level, bool& loadedFresh) {
    char path[256];
    CopyCut(path, sizeof path, level ? level : "");
    g_pFileManager->ReplaceSlashes(path);
    char full[256];
    g_pFileManager->MakeFullPathname(path, full, sizeof full);
    Out().Debug("Attempting transition to: %s", path);
    if (!loadedFresh) {
        if (TransitionSave* save = FindTransitionSave(path)) {
            save->pStream->SetMode(eDataResourceRead);
            // A failed restore reports itself and enters the level left afresh.
            g_EngineLoadSave.LoadGame(save->pStream);
            return kOk;
        }
    }
    loadedFresh = true;
    if (g_pEngineInterface->LoadLevel(full, 0) != 0) {
        Out().Error("Failed to open level file %s!\n", level ? level : "");
        return kFailed;
    }
    return kOk;
}

void LoadSaveFileManager::Reset() {
    ServiceTrace::Record("LoadSaveFileManager::Reset");
    ClearList();
    m_Devices.Clear();
    for (TransitionSave* save : m_TransitionSaves) delete save;
    m_TransitionSaves.Clear();
    delete m_pStream;
    m_pStream = nullptr;
    m_iCheckDevices = 0;
    m_iListStale = 1;
    m_eDevice = SAVEGAME_DEVICE_0;
    m_iFullPath = 0;
    m_iFreeSpace = 0;
    m_iCurrentIndex = -1;
    m_szCurrentSave[0] = m_szLastWritten[0] = 0;
    m_Failure.clear();
    m_CurrentTime = tm{};
}

DataResource* LoadSaveFileManager::Stream() {
    if (!m_pStream) m_pStream = new DataResource(eDataResourceWrite);
    return m_pStream;
}

int LoadSaveFileManager::SaveTransitionSaves(DataResource* stream) {
    int r = stream->Write(m_TransitionSaves.Count());
    for (TransitionSave* save : m_TransitionSaves) {
        if (r == 0) r = save->pStream->SaveBuffersToDataResource(stream);
        if (r == 0) r = stream->Write(static_cast<const char*>(save->szLevelPath));
    }
    return r;
}

namespace {

// A save's least bytes: its table count, its block count and an empty path.
constexpr unsigned int kLeastTransitionSaveBytes = 4 + 4 + 2;
// More levels than a disc holds.
constexpr int kMaxTransitionSaves = 1024;

}  // namespace

int LoadSaveFileManager::LoadTransitionSaves(DataResource* stream) {
    int count = 0;
    if (stream->Read(&count) != 0) return -1;
    if (count < 0 || count > kMaxTransitionSaves || !stream->CanHold(count, kLeastTransitionSaveBytes)) {
        Out().Error("Saved game carries a damaged count of level-transition saves (%d)\n", count);
        return -1;
    }
    // Read whole before the list is replaced: a damaged block keeps the saves in memory.
    std::vector<TransitionSave*> read;
    auto drop = [&read] {
        for (TransitionSave* save : read) delete save;
        return -1;
    };
    for (int i = 0; i < count; ++i) {
        auto* save = new TransitionSave("");
        read.push_back(save);
        if (save->pStream->LoadBuffersFromDataResource(stream) != 0) return drop();
        if (stream->Read(save->szLevelPath, sizeof save->szLevelPath) != 0) return drop();
        save->szLevelPath[sizeof save->szLevelPath - 1] = 0;
    }
    for (TransitionSave* save : m_TransitionSaves) delete save;
    m_TransitionSaves.Clear();
    for (TransitionSave* save : read) m_TransitionSaves.Add(save);
    return 0;
}

void LoadSaveFileManager::DirectoryOf(const char* path, char* out, int size) {
    CopyCut(out, static_cast<size_t>(size), path);
    char* cut = std::strrchr(out, '/');
    char* back = std::strrchr(out, '\\');
    if (back && (!cut || back > cut)) cut = back;
    if (cut)
        *cut = 0;
    else
        out[0] = 0;
}

bool LoadSaveFileManager::IsCurrentSaveDeviceValid(bool* formatted) {
    return g_EngineLoadSave.IsSaveDeviceValid(m_eDevice, nullptr, formatted);
}

int LoadSaveFileManager::EnumerateValidSaveDevices() {
    const int before = m_Devices.Count();
    m_Devices.Clear();
    for (int port = 0; port < 2; ++port)
        if (g_EngineLoadSave.IsSaveDeviceValid(static_cast<ESaveGameDevice>(port), nullptr, nullptr))
            m_Devices.Add(port);
    if (m_iCheckDevices) {
        m_iCheckDevices = 0;
        m_iListStale = m_Devices.Count() != before ? 1 : 0;
    }
    return m_Devices.Count();
}

int LoadSaveFileManager::FormatCurrentDevice() {
    return g_EngineLoadSave.FormatSaveDevice(m_eDevice) ? kOk : kFailed;
}

void LoadSaveFileManager::GetCurrentLevelName(char* out) {
    char path[256];
    CopyCut(path, sizeof path, g_EngineLoadSave.GetCurrentLevelFileName());
    g_pFileManager->MakeRelativePath(path, g_pFileManager->GetInstallDirectory());
    g_pFileManager->ReplaceSlashes(path);
    const char* from = std::strncmp(path, "./", 2) == 0 ? path + 2 : path;
    CopyCut(out, 256, from);
}

// ---- The list of saves ------------------------------------------------------------------------------

int LoadSaveFileManager::ReadSavedGameDirectory() {
    m_iCheckDevices = 1;
    if (!m_iListStale) return kOk;
    ClearList();
    if (!g_EngineLoadSave.IsSaveDeviceValid(m_eDevice, &m_iFreeSpace, nullptr)) return kFailed;
    char folder[256] = {};
    if (m_Info.szSaveFolder[0]) {
        if (m_iFullPath == 1)
            g_pFileManager->MakeFullPathname(m_Info.szSaveFolder, folder, sizeof folder);
        else
            CopyCut(folder, sizeof folder, m_Info.szSaveFolder);
        if (g_pFileManager->MakeDirectory(folder) == -1) return kFailed;
    }
    PopulateSaveGameList(folder, m_Info.szDirPrefix, ".qsg");
    m_Saves.Sort(SavedGameFileCompare);
    m_iCurrentIndex = -1;
    for (int i = 0; i < m_Saves.Count() && m_iCurrentIndex < 0; ++i)
        if (m_szCurrentSave[0] && std::strncmp(m_Saves[i].szPath, m_szCurrentSave, 256) == 0)
            m_iCurrentIndex = i;
    if (m_Info.iMaxSaves != -1) {
        while (m_Saves.Count() > m_Info.iMaxSaves && m_Saves.Count() > 0) {
            ReleaseThumbnail(m_Saves.Last());
            m_Saves.RemoveLast();
        }
        if (m_Saves.Count() < m_Info.iMaxSaves) m_Saves.Grow(m_Info.iMaxSaves - m_Saves.Count());
    }
    m_iListStale = 0;
    return kOk;
}

void LoadSaveFileManager::HostPath(const char* cardPath, char* out, int size) const {
    const std::string folder = sdk::McCardFolder(m_eDevice);
    savetext::Format(out, static_cast<size_t>(size), "%s%s%s", folder.c_str(),
                     cardPath && cardPath[0] ? "/" : "", cardPath ? cardPath : "");
}

void LoadSaveFileManager::PopulateSaveGameList(const char* folder, const char* prefix,
                                               const char* extension) {
    char pattern[256];
    savetext::Format(pattern, sizeof pattern, "%s/%s*", folder ? folder : "", prefix ? prefix : "");
    DynamicArrayND<McDirEntry, 20> found;
    if (!ListFolder(m_eDevice, pattern, found)) return;
    for (const McDirEntry& e : found) {
        char name[kMcMaxName + 1];
        EntryName(e, name);
        if (std::strstr(name, "Settings") || !(e.attributes & kMcAttrDirectory)) continue;
        char dir[256];
        if (folder && folder[0])
            savetext::Format(dir, sizeof dir, "%s/%s", folder, name);
        else
            CopyCut(dir, sizeof dir, name);
        ListSaveFolder(dir, name, extension);
    }
}

// The card's attributes say whether each file was closed properly, was not (torn), or is of
// unknown state (the card's own records were lost). A folder whose files all closed properly is
// listed as it stands. Otherwise its save is read: one that reads is listed, whatever the card
// says; one that does not is the game's unfinished work and goes, as does a folder with no save,
// but only when the folder holds nothing the game did not write. Whatever cannot be told is left
// on the card, unlisted, with a message that names its host folder.
void LoadSaveFileManager::ListSaveFolder(const char* dir, const char* name, const char* extension) {
    char host[512];
    HostPath(dir, host, sizeof host);
    char pattern[256];
    savetext::Format(pattern, sizeof pattern, "%s/*", dir);
    DynamicArrayND<McDirEntry, 20> entries;
    if (!ListFolder(m_eDevice, pattern, entries)) {
        Out().Error("Save folder %s could not be read (%s): not listed\n", host,
                    sdk::McLastFailure().c_str());
        return;
    }
    char save[kMcMaxName + 1] = {};
    bool allClosed = true;
    int stray = 0;
    char strayName[kMcMaxName + 1] = {};
    for (const McDirEntry& e : entries) {
        char file[kMcMaxName + 1];
        EntryName(e, file);
        if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) continue;
        if (!(e.attributes & kMcAttrClosed)) allClosed = false;
        const bool isSave = !save[0] && EndsWith(file, extension);
        if (isSave) std::memcpy(save, file, sizeof save);
        const bool own = isSave || std::strcmp(file, "icon.sys") == 0 ||
                         std::strcmp(file, "FolderIcon.ico") == 0 || std::strcmp(file, name) == 0 ||
                         EndsWith(file, ".qlt");
        if (!own && stray++ == 0) std::memcpy(strayName, file, sizeof strayName);
    }
    char path[256];
    savetext::Format(path, sizeof path, "%s/%s", dir, save);
    if (save[0] && !allClosed) {
        const SaveFileState state = CheckSaveFile(path);
        if (state == SaveFileState::eUnknown) {
            Out().Error("Save folder %s could not be checked (%s): not listed\n", host,
                        sdk::McLastFailure().c_str());
            return;
        }
        if (state == SaveFileState::eTorn) save[0] = 0;
        if (state == SaveFileState::eTorn && stray > 0) {
            Out().Error(
                "Save folder %s holds an unfinished save and %d files the game did not write (%s): "
                "left as it is, not listed\n",
                host, stray, strayName);
            return;
        }
        if (state == SaveFileState::eTorn) {
            Out().Error("UNFINISHED SAVE IN SAVE FOLDER %s - DELETING\n", host);
            g_EngineLoadSave.DeleteMemCardDir(m_eDevice, dir, true);
            return;
        }
    }
    if (!save[0]) {
        if (stray > 0) {
            Out().Error(
                "Save folder %s holds no save but %d files the game did not write (%s): left as it is\n",
                host, stray, strayName);
            return;
        }
        // What a save that never reached its save file leaves behind.
        Out().Error("SAVE FOLDER %s HOLDS NO SAVE - DELETING\n", host);
        g_EngineLoadSave.DeleteMemCardDir(m_eDevice, dir, true);
        return;
    }
    AddNewSaveGameEntry(path, g_EngineLoadSave.ReadMemCardFileCreationTime(m_eDevice, path));
}

LoadSaveFileManager::SaveFileState LoadSaveFileManager::CheckSaveFile(const char* path) {
    const unsigned long long failures = sdk::McFailures();
    bool reads = false;
    {
        RsrcMemoryCardFile file(path);
        file.SetPort(m_eDevice);
        const int opened = file.Open();
        if (opened == RSRC_ERR_CANNOT_OPEN) return SaveFileState::eUnknown;
        if (opened == RSRC_OK) {
            DataResource* stream = Stream();
            // Bound first: a mode set on a bound stream forgets the last file's resource table.
            stream->SetRsrcFile(&file);
            stream->SetMode(eDataResourceRead);
            // Both resources whole in the file, as written; what they hold is the load's to judge
            // (a save of another version is not torn).
            reads = stream->LoadResource(kSaveHeaderResource) == 0 && stream->ReadsToItsEnd() &&
                    stream->LoadResource(kSaveWorldResource) == 0 && stream->ReadsToItsEnd();
            stream->Close();
            stream->SetRsrcFile(nullptr);
        }
    }
    if (reads) return SaveFileState::eReads;
    // A card that failed while the file was read says nothing of the file.
    return sdk::McFailures() == failures ? SaveFileState::eTorn : SaveFileState::eUnknown;
}

void LoadSaveFileManager::AddNewSaveGameEntry(const char* path, tm time) {
    const int i = m_Saves.Grow(1);
    SavedGameFile& entry = m_Saves[i];
    CopyCut(entry.szPath, sizeof entry.szPath, path);
    entry.Time = time;
    char name[256];
    CopyCut(name, sizeof name, g_pFileManager->GetFileName(path));
    g_pFileManager->ReplaceExtension(name, "");
    if (char* dot = std::strrchr(name, '.')) *dot = 0;
    CopyCut(entry.szName, sizeof entry.szName, name);
    RsrcMemoryCardFile file(path);
    file.SetPort(m_eDevice);
    if (file.Open() != 0) return;
    DataResource* stream = Stream();
    // Bound first: a mode set on a bound stream forgets the last file's resource table.
    stream->SetRsrcFile(&file);
    stream->SetMode(eDataResourceRead);
    Texture* thumbnail = nullptr;
    unsigned int number = 0;
    if (g_EngineLoadSave.ReadSaveGameHeader(stream, &thumbnail, &number)) {
        m_Saves[i].pThumbnail = thumbnail;
        m_Saves[i].uNumber = number;
    }
    stream->Close();
    stream->SetRsrcFile(nullptr);
}

// ---- Saving, loading, deleting ------------------------------------------------------------------------

int LoadSaveFileManager::FailSave(const char* step, const char* what, unsigned long long failuresBefore) {
    const std::string folder = sdk::McCardFolder(m_eDevice);
    // The card's own reason when one of its commands failed on the way (the first, which caused
    // the rest), else the save's data.
    std::string why = sdk::McFailures() != failuresBefore
                          ? sdk::McFailureAfter(failuresBefore)
                          : std::string("the game's data could not be written");
    // The folder is named once.
    if (why.rfind(folder + ": ", 0) == 0) why.erase(0, folder.size() + 2);
    m_Failure = "the game could not be saved to " + folder + " (memory card " + std::to_string(m_eDevice) +
                "): " + step + (what && what[0] ? std::string(" ") + what : std::string()) + ": " + why;
    Out().Error("%s\n", m_Failure.c_str());
    std::fprintf(stderr, "talvo: %s\n", m_Failure.c_str());
    std::fflush(stderr);
    return kFailed;
}

int LoadSaveFileManager::SaveGame(int index, Texture* thumbnail) {
    g_GameState.QFLStall();
    m_Failure.clear();
    const unsigned long long failures = sdk::McFailures();
    if (index != kNewSave && (index < 0 || index >= m_Saves.Count())) {
        m_Failure = "the game could not be saved: there is no save " + std::to_string(index);
        return kFailed;
    }
    const int target = index == kNewSave ? m_Saves.Grow(1) : index;
    char base[256];
    CopyCut(base, sizeof base, g_EngineLoadSave.GetCurrentLevelFileName());
    g_pFileManager->ExtractFileName(base);
    if (!g_EngineLoadSave.IsSaveDeviceValid(m_eDevice, &m_iFreeSpace, nullptr))
        return FailSave("no memory card", "", failures);
    char level[256];
    CopyCut(level, sizeof level, g_EngineLoadSave.GetCurrentLevelFileName());
    if (!g_pEngineInterface->GetLevelNameFromFile(level, m_Saves[target].szName,
                                                  sizeof m_Saves[target].szName))
        CopyCut(m_Saves[target].szName, sizeof m_Saves[target].szName, base);

    char folder[256] = {};
    if (m_Info.szSaveFolder[0]) {
        if (m_iFullPath == 1)
            g_pFileManager->MakeFullPathname(m_Info.szSaveFolder, folder, sizeof folder);
        else
            CopyCut(folder, sizeof folder, m_Info.szSaveFolder);
        if (g_pFileManager->MakeDirectory(folder) == -1)
            return FailSave("making the folder", folder, failures);
    }
    m_iCheckDevices = 0;
    m_iListStale = 1;

    // A name no entry of the list and no directory on the card has: a save made since the list was
    // read is on the card, and writing into its directory would replace it.
    const char* prefix = m_Info.szDirPrefix[0] ? m_Info.szDirPrefix : base;
    unsigned int stamp = GetSeconds_PS() + 1;
    char dir[256];
    for (;;) {
        char name[64];
        savetext::Format(name, sizeof name, "%s%x", prefix, stamp);
        savetext::Format(dir, sizeof dir, "%s%s%s", folder, folder[0] ? "/" : "", name);
        bool taken = false;
        for (int i = 0; i < m_Saves.Count() && !taken; ++i) {
            char other[256];
            DirectoryOf(m_Saves[i].szPath, other, sizeof other);
            taken = m_Saves[i].szPath[0] && std::strcmp(other, dir) == 0;
        }
        if (!taken) {
            char probe[256];
            CopyCut(probe, sizeof probe, dir);
            tm unused{};
            taken = g_EngineLoadSave.ReadMemCardDir(m_eDevice, probe, &unused) != 0;
        }
        if (!taken) break;
        ++stamp;
    }

    // The smallest number no other save holds; the save being replaced gives its own up.
    unsigned int number = 1;
    for (;; ++number) {
        bool used = false;
        for (int i = 0; i < m_Saves.Count() && !used; ++i)
            used = i != index && m_Saves[i].szPath[0] && m_Saves[i].uNumber == number;
        if (!used) break;
    }

    char title[256];
    CopyCut(title, 65, m_Info.szTitle);
    char suffix[16], sjis[40];
    savetext::Format(suffix, sizeof suffix, "(%u)", number);
    AsciiString2Sjis(suffix, sjis);
    const size_t room = 64 - std::strlen(title);
    std::strncat(title, sjis, room);
    title[64] = 0;
    // A save that does not reach the card whole takes its directory with it (a directory the card
    // did not even take is not there to delete).
    auto fail = [&](const char* step, const char* what) {
        const int r = FailSave(step, what, failures);
        g_EngineLoadSave.DeleteMemCardDir(m_eDevice, dir, true);
        return r;
    };
    if (!g_EngineLoadSave.MakeDirectory(m_eDevice, dir, static_cast<unsigned short>(m_Info.iIconId), title,
                                        22))
        return fail("making the save folder", dir);

    char path[256];
    savetext::Format(path, sizeof path, "%s\\%s.qsg", dir, base);
    g_pFileManager->ReplaceSlashes(path);
    // The padding goes first: the save file closing well is then the save's last step, so that a
    // save reported good is whole on the card, and one cut short anywhere is the listing's to
    // remove.
    if (!g_EngineLoadSave.PadSaveDir(m_eDevice, dir, 1, false))
        return fail("writing the padding file in", dir);
    int result;
    {
        RsrcMemoryCardFile file(path);
        file.SetPort(m_eDevice);
        if (file.Create() != 0) return fail("writing the save file", path);
        DataResource* stream = Stream();
        // Bound first: a mode set on a bound stream forgets the last file's resource table.
        stream->SetRsrcFile(&file);
        stream->SetMode(eDataResourceWrite);
        result = g_EngineLoadSave.SaveGame(stream, thumbnail, number);
        const int closed = stream->Close();
        stream->SetRsrcFile(nullptr);
        if (result == 0 && closed != 0) result = closed;
    }
    if (result != 0) return fail("writing the save file", path);

    CopyCut(m_szLastWritten, sizeof m_szLastWritten, path);
    CopyCut(m_szCurrentSave, sizeof m_szCurrentSave, path);
    m_CurrentTime = g_EngineLoadSave.ReadMemCardFileCreationTime(m_eDevice, path);
    m_Saves[target].uNumber = number;
    // Only now, with the new save whole on the card, does the one it replaces go.
    if (index != kNewSave && DeleteGame(index) != kOk)
        Out().Error("The save replaced by %s could not be deleted\n", path);
    return kOk;
}

int LoadSaveFileManager::LoadGame(int index) {
    if (index < 0 || index >= m_Saves.Count() || !m_Saves[index].szPath[0]) return kFailed;
    RsrcMemoryCardFile file(m_Saves[index].szPath);
    file.SetPort(m_eDevice);
    char host[512];
    HostPath(m_Saves[index].szPath, host, sizeof host);
    Out().Debug("Opening %s on MemCard port %d (%s)", m_Saves[index].szPath, m_eDevice, host);
    if (file.Open() != 0) {
        Out().Error("The save %s could not be opened\n", host);
        return kFailed;
    }
    DataResource* stream = Stream();
    // Bound first: a mode set on a bound stream forgets the last file's resource table.
    stream->SetRsrcFile(&file);
    stream->SetMode(eDataResourceRead);
    if (g_EngineLoadSave.LoadGame(stream) != 0) {
        Out().Error("LOAD GAME FAILED! (%s)", host);
        stream->Close();
        stream->SetRsrcFile(nullptr);
        return kFailed;
    }
    stream->Close();
    stream->SetRsrcFile(nullptr);
    CopyCut(m_szCurrentSave, sizeof m_szCurrentSave, m_Saves[index].szPath);
    m_CurrentTime = m_Saves[index].Time;
    g_pEngineInterface->EnterMode(5);
    return kOk;
}

int LoadSaveFileManager::DeleteGame(int index) {
    if (!g_EngineLoadSave.IsSaveDeviceValid(m_eDevice, nullptr, nullptr)) return kFailed;
    if (index < 0 || index >= m_Saves.Count()) return kFailed;
    if (m_Saves[index].szPath[0]) {
        char dir[256];
        DirectoryOf(m_Saves[index].szPath, dir, sizeof dir);
        if (g_pFileManager->DeleteAllFiles(dir, m_eDevice) < 0) return kFailed;
    }
    ReleaseThumbnail(m_Saves[index]);
    m_Saves.Remove(index);
    g_EngineLoadSave.IsSaveDeviceValid(m_eDevice, &m_iFreeSpace, nullptr);
    return kOk;
}

int LoadSaveFileManager::FindCurrentSavedGamePort() {
    if (!m_szCurrentSave[0]) return 0;
    for (int port = 0; port < 2; ++port) {
        bool formatted = false;
        if (!g_EngineLoadSave.IsSaveDeviceValid(static_cast<ESaveGameDevice>(port), nullptr, &formatted) ||
            !formatted)
            continue;
        if (SameTime(g_EngineLoadSave.ReadMemCardFileCreationTime(port, m_szCurrentSave), m_CurrentTime))
            return port;
    }
    return -1;
}
