#include "Engine/Main/LevelLoad.h"

#include <cstdio>
#include <cstring>

#include "Engine/Collide/Collide.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/LevelRecords.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/SceneGraph.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/LevelInstances.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/RsrcFile.h"
#include "Include/Timer.h"
#include "Shared/DataResource.h"
#include "Shared/TalvoDlls.h"

unsigned int g_dwLevelVersion = 256;

namespace {

Output& Console() { return *g_Debug.GetOutput(); }

// Whether the full path of a database stays on the disc: the device, then no ".." that climbs
// above its root.
bool StaysOnDisc(const char* full) {
    const size_t prefix = std::strlen(g_pszFilePrefix);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < prefix; ++i)
        if (lower(full[i]) != lower(g_pszFilePrefix[i])) return false;
    int depth = 0;
    const char* p = full + prefix;
    while (*p) {
        while (*p == '/' || *p == '\\') ++p;
        const char* start = p;
        while (*p && *p != '/' && *p != '\\') ++p;
        const size_t n = static_cast<size_t>(p - start);
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            if (--depth < 0) return false;
        } else if (n > 0 && !(n == 1 && start[0] == '.')) {
            ++depth;
        }
    }
    return true;
}

}  // namespace

int TalvoEngineInterface::LoadLevel(const char* path, unsigned int flags) {
    Output& out = Console();
    out.Debug("OpenLevelResourceFile");
    g_EngineLoadSave.ClearRestorableDestroyedList();
    char directory[FileManager::kPathSize];
    g_pFileManager->GetCurrentDirectory(directory, sizeof directory);

    auto* file = new RsrcFile(path);
    if (file->Open() != 0) {
        out.Error("Unable to open level file \"%s\"", path);
        delete file;
        g_pFileManager->SetCurrentDirectory(directory);
        return -4;
    }
    out.Debug("opened level file");
    g_EngineLoadSave.SetCurrentLevelFileName(path);

    // Every later failure ends the same way: its message, the device or code line, then the
    // container closed and the directory restored.
    auto fail = [&](int code, const char* message) {
        if (message) out.Error("%s", message);
        if (code == -10) out.Error("Unable to read from the I/O device!");
        if (code != 0 && code != -14 && code != -5) out.Error("%d occurred while loading the level!", code);
        out.Error("Cannot load the level \"%s\"", path);
        file->Close();
        delete file;
        g_pFileManager->SetCurrentDirectory(directory);
        return code;
    };

    g_dwLevelVersion = 256;
    int result = file->OpenResource(kLevelVersionResource, 0, kRsrcAnySection);
    if (result != 0) return fail(result < 0 ? result : -10, "Failed to open level file version resource!");
    unsigned char word[4] = {};
    unsigned int n = 4;
    result = file->ReadData(word, &n);
    file->CloseResource();
    g_dwLevelVersion = result == 0 && n == 4
                           ? (word[0] | word[1] << 8 | word[2] << 16 | static_cast<unsigned>(word[3]) << 24)
                           : 0;
    if (g_dwLevelVersion != kLevelVersion) return fail(-10, "Unsupported level file version!");

    result = file->OpenResource(kLevelHeaderResource, 0, kRsrcAnySection);
    if (result != 0) return fail(result, nullptr);
    out.Debug("got level header");
    unsigned int width = 0, height = 0, databases = 0;
    const LevelHeaderResult header = ReadLevelHeaderStart(
        *file, g_EngineLoadSave.GetLevelNameBuffer(), EngineLoadSave::kNameSize, &width, &height, &databases);
    if (header.iCode != 0) return fail(header.iCode, header.pszMessage);

    char levelDir[FileManager::kPathSize];
    std::strncpy(levelDir, path, sizeof levelDir - 1);
    levelDir[sizeof levelDir - 1] = 0;
    if (char* slash = std::strrchr(levelDir, '/'))
        slash[1] = 0;
    else
        levelDir[0] = 0;
    g_pFileManager->SetCurrentDirectory(levelDir);
    for (unsigned int i = 0; i < databases; ++i) {
        char relative[kLevelDatabasePathSize];
        if (file->ReadString(relative, sizeof relative) != 0)
            return fail(-9, "Error reading the database paths of the level!");
        char full[FileManager::kFullPathSize];
        g_pFileManager->GetFullPathName(relative, full, sizeof full);
        if (relative[0] == '/' || relative[0] == '\\' || std::strchr(relative, ':') || !StaysOnDisc(full)) {
            out.Error("Database path \"%s\" leaves the disc!", relative);
            return fail(-6, nullptr);
        }
        g_pDBManager->AddDatabaseFile(full);
    }
    file->CloseResource();

    g_pDBManager->RemoveUnreferenced();
    out.Debug("Loading databases...");
    result = g_pDBManager->LoadDatabases();
    if (result != 0) return fail(result, "Error trying to load the databases!");

    g_pSounddb->EnableSoundSystem(false);
    out.Debug("Loading scene graph...");
    result = g_pSceneGraph->Load(file);
    if (result != 0) return fail(result, "Error loading the scene graph!");

    out.Debug("Loading layers...");
    if (g_pLand->SetSize(width, height) != 0) return fail(-6, "Error setting the size of the level!");
    result = g_pLand->ReadLayers(file, g_dwLevelVersion);
    if (result != 0) return fail(result, "Error reading the landscape layers!");
    // A layer the level gives no precomputed lighting unit is lit once here from its own lights,
    // so that it is not drawn black; a relit layer keeps these colours until it is lit again.
    for (int i = 0; i < g_pLand->NumLayers(); ++i) {
        Layer* layer = g_pLand->GetLayer(i);
        if (layer && layer->GetLightingID() == 0) layer->CalculateLighting();
    }

    if (!pQFL || pQFL->ProcessTemplateDatabase(g_Templatedb) != 0)
        return fail(-6, "Error processing template databases!");

    if (!(flags & 3)) {
        result = g_pLevelObj->ReadInstancesFromLevel(file);
        if (result != 0) return fail(result, "Error reading the object instances of the level!");
    }

    file->Close();
    delete file;
    out.Debug("!!!! Finished loading level and databases !!!!\n");
    g_pCollide->Init();
    g_pFileManager->SetCurrentDirectory(directory);
    g_pObjectManager->SetSpawningHasBegun(true);
    g_pSounddb->EnableSoundSystem(true);
    return 0;
}

bool TalvoEngineInterface::GetLevelNameFromFile(char* path, char* name, int size) {
    if (!path || !name || size <= 0) return false;
    RsrcFile file(path);
    if (file.Open() != 0) return false;
    bool read = false;
    unsigned char word[4] = {};
    unsigned int n = 4;
    if (file.OpenResource(kLevelVersionResource, 0, kRsrcAnySection) == 0 && file.ReadData(word, &n) == 0 &&
        n == 4) {
        file.CloseResource();
        const unsigned int version =
            word[0] | word[1] << 8 | word[2] << 16 | static_cast<unsigned>(word[3]) << 24;
        if (version == kLevelVersion && file.OpenResource(kLevelHeaderResource, 0, kRsrcAnySection) == 0 &&
            file.ReadString(name, static_cast<unsigned int>(size)) == 0) {
            read = true;
            unsigned int id = 0;
            char close = 0;
            if (std::sscanf(name, "<0x%x%c", &id, &close) == 2 && close == '>' && g_pRsrcCache)
                g_pRsrcCache->GetText(static_cast<unsigned short>(id), name, size, 0);
        }
    }
    file.Close();
    return read;
}
