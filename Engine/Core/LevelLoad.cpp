#include "Engine/Core/LevelLoad.h"

#include <array>
#include <cmath>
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

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Object flag bits of the template that an instance may replace.
constexpr unsigned int kTemplateDontOcclude = 1u << 6;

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

namespace {

// Hands the record's links and overrides to the object.
struct ObjectSink {
    Object* object;
    InstanceParameters* block = nullptr;
    void Link(int id) {
        if (Object* linked = g_pLevelObj->GetObjectByInstanceId(id)) object->GetLinkManager().AddLink(linked);
    }
    void Overrides(int values, int indices, int** v, unsigned short** i) {
        block = new InstanceParameters(values, indices);
        *v = block->GetDataPointer();
        *i = block->GetIndexPointer();
    }
};

}  // namespace

namespace {

// Turns the frame by whole degrees about its own axis, as Rotate does. The sines and cosines of
// the angles a level stores (-90 to 359 degrees) are worked out once, with Rotate's own
// arithmetic, so the frames come out bit for bit the same. While the frame is still the identity
// its own axis is exactly the unit axis, and turning it gives the same matrix for every record
// with that angle: those first turns are kept whole, made once by the same turn of an identity.
class Turns {
public:
    static constexpr int kLow = -90, kHigh = 359;
    struct HalfAngle {
        float s, w;
    };

    static const Turns& Get() {
        static const Turns turns;  // built in place: the tables are too big for a console stack
        return turns;
    }
    static HalfAngle Half(int degrees) {
        const float angle = static_cast<float>(degrees) * kDegreesToRadians;
        return HalfAngle{std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
    }
    static bool Kept(int degrees) { return degrees >= kLow && degrees <= kHigh; }
    const HalfAngle& HalfOf(int degrees) const { return m_Half[static_cast<size_t>(degrees - kLow)]; }
    const float (&FirstTurn(int axis, int degrees) const)[3][3] {
        return m_First[static_cast<size_t>(axis)][static_cast<size_t>(degrees - kLow)].m;
    }

private:
    struct Matrix {
        float m[3][3];
    };
    Turns() {
        for (int d = kLow; d <= kHigh; ++d) m_Half[static_cast<size_t>(d - kLow)] = Half(d);
        for (int axis = 0; axis < 3; ++axis)
            for (int d = kLow; d <= kHigh; ++d) {
                SimpleFrame turned;
                VECTOR3D unit(0.0f, 0.0f, 0.0f);
                unit[axis] = 1.0f;
                const HalfAngle& h = HalfOf(d);
                turned.RotateHalfAngle(h.s, h.w, unit);
                std::memcpy(m_First[static_cast<size_t>(axis)][static_cast<size_t>(d - kLow)].m, turned.m,
                            sizeof turned.m);
            }
    }
    std::array<HalfAngle, kHigh - kLow + 1> m_Half;
    std::array<std::array<Matrix, kHigh - kLow + 1>, 3> m_First;
};

void Turn(Frame& frame, int degrees, int axis, bool& identity) {
    if (degrees == 0) return;  // Rotate leaves a zero angle alone
    const Turns& turns = Turns::Get();
    const bool kept = Turns::Kept(degrees);
    if (identity && kept) {
        // A turn moves only the matrix: position and kept lengths stay as they were.
        std::memcpy(frame.m, turns.FirstTurn(axis, degrees), sizeof frame.m);
        identity = false;
        return;
    }
    const Turns::HalfAngle h = kept ? turns.HalfOf(degrees) : Turns::Half(degrees);
    if (identity) {
        VECTOR3D unit(0.0f, 0.0f, 0.0f);
        unit[axis] = 1.0f;
        frame.RotateHalfAngle(h.s, h.w, unit);
        identity = false;
    } else {
        frame.RotateHalfAngle(h.s, h.w, axis);
    }
}

// A record without an object is still read through, into a scratch object made only then: a
// level's load reads thousands of records into their own objects, and a scratch record in the
// reader's own frame would be cleared for every one of them.
[[gnu::noinline]] bool ReadIntoScratch(DataResource& s, int count, int* error) {
    Object scratch;
    return ReadObjectData(s, &scratch, count, error);
}

}  // namespace

bool ReadObjectData(DataResource& s, Object* object, int count, int* error) {
    if (!object) return ReadIntoScratch(s, count, error);
    ObjectSink sink{object};
    LevelInstanceRecord r;
    const int read = ReadLevelInstanceRecord(s, r, sink);
    // Links from the level file are not changes a save must keep.
    object->GetLinkManager().SetChanged(0);
    const ObjectTemplate* tmpl = g_Templatedb(object->GetTemplateIndex());
    int bad = read;
    if (!bad && sink.block && tmpl)
        bad = sink.block->Validate(g_Templatedb.GetDefinition(tmpl->GetClassId()));
    if (bad) {
        delete sink.block;
        if (error) *error = -9;
        return false;
    }
    if (sink.block && tmpl) {
        object->GetParams().FreeInstanceParams();
        object->GetParams().SetBlock(sink.block);
    } else {
        delete sink.block;
    }

    const unsigned int flags = r.uFlags;
    object->SetHomeLayer(g_pLand->GetLayerIndexFromId(r.iLayer));
    Frame& frame = object->GetFrameDirty();
    frame = Frame();
    frame.SetPosition(VECTOR3D(r.fX, r.fY, r.fZ));
    object->SetVisibleOnLoad((flags & kInstanceVisible) != 0);
    object->Show((flags & kInstanceVisible) != 0);
    if (flags & kInstanceShadowOverride) {
        object->SetIsDynamic((flags & kInstanceDynamic) != 0);
        object->ReceiveShadow((flags & kInstanceReceiveShadow) != 0);
        object->CastShadow((flags & kInstanceCastShadow) != 0);
    } else if (tmpl) {
        const unsigned int of = tmpl->GetObjectFlags();
        object->SetIsDynamic((of & ObjectTemplate::kDynamic) != 0);
        object->ReceiveShadow((of & ObjectTemplate::kReceivesShadows) != 0);
        object->CastShadow((of & ObjectTemplate::kCastsShadow) != 0);
    }
    if (flags & kInstanceOccludeOverride)
        object->SetDontOccludeCamera((flags & kInstanceDontOccludeCamera) != 0);
    else if (tmpl && (tmpl->GetObjectFlags() & kTemplateDontOcclude))
        object->SetDontOccludeCamera(true);
    if (flags & kInstanceCullDistance)
        object->SetCullDistance(0x30000000u, r.fCullDistance);
    else
        object->SetCullDistance(0x10000000u, Object::kNeverCulled);
    bool identity = true;  // the frame was just reset, and only its position set
    Turn(frame, static_cast<int>(r.usAngles[1]) - 90, 1, identity);
    Turn(frame, r.usAngles[0], 0, identity);
    Turn(frame, r.usAngles[2], 2, identity);
    if (flags & kInstanceScaled) {
        frame.Scale(r.fScale[0], 1.0f, 1.0f);
        frame.Scale(1.0f, r.fScale[1], 1.0f);
        frame.Scale(1.0f, 1.0f, r.fScale[2]);
        object->SetScaledFlag(true);
    }
    object->SetLightingID(DataUnitID(r.uLighting));

    if (flags & kInstanceNeverCreated) return false;
    const int difficulty = g_GameState.GetDifficultyLevel();
    if (difficulty >= 0 && difficulty < 16 && (flags & (1u << (kInstanceDifficultyShift + difficulty))))
        return false;
    return true;
}

DynamicArrayND<int, 8> dafKeepObject;

namespace {

// Restore progress of the first (base 0.35) or second (0.45) pass: before every 16th instance,
// at most once per 101 ms since the last report or the start of the restore.
struct RestoreProgress {
    unsigned int last = GetMilliseconds_PS();
    void Before(int i, int count, float base) {
        if (i % 16 != 0) return;
        const unsigned int now = GetMilliseconds_PS();
        if (now - last < 101) return;
        last = now;
        g_pEngineInterface->UpdateLoadingProgress(eProgressObjects,
                                                  base + 0.1f * static_cast<float>(i + 1) / count);
    }
};

}  // namespace

void ReadUnsavedObjectInstances(RsrcFile* file, DynamicArrayND<ObjectInst, 128>* instances) {
    DataResource stream(eDataResourceRead, file, OriginalObjectTable::kInstanceResourceType, 0, false);
    if (!stream.IsValid() || !instances) return;
    Console().Debug("Restoring unsaved objects from level file...");
    unsigned short count = 0;
    if (stream.Read(&count) != 0 || static_cast<unsigned int>(count) * 8 > stream.BytesRemaining()) return;
    // One flag per entry of this restore: flags left from an earlier one must not be read as its.
    dafKeepObject.Clear();
    dafKeepObject.Grow(instances->Count());

    RestoreProgress progress;
    DynamicArrayND<int, 128> entryOf;  // the instance array's entry of each record, -1 none
    entryOf.Grow(count);
    for (int i = 0; i < count; ++i) {
        progress.Before(i, count, 0.35f);
        int id = 0;
        DataUnitID templateId = 0;
        stream.Read(&id);
        stream.Read(&templateId);
        entryOf[i] = -1;
        for (int j = 0; j < instances->Count(); ++j)
            if ((*instances)[j].iInstanceId == id) {
                entryOf[i] = j;
                break;
            }
        if (entryOf[i] < 0) continue;
        if (Object* object = (*instances)[entryOf[i]].pObject) {
            const int index = g_Templatedb.GetIndexFromId(templateId);
            object->SetTemplateIndex(index < 0 ? Object::kNoTemplate : static_cast<unsigned short>(index));
        }
    }
    for (int i = 0; i < count; ++i) {
        progress.Before(i, count, 0.45f);
        Object* object = entryOf[i] >= 0 ? (*instances)[entryOf[i]].pObject : nullptr;
        int error = 0;
        const bool keep = ReadObjectData(stream, object, count, &error);
        if (error != 0) {
            // The rest of the resource cannot be trusted: what is not read yet is not made.
            Console().Error("Error reading the object instances of the level!");
            break;
        }
        if (object) dafKeepObject[entryOf[i]] = keep ? 1 : 0;
    }
    LinkTableClass& links = g_ObjectManager.GetLinkTable();
    for (int e = 1; e <= links.NumLinks(); ++e)
        if (Object* o = links[e])
            if (o->GetTemplateIndex() != Object::kNoTemplate) links.SetObjectID(o, e - 1);
}

void MakeUnsavedObjects(DynamicArrayND<ObjectInst, 128>* instances) {
    if (!instances) return;
    for (int j = 0; j < instances->Count(); ++j) {
        ObjectInst& entry = (*instances)[j];
        Object* object = entry.pObject;
        const bool keep = j < dafKeepObject.Count() && dafKeepObject[j] != 0;
        if (keep && object && object->GetTemplateIndex() != Object::kNoTemplate) {
            const SimpleFrame frame = object->GetFrame();
            Object* made =
                g_ObjectManager.CreateLevelObject(&frame, nullptr, object->GetTemplateIndex(), object);
            if (made && made == g_ObjectManager.GetCameraObject()) {
                g_ObjectManager.RemoveObjectFromRunList(made);
                g_ObjectManager.RemoveObjectFromDetectList(made);
            }
            if (made) continue;
            // A failed creation may have given the record back already; its freed mark keeps a
            // second free off the free stack.
            g_ObjectManager.FreeObject(object);
            entry.pObject = nullptr;
            continue;
        }
        entry.pObject = nullptr;
        if (object) g_ObjectManager.FreeObject(object);
    }
    dafKeepObject.Clear();
}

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
