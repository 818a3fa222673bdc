#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/SaveText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/FileManager.h"
#include "Engine/World/GameMessage.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/LevelInstances.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Core/Timers.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/RsrcFile.h"
#include "Include/Timer.h"
#include "Shared/DataResource.h"
#include "Shared/TalvoDlls.h"
#include "Shared/TextureLimits.h"

EngineLoadSave g_EngineLoadSave;
EngineLoadSave* g_pEngineLoadSave = &g_EngineLoadSave;
unsigned int g_dwLoadSaveDataVersion = kSaveDataVersion;

DynamicArrayND<ObjectInst, 128> daUnsavedObjects;
DynamicArrayND<Object*, 128> daSavedObjects;
DynamicArrayND<ObjectUpdateCount, 128> daSavedObjectCount;
DynamicArrayND<ObjectUpdateCount, 128> daMinSavedObjectCount;

namespace {

LevelLinksRelease s_pLevelLinksRelease = nullptr;

void ReleaseLevelLinks() {
    if (s_pLevelLinksRelease) s_pLevelLinksRelease();
}

Output& Out() { return *g_Debug.GetOutput(); }

using savetext::EqualNoCase;

// The fewest bytes a full object record takes: template id, three flag words, frame, link id,
// two layers, lighting flags, parameter count, cull distance, links-changed flag, link count and
// the unique-model, actor and child-list words.
constexpr unsigned int kMinFullRecordBytes = 4 + 12 + 60 + 2 + 12 + 4 + 4 + 4 + 4 + 4 + 4 + 4;
// No world holds more objects than its link table can name.
constexpr int kMaxSaveObjects = 0xFFFF;

void Progress(EProgressStage stage, float fraction) {
    if (g_pEngineInterface) g_pEngineInterface->UpdateLoadingProgress(stage, fraction);
}

// A progress report at most every 101 ms.
struct ThrottledProgress {
    uint32_t last = GetMilliseconds_PS();
    void Report(EProgressStage stage, float fraction) {
        const uint32_t now = GetMilliseconds_PS();
        if (now - last < 101) return;
        last = now;
        Progress(stage, fraction);
    }
};

void CopyCut(char* out, int size, const char* in) { savetext::CopyCut(out, static_cast<size_t>(size), in); }

// Removes a drive letter: "dev:c:path" becomes "dev:path".
void RemoveDriveLetter(char* path) {
    char* colon = std::strchr(path, ':');
    if (!colon || !colon[1] || colon[2] != ':') return;
    std::memmove(colon, colon + 2, std::strlen(colon + 2) + 1);
}

}  // namespace

void SetLevelLinksRelease(LevelLinksRelease release) { s_pLevelLinksRelease = release; }

bool IsLoadedPlaceUsable(const VECTOR3D& position, const char* what) {
    bool usable = saverecord::Finite(position);
    const float w = g_pLand ? g_pLand->WorldWidth() : 0.0f, h = g_pLand ? g_pLand->WorldHeight() : 0.0f;
    if (usable && w > 0.0f && h > 0.0f)
        usable = position.x >= -w && position.x <= 2.0f * w && position.z >= -h && position.z <= 2.0f * h;
    if (!usable)
        Out().Error("Load game failure: %s stands at %g %g %g, not in the level\n", what,
                    static_cast<double>(position.x), static_cast<double>(position.y),
                    static_cast<double>(position.z));
    return usable;
}

bool IsLoadedFrameUsable(const Frame& frame, const char* what) {
    if (!IsLoadedPlaceUsable(frame.position, what)) return false;
    if (saverecord::Finite(frame)) return true;
    Out().Error("Load game failure: the turn or scale of %s is not a number\n", what);
    return false;
}

// One row per object definition: the first template of the definition names it.
void AddSavedObjectCount(Object* object, int bytes, bool minimal) {
    if (!object) return;
    DynamicArrayND<ObjectUpdateCount, 128>& rows = minimal ? daMinSavedObjectCount : daSavedObjectCount;
    const int index = object->GetTemplateIndex();
    const ObjectTemplate* row = g_Templatedb(index);
    const ObjectDefinition* def = row ? row->GetDefinition() : nullptr;
    for (ObjectUpdateCount& r : rows) {
        const ObjectTemplate* other = g_Templatedb(r.iTemplateIndex);
        if (r.iTemplateIndex == index || (other && def && other->GetDefinition() == def)) {
            ++r.iCount;
            r.iBytes += bytes;
            return;
        }
    }
    rows.Add({index, 1, bytes});
}

namespace {

int CompareSavedObjectCounts(const ObjectUpdateCount& a, const ObjectUpdateCount& b) {
    return a.iBytes > b.iBytes ? -1 : (a.iBytes < b.iBytes ? 1 : 0);
}

void PrintCounts(DynamicArrayND<ObjectUpdateCount, 128>& rows, const char* title, bool minimal) {
    rows.Sort(CompareSavedObjectCounts);
    Output& out = Out();
    out.Debug("%s", title);
    int total = 0;
    for (const ObjectUpdateCount& r : rows) {
        const ObjectTemplate* row = g_Templatedb(r.iTemplateIndex);
        const ObjectDefinition* def = row ? row->GetDefinition() : nullptr;
        out.Debug("%s: %d (%d kB)\n", def && def->pszName ? def->pszName : "?", r.iCount,
                  (r.iBytes + 512) / 1024);
        total += r.iBytes;
    }
    if (minimal)
        out.Debug("\nTotal kB used for objects: %d\n\n", (total + 512) / 1024);
    else
        out.Debug("\nTotal kB used for objects: %d\n", (total + 512) / 1024);
}

}  // namespace

void CleanupTempArrays() {
    daUnsavedObjects.Clear();
    daSavedObjects.Clear();
    daSavedObjectCount.Clear();
    daMinSavedObjectCount.Clear();
}

void OutputSavedGameStatistics() { PrintCounts(daSavedObjectCount, "\nSaved Game Object Counts:\n", false); }

void OutputMinSavedGameStatistics() {
    PrintCounts(daMinSavedObjectCount, "\nMinimal Saved Game Object Counts:\n", true);
}

void EngineLoadSave::SetCurrentLevelFileName(const char* path) {
    std::memcpy(m_szPreviousLevel, m_szCurrentLevel, sizeof m_szPreviousLevel);
    CopyCut(m_szCurrentLevel, sizeof m_szCurrentLevel, path);
}

void EngineLoadSave::ClearLevelNames() {
    ServiceTrace::Record("EngineLoadSave::ClearLevelNames");
    m_szCurrentLevel[0] = m_szPreviousLevel[0] = m_szLevelName[0] = 0;
}

void EngineLoadSave::MakeStoredLevelPath(const char* current, char* out, int size) {
    char path[kPathSize];
    CopyCut(path, sizeof path, current);
    RemoveDriveLetter(path);
    const char* mixed = std::strstr(path, "Levels");
    const char* upper = std::strstr(path, "LEVELS");
    if (mixed && upper) Out().Error("Both 'Levels' strings found\n");
    const char* from = upper ? upper : mixed;
    if (!from) {
        // Any other spelling of the folder ("levels") is the same folder on a case-blind disc.
        for (const char* p = path; *p && !from; ++p)
            if (EqualNoCase(p, "levels", 6)) from = p;
    }
    if (!from) {
        Out().Error("Level path %s missing 'levels'\n", path);
        from = path;
    }
    CopyCut(out, size, from);
}

// ---- Saving ---------------------------------------------------------------------------------------

int EngineLoadSave::SaveGame(DataResource* stream, Texture* thumbnail, unsigned int number) {
    g_ObjectManager.DestroyQueuedObjects();
    CleanupTempArrays();
    m_ObjectTable.DeleteAll();
    Progress(eProgressSaving, 0.0f);
    const bool ok = stream && SaveGameWriteResources(stream, thumbnail, number);
    OutputSavedGameStatistics();
    OutputMinSavedGameStatistics();
    CleanupTempArrays();
    if (!g_GameState.IsTransitioning()) m_ObjectTable.DeleteAll();
    Progress(eProgressComplete, 1.0f);
    return ok ? kSaveOk : kSaveFailed;
}

bool EngineLoadSave::WriteSaveGameThumbnail(DataResource* stream, Texture* thumbnail) {
    if (!thumbnail) {
        stream->Write(0);
        return true;
    }
    stream->Write(1);
    stream->Write(static_cast<unsigned int>(thumbnail->Width()));
    stream->Write(static_cast<unsigned int>(thumbnail->Height()));
    stream->Write(static_cast<unsigned int>(thumbnail->BitsPerPixel()));
    unsigned char* pixels = nullptr;
    if (thumbnail->SoftwareLock(&pixels, 1) && pixels) {
        const unsigned int bytes = static_cast<unsigned int>(thumbnail->Pitch() * thumbnail->Height());
        stream->Write(bytes);
        stream->WriteData(pixels, bytes);
        thumbnail->SoftwareUnlock();
    } else {
        stream->Write(0u);
    }
    return true;
}

bool EngineLoadSave::SaveGameWriteResources(DataResource* stream, Texture* thumbnail, unsigned int number) {
    if (stream->CreateResource(kSaveHeaderResource, 0) != 0) return false;
    if (stream->Write(kSaveFormat) != 0) return false;
    g_dwLoadSaveDataVersion = kSaveDataVersion;
    if (stream->Write(g_dwLoadSaveDataVersion) != 0) return false;
    if (stream->Write(number) != 0) return false;

    char stored[kPathSize];
    MakeStoredLevelPath(m_szCurrentLevel, stored, sizeof stored);
    std::printf("Original level file: %s\n", m_szCurrentLevel);
    std::printf("Filename written: %s\n", stored);
    stream->Write(static_cast<const char*>(stored));
    WriteSaveGameThumbnail(stream, thumbnail);
    if (stream->CloseResource() != 0) return false;
    if (stream->CreateResource(kSaveWorldResource, 0) != 0) return false;

    BuildObjectPointerTable();
    Progress(eProgressSaving, 0.1f);
    if (stream->Write(daUnsavedObjects.Count()) != 0) return false;
    for (const ObjectInst& record : daUnsavedObjects)
        if (stream->Write(record.iInstanceId) != 0) return false;
    stream->Write(m_ObjectTable.Size() + m_RestorableDestroyed.Count());
    Progress(eProgressSaving, 0.2f);

    if (stream->Write(static_cast<unsigned int>(g_GameState.GetDifficultyLevel())) != 0) return false;
    if (!g_ObjectManager.Save(stream)) return false;
    g_Lights.SaveLights(stream);
    if (pQFL && !pQFL->SaveGameData(stream)) return false;
    if (!SaveObjects(stream)) return false;
    if (!SaveMinimalObjects(stream)) return false;
    g_Sounddb.SaveSounds(stream);
    g_Sequencedb.SaveInstances(stream);
    if (!g_GameState.IsTransitioning()) g_LoadSaveFileManager.SaveTransitionSaves(stream);
    return stream->CloseResource() == 0;
}

bool EngineLoadSave::SaveObjects(DataResource* stream) {
    ThrottledProgress progress;
    const int n = daSavedObjects.Count();
    for (int i = 0; i < n; ++i) {
        stream->ResetBytesWritten();
        progress.Report(eProgressSaving, 0.3f + 0.7f * static_cast<float>(i + 1) / static_cast<float>(n));
        if (SaveSingleObject(stream, daSavedObjects[i], i) != 0) return false;
        AddSavedObjectCount(daSavedObjects[i], static_cast<int>(stream->BytesWritten()), false);
    }
    return true;
}

// ---- Loading --------------------------------------------------------------------------------------

bool EngineLoadSave::ReadSaveGameHeader(DataResource* stream, Texture** thumbnail, unsigned int* number) {
    if (!stream || stream->LoadResource(kSaveHeaderResource) != 0) return false;
    unsigned int format = 0;
    if (stream->Read(&format) != 0) {
        stream->CloseResource();
        return false;
    }
    stream->Read(&g_dwLoadSaveDataVersion);
    if (format != kSaveFormat && format != kSaveFormatAlso) {
        stream->CloseResource();
        return false;
    }
    unsigned int saved = 0;
    char path[kPathSize];
    int hasThumbnail = 0;
    if (stream->Read(&saved) != 0 || stream->Read(path, sizeof path) != 0 ||
        stream->Read(&hasThumbnail) != 0) {
        stream->CloseResource();
        return false;
    }
    if (number) *number = saved;
    if (thumbnail && hasThumbnail == 1) {
        unsigned int width = 0, height = 0, depth = 0, bytes = 0;
        if (stream->Read(&width) != 0 || stream->Read(&height) != 0 || stream->Read(&depth) != 0 ||
            stream->Read(&bytes) != 0 || width == 0 || height == 0 || width > kTextureMaxSide ||
            height > kTextureMaxSide ||
            (depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
            stream->CloseResource();
            return false;
        }
        Texture* texture = g_Texturedb.CreateUniqueTexture(width, height, depth, 1, nullptr);
        if (!texture) {
            stream->CloseResource();
            return false;
        }
        // The text console makes textures without pixels: the header reads on, the picture is
        // passed over (the save's number is still wanted).
        if (texture->Size() == 0 && texture->Width() == 0) {
            texture->Release(0);
            const bool skipped = stream->CanHold(bytes, 1) && stream->SkipData(bytes) == 0;
            stream->CloseResource();
            return skipped;
        }
        unsigned char* pixels = nullptr;
        // The pixels go into the texture's own rows: never more than they hold.
        const bool fits = bytes <= static_cast<unsigned int>(texture->Size()) && stream->CanHold(bytes, 1);
        if (!fits || !texture->SoftwareLock(&pixels, 2) || !pixels) {
            if (!fits)
                Out().Error("Save thumbnail of %u bytes does not fit its %dx%d texture\n", bytes, width,
                            height);
            if (texture->IsSoftwareLocked()) texture->SoftwareUnlock();
            stream->CloseResource();
            texture->Release(0);
            return false;
        }
        unsigned int got = bytes;
        const int r = bytes ? stream->ReadData(pixels, &got) : 0;
        texture->SoftwareUnlock();
        if (r != 0 || got != bytes) {
            stream->CloseResource();
            texture->Release(0);
            return false;
        }
        *thumbnail = texture;
    }
    stream->CloseResource();
    return true;
}

bool EngineLoadSave::LoadObjects(DataResource* stream, int count) {
    Out().Debug("Loading Objects from save file");
    ThrottledProgress progress;
    for (int i = 0; i < count; ++i) {
        stream->ResetBytesRead();
        if (i % 16 == 0)
            progress.Report(eProgressObjects,
                            0.55f + 0.45f * static_cast<float>(i + 1) / static_cast<float>(count));
        Object* object = m_ObjectTable.Get(i);
        bool restored = false;
        if (!object || LoadSingleObject(stream, object, i, restored) != 0) {
            stream->Close();
            return false;
        }
        AddSavedObjectCount(object, static_cast<int>(stream->BytesRead()), false);
        object->SetHasShadow(false);
    }
    return true;
}

namespace {

using SavePath = char[EngineLoadSave::kPathSize];

// The save's header: its format, its data version (which becomes the stream's) and the level it
// was made in, which must open. `stored` gets the level's path as saved, `full` the path under the
// install folder. False, the stream closed, when the save cannot be loaded here.
bool ReadSaveHeader(DataResource* stream, Output& out, SavePath& stored, SavePath& full) {
    if (stream->LoadResource(kSaveHeaderResource) != 0) return false;
    unsigned int format = 0, version = 0, number = 0;
    stream->Read(&format);
    stream->Read(&version);
    stream->Read(&number);
    if (format != kSaveFormat && format != kSaveFormatAlso) {
        out.Error("Load game failure: incompatible QSG version\n");
        stream->Close();
        return false;
    }
    // A later game's records are laid out otherwise: read as ours, they would be misread.
    if (version > kSaveDataVersion) {
        out.Error("Load game failure: the save's data version %u is newer than this game's (%u)\n", version,
                  kSaveDataVersion);
        stream->Close();
        return false;
    }
    g_dwLoadSaveDataVersion = version;
    if (stream->Read(stored, sizeof stored) != 0) {
        out.Error("Load game failure: the save's level path is damaged\n");
        stream->Close();
        return false;
    }
    const char* install = g_pFileManager->GetInstallDirectory();
    if (EqualNoCase(stored, install, std::strlen(install)))
        CopyCut(full, sizeof full, stored);
    else
        savetext::Format(full, sizeof full, "%s%s", install, stored);
    g_pFileManager->ReplaceSlashes(full);
    RsrcFile probe(full);
    const int r = probe.Open();
    if (r != 0) {
        out.Error("Unable to open level file \"%s\" (returned %d)", stored, r);
        stream->Close();
        return false;
    }
    probe.Close();
    return true;
}

// The world resource's object counts: the unsaved objects' instance ids (into daUnsavedObjects)
// and the number of objects in all. False, the stream closed, when a count is damaged.
bool ReadObjectCounts(DataResource* stream, Output& out, int* unsavedCount, int* total) {
    if (stream->LoadResource(kSaveWorldResource) != 0) {
        stream->Close();
        return false;
    }
    Progress(eProgressLoadingSavedGame, 0.25f);
    if (stream->Read(unsavedCount) != 0 || *unsavedCount > kMaxSaveObjects ||
        !stream->CanHold(*unsavedCount, 4)) {
        out.Error("Load game failure: damaged object count\n");
        stream->Close();
        return false;
    }
    ThrottledProgress progress;
    for (int i = 0; i < *unsavedCount; ++i) {
        ObjectInst record;
        if (stream->Read(&record.iInstanceId) != 0) break;
        daUnsavedObjects.Add(record);
        if (i % 16 == 0)
            progress.Report(eProgressLoadingSavedGame,
                            0.25f + 0.75f * static_cast<float>(i + 1) / static_cast<float>(*unsavedCount));
    }
    if (daUnsavedObjects.Count() != *unsavedCount || stream->Read(total) != 0 || *total < *unsavedCount ||
        *total - *unsavedCount > kMaxSaveObjects ||
        !stream->CanHold(*total - *unsavedCount, kMinFullRecordBytes)) {
        out.Error("Load game failure: damaged object count\n");
        CleanupTempArrays();
        stream->Close();
        return false;
    }
    return true;
}

}  // namespace

int EngineLoadSave::LoadGame(DataResource* stream) {
    CleanupTempArrays();
    m_ObjectTable.DeleteAll();
    if (!stream) return kSaveFailed;
    Output& out = Out();

    // Everything the load needs from the save is checked before the running level is let go.
    char stored[kPathSize] = {};
    char full[kPathSize];
    if (!ReadSaveHeader(stream, out, stored, full)) return kSaveFailed;
    int unsavedCount = 0, total = 0;
    if (!ReadObjectCounts(stream, out, &unsavedCount, &total)) return kSaveFailed;
    const int fullCount = total - unsavedCount;

    char current[kPathSize];
    CopyCut(current, sizeof current, m_szCurrentLevel);
    bool same = false;
    if (current[0]) {
        char now[kPathSize];
        CopyCut(now, sizeof now, current);
        RemoveDriveLetter(now);
        g_pFileManager->ReplaceSlashes(now);
        same = EqualNoCase(now, full, sizeof now);
    }
    out.Debug("Current level name: %s", current);
    out.Debug("Load level name: %s", full);
    out.Debug(same ? "Loading same level as current." : "Loading a different level from current.");

    // From here on the running level is gone: a failure loads the level that was current afresh,
    // so that the game is never left with half a world.
    auto recover = [&](const char* message) {
        if (message) out.Error("%s", message);
        g_Sounddb.SetLoadingMode(false);
        g_pSceneGraph->SetLoading(false);
        stream->Close();
        CleanupTempArrays();
        m_ObjectTable.DeleteAll();
        ReleaseLevelLinks();
        g_pEngineInterface->FreeLevelData(1);
        if (current[0] && g_pEngineInterface->LoadLevel(current, 0) == 0 && pQFL)
            pQFL->SetupLevelProperties();
        timers.UnPause();
        g_Message.UnPauseDelayedMessages();
        return kSaveFailed;
    };

    const unsigned int flags = same ? 3 : 1;
    ReleaseLevelLinks();
    if (g_ObjectManager.NumObjects() > 0 || g_pLand->NumLayers() > 0)
        g_pEngineInterface->FreeLevelData(flags);
    if (g_pEngineInterface->LoadLevel(full, flags) != 0) return recover("Failed to open level file!\n");

    if (total > 0) m_ObjectTable.AddMany(total);
    for (int i = 0; i < fullCount; ++i) m_ObjectTable.Set(i, g_ObjectManager.NewObject());
    Progress(eProgressObjects, 0.05f);
    for (int j = 0; j < unsavedCount; ++j) {
        Object* object = g_ObjectManager.NewObject();
        daUnsavedObjects[j].pObject = object;
        m_ObjectTable.Set(fullCount + j, object);
    }

    unsigned int difficulty = 0;
    if (stream->Read(&difficulty) != 0) return recover("Load game failure: damaged world state\n");
    g_GameState.SetDifficultyLevel(static_cast<int>(difficulty));
    if (!g_ObjectManager.Load(stream)) return recover("Load game failure: damaged object manager record\n");
    if (!g_Lights.RestoreSavedLights(stream)) return recover("Load game failure: damaged lights\n");
    if (pQFL && !pQFL->LoadGameData(stream, &m_ObjectTable)) return recover("Load game failure: game data\n");

    for (SOUNDCAT cat : {eSoundCatEffect, eSoundCatAmbient, eSoundCatGUI}) g_Sounddb.StopAllSounds(cat, 0.0f);
    g_Sounddb.StopAllSounds(eSoundCatMusic, 1.0f);
    g_Sounddb.SetLoadingMode(true);

    RsrcFile level(full);
    const int opened = level.Open();
    if (opened != 0) {
        out.Error("Unable to open level file \"%s\" (returned %d)", stored, opened);
        return recover(nullptr);
    }
    g_pSceneGraph->SetLoading(true);
    if (unsavedCount != 0) ReadUnsavedObjectInstances(&level, &daUnsavedObjects);
    g_ObjectManager.SetSpawningHasBegun(false);
    g_pSceneGraph->ResolveGeometry();
    if (!LoadObjects(stream, fullCount)) {
        level.Close();
        return recover("Load game failure: damaged object record\n");
    }
    MakeUnsavedObjects(&daUnsavedObjects);

    out.Debug("Loading minimally saved objects");
    int minimal = 0;
    bool minimalOk = stream->Read(&minimal) == 0 && stream->CanHold(minimal, 4);
    for (int i = 0; minimalOk && i < minimal; ++i) minimalOk = LoadMinimalSingleObject(stream, i) == 0;
    if (!minimalOk) {
        level.Close();
        return recover("Load game failure: damaged minimal record\n");
    }

    g_pSceneGraph->SetLoading(false);
    g_pSceneGraph->SetObjectFlags();
    out.Debug("Load Vis Graph");
    g_pVisGraph->Load(&level);
    level.Close();
    g_ObjectManager.SetSpawningHasBegun(true);
    if (pQFL) pQFL->SetupLevelProperties();

    g_Sounddb.SetLoadingMode(false);
    g_Sounddb.StopAllSounds(eSoundCatMusic, 0.0f);
    g_Sounddb.RestoreSavedSounds(stream);
    if (g_Sequencedb.RestoreInstances(stream) != 0)
        return recover("Load game failure: damaged scene instances\n");
    // The transition block ends the world state: a save cut short does not reach it whole.
    if (!g_GameState.IsTransitioning() && g_LoadSaveFileManager.LoadTransitionSaves(stream) != 0)
        return recover("Load game failure: the save ends early\n");

    stream->Close();
    timers.UnPause();
    g_Message.UnPauseDelayedMessages();
    camera.Reset();
    OutputSavedGameStatistics();
    OutputMinSavedGameStatistics();
    CleanupTempArrays();
    m_ObjectTable.DeleteAll();
    out.Debug("Save game loaded!!!");
    return kSaveOk;
}
