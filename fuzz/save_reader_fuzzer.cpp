// Reads the bytes as a saved game held in memory (the stream's compressed buffers, as a level
// transition keeps a save and as SaveBuffersToDataResource writes them) through every record a
// load reads: the header with its thumbnail, the counts and unsaved instances, the object
// manager's record with the level's instance table and the timers, the lights, each full object
// record (made from its template: frame, parameters, links, unique model, actor, children and the
// game record), the minimal records, the sounds, the scene instances and the transition saves.
// The world the records are read into is a small level loaded once; each input's objects go
// again after it. The reader must refuse what does not fit without reading past the data or
// making what a count merely claims.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ConsoleTurn.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Core/Timers.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Main/EngineInit.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/QFLObject.h"
#include "Shared/DataResource.h"
#include "tests/Engine/World/WorldTestSupport.h"
#include "tests/support/LevelTestSupport.h"

namespace {

// A game object with a record of its own, as the save tests' objects have.
class ValueObject : public QFLObject {
public:
    explicit ValueObject(Object* object) : QFLObject(object) {}
    int Save(DataResource* r) override { return r->Write(value); }
    int Load(DataResource* r) override { return r->Read(&value); }
    int value = 0;
};

class ValueObjects : public BaseQFLInterface {
public:
    QFLObject* GetObjectByID(Object* object, unsigned int) const override { return new ValueObject(object); }
    void FreeObject(QFLObject* game) const override { delete game; }
    int GetObjectSize(unsigned int) const override { return sizeof(ValueObject); }
};

ValueObjects s_Objects;
leveltest::LevelLibrary s_Library;
constexpr DatabaseID kDb = 2;
// Each input names at most this many objects: enough for every record kind, few enough that an
// input costs little.
constexpr int kMaxObjects = 64;

// The level: a template of each kind a record is made from (one with game parameters, one
// without, a character with an actor whose model no database holds), one instance of each.
bool MakeWorld(const std::filesystem::path& disc) {
    std::filesystem::create_directories(disc / "Levels");
    prsrcloader = leveltest::BootLevelIop(disc);
    if (!prsrcloader) return false;
    g_QFLHandler.RegisterCompiledInLibrary(leveltest::Library(&s_Objects));
    TemplateDataBase::SetDefinitionLookup(&worldtest::Lookup);
    pQFL = &s_Library;
    g_pFileManager->SetInstallDirectory("cdrom0:/");
    g_pFileManager->SetCurrentDirectory("cdrom0:/");
    Character::Install();
    auto make = [](uint16_t unit, unsigned int classId) {
        tools::TemplateRecord t;
        t.unit = unit;
        t.name = "T" + std::to_string(unit);
        t.classId = classId;
        t.numParams = classId == worldtest::kDoor ? 6 : 0;
        t.values.assign(t.numParams, 0);
        return t;
    };
    tools::TemplateRecord hero = make(3, worldtest::kEmpty);
    hero.model = 0x00130001;
    hero.objectFlags = ObjectTemplate::kHasActor;
    if (!leveltest::WriteTemplateDatabase((disc / "DB").string(), kDb,
                                          {make(1, worldtest::kDoor), make(2, worldtest::kEmpty), hero}))
        return false;
    nlohmann::json j = {{"name", "Fuzz Level"}, {"width", 4}, {"height", 4}, {"databases", {"../DB.db"}}};
    j["instances"] = nlohmann::json::array({{{"id", 1}, {"template", {2, 1}}},
                                            {{"id", 2}, {"template", {2, 2}}, {"links", {1}}},
                                            {{"id", 3}, {"template", {2, 3}}}});
    tools::LevelDescription level;
    std::string error;
    if (!tools::ParseLevelDescription(j, &level, &error)) return false;
    if (!leveltest::WriteLevel(level, disc / "Levels" / "F.lvl", &error)) return false;
    return g_EngineInterface.LoadLevel("cdrom0:/Levels/F.lvl", 0) == 0;
}

// The world records of the stream, in a load's order, into objects made for them.
void ReadWorld(DataResource& stream) {
    int unsaved = 0, total = 0;
    if (stream.Read(&unsaved) != 0 || unsaved < 0 || unsaved > kMaxObjects || !stream.CanHold(unsaved, 4))
        return;
    for (int i = 0; i < unsaved; ++i) {
        ObjectInst record;
        if (stream.Read(&record.iInstanceId) != 0) return;
        daUnsavedObjects.Add(record);
    }
    if (stream.Read(&total) != 0 || total < unsaved || total - unsaved > kMaxObjects) return;
    const int full = total - unsaved;
    ObjectPointerTable& table = g_EngineLoadSave.GetObjectPointerTable();
    if (total > 0) table.AddMany(total);
    for (int i = 0; i < full; ++i) table.Set(i, g_ObjectManager.NewObject());
    for (int j = 0; j < unsaved; ++j) {
        daUnsavedObjects[j].pObject = g_ObjectManager.NewObject();
        table.Set(full + j, daUnsavedObjects[j].pObject);
    }
    unsigned int difficulty = 0;
    if (stream.Read(&difficulty) != 0 || !g_ObjectManager.Load(&stream)) return;
    if (!g_Lights.RestoreSavedLights(&stream)) return;
    if (!g_EngineLoadSave.LoadObjects(&stream, full)) return;
    int minimal = 0;
    if (stream.Read(&minimal) != 0 || !stream.CanHold(minimal, 4)) return;
    for (int i = 0; i < minimal; ++i)
        if (g_EngineLoadSave.LoadMinimalSingleObject(&stream, i) != 0) return;
    g_Sounddb.RestoreSavedSounds(&stream);
    if (g_Sequencedb.RestoreInstances(&stream) != 0) return;
    g_LoadSaveFileManager.LoadTransitionSaves(&stream);
}

// What an input made goes, and the level is as it was loaded.
void ForgetWorld() {
    timers.UnPause();
    g_Message.UnPauseDelayedMessages();
    ObjectPointerTable& table = g_EngineLoadSave.GetObjectPointerTable();
    for (int i = 0; i < table.Size(); ++i) {
        // A record the input never got to fill goes back to the pool too, or the pool grows a
        // chunk per input and the heap runs out after a hundred thousand inputs.
        Object* o = table.Get(i);
        if (o && !o->WasFreed()) g_ObjectManager.FreeObject(o);
    }
    CleanupTempArrays();
    table.DeleteAll();
    g_ObjectManager.DestroyQueuedObjects();
    g_ObjectManager.SetPlayerObject(nullptr);
    g_ObjectManager.SetCameraObject(nullptr);
    g_Sequencedb.StopAll();
    g_Sounddb.StopAll(false);
    g_Sounddb.FlushAll(false, 0);
    g_LoadSaveFileManager.FreeTransitionSaves();
    g_Lights.Reset();
    // The instance table grew by the input's entries.
    g_pLevelObj->Reset();
    // Unique models and textures the records made stay in their caches until flushed.
    g_Modeldb.FlushAll(true, 0);
    g_Texturedb.FlushAll(true, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();
    fuzz::ConsoleTurn turn;
    static const std::filesystem::path disc =
        std::filesystem::temp_directory_path() / ("talvo-save-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(disc);
    // The level's objects go before the heaps their parameters live in do.
    std::atexit([] {
        g_ObjectManager.FreeAllObjects();
        g_pLevelObj->Reset();
        g_ObjectManager.GetLinkTable().FreeAll();
        std::filesystem::remove_all(disc);
    });
    if (!MakeWorld(disc)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ConsoleTurn turn;
    DataResource held(eDataResourceRead, 1, const_cast<unsigned char*>(data), static_cast<unsigned int>(size),
                      false);
    DataResource stream(eDataResourceRead);
    if (stream.LoadBuffersFromDataResource(&held) != 0) return 0;
    Texture* thumbnail = nullptr;
    unsigned int number = 0;
    if (g_EngineLoadSave.ReadSaveGameHeader(&stream, &thumbnail, &number) && thumbnail) thumbnail->Release(0);
    if (stream.LoadResource(kSaveWorldResource) == 0) ReadWorld(stream);
    ForgetWorld();
    stream.Close();
    return 0;
}
