// Saved games: the header, the stored level path, the object pointer table and restore methods,
// the object and actor records, a save and load of a level through the card, and damaged saves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Save/SaveTestSupport.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "support/DemoLandscape.h"

namespace {
namespace savegametest_cpp {

using namespace savetest;

TEST(StoredLevelPath, KeepsThePathFromTheLevelsFolderOn) {
    struct Case {
        const char* current;
        const char* stored;
    } const cases[] = {
        {"cdrom0:/Levels/Demo.lvl", "Levels/Demo.lvl"},
        {"cdrom0:c:/Levels/Demo.lvl", "Levels/Demo.lvl"},  // device, drive letter
        {"cdrom0:/Levels/x/LEVELS/Demo.lvl", "LEVELS/Demo.lvl"},
        {"cdrom0:/levels/Demo.lvl", "levels/Demo.lvl"},  // any spelling of the folder
        {"cdrom0:/Maps/Demo.lvl", "cdrom0:/Maps/Demo.lvl"},
    };
    for (const Case& c : cases) {
        char out[256];
        EngineLoadSave::MakeStoredLevelPath(c.current, out, sizeof out);
        EXPECT_STREQ(out, c.stored) << c.current;
    }
}

TEST(ObjectPointerTable, IndicesOutsideTheTableAreNoObject) {
    ObjectPointerTable table;
    Object a;
    table.AddMany(2);
    table.Set(1, &a);
    ErrorSink::Clear();
    EXPECT_EQ(table[-1], nullptr);
    EXPECT_EQ(table[0], nullptr);
    EXPECT_EQ(table[1], &a);
    EXPECT_EQ(table.Find(&a), 1);
    EXPECT_EQ(table.Find(nullptr), -1);
    EXPECT_EQ(ErrorSink::Count(), 0u);
    EXPECT_EQ(table[2], nullptr);
    EXPECT_EQ(table[-5], nullptr);
    EXPECT_TRUE(Logged("LOAD/SAVE: Invalid Object Pointer Table Index: 2"));
}

class SaveGame : public SaveFixture {};

TEST_F(SaveGame, AHeaderWithoutThumbnailIsFormatVersionNumberPathAndZero) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}}}));
    ASSERT_EQ(Load(), 0);
    auto stream = SaveToMemory(nullptr, 7);
    const std::vector<unsigned char> header = ResourceBytes(stream.get(), kSaveHeaderResource);
    const std::string path = "Levels/T.lvl";
    ASSERT_EQ(header.size(), 12 + 2 + path.size() + 4);
    EXPECT_EQ(Word(header, 0), 1);
    EXPECT_EQ(Word(header, 4), 1);
    EXPECT_EQ(Word(header, 8), 7);
    EXPECT_EQ(header[12] | header[13] << 8, int(path.size()));
    EXPECT_EQ(std::string(header.begin() + 14, header.begin() + 14 + path.size()), path);
    EXPECT_EQ(Word(header, 14 + path.size()), 0);
    unsigned int number = 0;
    EXPECT_TRUE(g_EngineLoadSave.ReadSaveGameHeader(stream.get(), nullptr, &number));
    EXPECT_EQ(number, 7u);
}

// A thumbnail travels in the header whole; a byte count larger than the texture it makes is
// refused, never read past the texture's rows.
TEST_F(SaveGame, AThumbnailComesBackAndOneLargerThanItsTextureIsRefused) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}}}));
    ASSERT_EQ(Load(), 0);
    Texture* picture = g_Texturedb.CreateUniqueTexture(64, 64, 16, 1, nullptr);
    ASSERT_NE(picture, nullptr);
    unsigned char* pixels = nullptr;
    ASSERT_TRUE(picture->SoftwareLock(&pixels, 2));
    const int size = picture->Size();
    for (int i = 0; i < size; ++i) pixels[i] = static_cast<unsigned char>(i * 7 + i / 256);
    picture->SoftwareUnlock();
    auto stream = SaveToMemory(picture, 3);
    static_cast<DataUnit*>(picture)->Release(0);

    Texture* back = nullptr;
    unsigned int number = 0;
    ASSERT_TRUE(g_EngineLoadSave.ReadSaveGameHeader(stream.get(), &back, &number));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(back->Width(), 64);
    EXPECT_EQ(back->Height(), 64);
    EXPECT_EQ(back->BitsPerPixel(), 16);
    ASSERT_TRUE(back->SoftwareLock(&pixels, 1));
    int same = 0;
    for (int i = 0; i < size; ++i) same += pixels[i] == static_cast<unsigned char>(i * 7 + i / 256);
    back->SoftwareUnlock();
    EXPECT_EQ(same, size);
    static_cast<DataUnit*>(back)->Release(0);

    std::vector<unsigned char> header = ResourceBytes(stream.get(), kSaveHeaderResource);
    const size_t count = 12 + 2 + std::string("Levels/T.lvl").size() + 4 + 12;
    ASSERT_EQ(Word(header, count), size);
    for (int k = 0; k < 4; ++k) header[count + k] = static_cast<unsigned char>((size + 2) >> (8 * k));
    header.push_back(0);
    header.push_back(0);
    DataResource damaged(eDataResourceWrite);
    damaged.CreateResource(kSaveHeaderResource, 0);
    damaged.WriteData(header.data(), static_cast<unsigned int>(header.size()));
    damaged.CloseResource();
    damaged.SetMode(eDataResourceRead);
    back = nullptr;
    EXPECT_FALSE(g_EngineLoadSave.ReadSaveGameHeader(&damaged, &back, nullptr));
    EXPECT_EQ(back, nullptr);
    EXPECT_TRUE(Logged("does not fit"));
}

// Which objects a save holds, and how: links are saved by table position, so the table's order is
// the save's contract.
TEST_F(SaveGame, RestoreMethodsDecideTheTable) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 1}}},
                            {{"id", 2}, {"template", {2, 1}}, {"links", {1}}},
                            {{"id", 3}, {"template", {2, 2}}},
                            {{"id", 4}, {"template", {2, 1}}}}));
    s_Objects.doorMethod = QFLObject::kRestoreAsLevel;
    ASSERT_EQ(Load(), 0);
    Object* one = ById(1);
    Object* two = ById(2);
    Object* four = ById(4);
    // A door made at run time: no level instance, so its "as the level makes it" means in full.
    Object* spawned = g_ObjectManager.MakeObject(g_Templatedb.GetIndexFromId(Id(1)), nullptr,
                                                 &SimpleFrame::Identity, true, nullptr, false, true);
    ASSERT_NE(spawned, nullptr);
    two->GetLinkManager().SetChanged(0);
    four->SetObjectWillNeverBeSaved(true);
    int id = 0;
    struct Case {
        Object* object;
        int method;
        int id;
    } const before[] = {{nullptr, eRestoreNotSaved, -1},
                        {one, eRestoreFromLevel, 1},
                        {ById(3), eRestoreFull, -1},
                        {spawned, eRestoreFull, -1}};
    for (const Case& c : before) {
        EXPECT_EQ(g_EngineLoadSave.GetActualSaveGameRestoreMethod(c.object, &id), c.method);
        EXPECT_EQ(id, c.id);
    }
    // A changed link list makes a level object's record full, unless it asks for its own method.
    one->GetLinkManager().AddLink(two);
    EXPECT_EQ(g_EngineLoadSave.GetActualSaveGameRestoreMethod(one, &id), eRestoreFull);
    one->SetCallRestoreMethod(true);
    EXPECT_EQ(g_EngineLoadSave.GetActualSaveGameRestoreMethod(one, &id), eRestoreFromLevel);
    one->SetCallRestoreMethod(false);

    g_EngineLoadSave.AddObjectToRestorableDestroyedList(9);
    auto stream = SaveToMemory();
    (void)stream;
    // Table of the last save is emptied after it; build it again to look at it.
    CleanupTempArrays();
    g_EngineLoadSave.BuildObjectPointerTable();
    ObjectPointerTable& table = g_EngineLoadSave.GetObjectPointerTable();
    ASSERT_EQ(table.Size(), 4) << "three in full, one from the level; never-saved left out";
    EXPECT_EQ(daSavedObjects.Count(), 3);
    EXPECT_EQ(table[3], two) << "objects rebuilt from the level come after the full ones";
    ASSERT_EQ(daUnsavedObjects.Count(), 2);
    EXPECT_EQ(daUnsavedObjects[0].iInstanceId, 2);
    EXPECT_EQ(daUnsavedObjects[1].iInstanceId, 9) << "the restorable destroyed object, with no entry";
    EXPECT_EQ(g_EngineLoadSave.GetIndexFromObjectPointer(four), -1);
    EXPECT_TRUE(one->WillBeSaved());
    EXPECT_FALSE(two->WillBeSaved());
    CleanupTempArrays();
    table.DeleteAll();
}

// A level saved to the card, freed and loaded back: objects, their frames, links, instance values
// and game records, the player and camera, and the instance table.
TEST_F(SaveGame, ALevelComesBackFromTheCard) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}, {"position", {1, 2, 3}}, {"links", {2}}},
                            {{"id", 2}, {"template", {2, 1}}, {"overrides", {{{"index", 0}, {"int", 77}}}}},
                            {{"id", 3}, {"template", {2, 2}}}}));
    ASSERT_EQ(Load(), 0);
    Object* one = ById(1);
    one->SetPosition(VECTOR3D(10.0f, 20.0f, 30.0f));
    Game(one)->value = 41;
    Game(ById(2))->value = 42;
    g_ObjectManager.SetPlayerObject(one);
    g_ObjectManager.SetCameraObject(ById(3));
    g_GameState.SetDifficultyLevel(2);

    ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.SaveGame(LoadSaveFileManager::kNewSave, nullptr), 0);
    g_EngineInterface.FreeLevelData(0);
    g_GameState.SetDifficultyLevel(0);
    ASSERT_EQ(g_ObjectManager.NumObjects(), 0);

    ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 1);
    EXPECT_EQ(g_LoadSaveFileManager.GetSaveNumber(0), 1u);
    EXPECT_STREQ(g_LoadSaveFileManager.GetSaveName(0), "T");
    ASSERT_EQ(g_LoadSaveFileManager.LoadGame(0), 0);
    EXPECT_STREQ(g_LoadSaveFileManager.GetCurrentSaveName(), g_LoadSaveFileManager.GetSavePath(0));

    one = ById(1);
    Object* two = ById(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(ById(3), nullptr);
    EXPECT_EQ(one->GetPosition().x, 10.0f);
    EXPECT_EQ(one->GetPosition().z, 30.0f);
    EXPECT_EQ(Game(one)->value, 41);
    EXPECT_EQ(Game(two)->value, 42);
    EXPECT_EQ(*two->GetParams().GetPointer(0, -1), 77);
    ASSERT_EQ(one->GetLinkManager().GetCount(), 1);
    EXPECT_EQ(one->GetLinkManager().GetObject(0), two);
    EXPECT_EQ(g_ObjectManager.GetPlayerObject(), one);
    EXPECT_EQ(g_ObjectManager.GetCameraObject(), ById(3));
    EXPECT_EQ(g_GameState.GetDifficultyLevel(), 2);
    EXPECT_EQ(g_ObjectManager.NumObjects(), 3);
}

// An object saved with its actor is loaded before its character has been fetched, so it has no
// actor yet: the record's actor is made for it (the demo's hero is such an object). An object
// without a model has no actor to take a record.
TEST_F(SaveGame, AnActorComesBackBeforeItsCharacterHasLoaded) {
    Character::Install();
    tools::TemplateRecord hero;
    hero.unit = 3;
    hero.name = "Hero";
    hero.classId = worldtest::kEmpty;
    hero.model = 0x00130001;  // a database no test loads
    hero.objectFlags = ObjectTemplate::kHasActor;
    tools::TemplateRecord bare = hero;
    bare.unit = 4;
    bare.name = "Bare";
    bare.model = 0;
    ASSERT_TRUE(leveltest::WriteTemplateDatabase((s_Disc / "DB").string(), kDb, {hero, bare}));
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 3}}}, {{"id", 2}, {"template", {2, 4}}}}));
    ASSERT_EQ(Load(), 0);
    Model* character = g_Modeldb.CreateUniqueCharacter(nullptr);
    ASSERT_NE(character, nullptr);
    ById(1)->ChangeModel(character, true);
    character->Release();
    Actor* actor = ById(1)->GetActor();
    ASSERT_NE(actor, nullptr);
    SimpleFrame last = actor->LastFrame();
    last.position = VECTOR3D(7.0f, 8.0f, 9.0f);
    actor->SetLastFrame(last);
    Game(ById(1))->value = 5;

    auto stream = SaveToMemory();
    const int loaded = g_EngineLoadSave.LoadGame(stream.get());
    ASSERT_EQ(loaded, 0) << (Logged("damaged object record") ? "the actor record had no actor" : "");
    actor = ById(1)->GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->LastFrame().position.z, 9.0f);
    EXPECT_EQ(Game(ById(1))->value, 5);
    EXPECT_EQ(ById(2)->GetActor(), nullptr);
}

// At volume: every object comes back with its frame, links and game record, twice over.
TEST_F(SaveGame, TwoThousandObjectsComeBackAndSaveTheSame) {
    WriteTemplates();
    json instances = json::array();
    for (int i = 1; i <= 2000; ++i) {
        json e = {{"id", i}, {"template", {2, i % 3 == 0 ? 1 : 2}}, {"position", {i, i % 7, -i}}};
        if (i > 1) e["links"] = {i - 1};
        instances.push_back(e);
    }
    WriteLevel(instances);
    ASSERT_EQ(Load(), 0);
    for (int i = 1; i <= 2000; ++i) Game(ById(i))->value = i * 3;
    ById(5)->SetPosition(VECTOR3D(-1.0f, -2.0f, -3.0f));
    auto first = SaveToMemory();
    ASSERT_EQ(g_EngineLoadSave.LoadGame(first.get()), 0);
    ASSERT_EQ(g_ObjectManager.NumObjects(), 2000);
    for (int i = 1; i <= 2000; ++i) {
        Object* o = ById(i);
        ASSERT_NE(o, nullptr) << i;
        ASSERT_EQ(Game(o)->value, i * 3) << i;
        if (i != 5) {
            ASSERT_EQ(o->GetPosition().x, float(i)) << i;
        }
        if (i > 1) {
            ASSERT_EQ(o->GetLinkManager().GetObject(0), ById(i - 1)) << i;
        }
    }
    EXPECT_EQ(ById(5)->GetPosition().z, -3.0f);

    // A save of what was loaded holds the same: loaded in turn, it gives the same world.
    auto second = SaveToMemory();
    ASSERT_EQ(g_EngineLoadSave.LoadGame(second.get()), 0);
    ASSERT_EQ(g_ObjectManager.NumObjects(), 2000);
    for (int i = 2; i <= 2000; i += 7) {
        ASSERT_EQ(Game(ById(i))->value, i * 3) << i;
        ASSERT_EQ(ById(i)->GetLinkManager().GetObject(0), ById(i - 1)) << i;
    }
    EXPECT_EQ(ById(5)->GetPosition().y, -2.0f);
}

// A save cut short anywhere, or with a count that does not fit, is refused; the level that was
// running is loaded afresh in its place.
TEST_F(SaveGame, DamagedAndTruncatedSavesAreRefused) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}, {"links", {2}}},
                            {{"id", 2}, {"template", {2, 1}}, {"overrides", {{{"index", 0}, {"int", 5}}}}}}));
    ASSERT_EQ(Load(), 0);
    auto saved = SaveToMemory();
    const std::vector<unsigned char> header = ResourceBytes(saved.get(), kSaveHeaderResource);
    const std::vector<unsigned char> world = ResourceBytes(saved.get(), kSaveWorldResource);
    auto build = [&](const std::vector<unsigned char>& h, const std::vector<unsigned char>& w) {
        auto s = std::make_unique<DataResource>(eDataResourceWrite);
        s->CreateResource(kSaveHeaderResource, 0);
        s->WriteData(h.data(), static_cast<unsigned int>(h.size()));
        s->CloseResource();
        s->CreateResource(kSaveWorldResource, 0);
        if (!w.empty()) s->WriteData(w.data(), static_cast<unsigned int>(w.size()));
        s->CloseResource();
        s->SetMode(eDataResourceRead);
        return s;
    };
    ErrorSink::Clear();
    for (size_t cut = 0; cut < world.size(); cut += world.size() / 23 + 1) {
        std::vector<unsigned char> w(world.begin(), world.begin() + static_cast<long>(cut));
        auto s = build(header, w);
        EXPECT_EQ(g_EngineLoadSave.LoadGame(s.get()), 1) << "cut at " << cut;
        EXPECT_EQ(g_ObjectManager.NumObjects(), 2) << "the running level again, cut at " << cut;
        ASSERT_NE(ById(1), nullptr);
    }
    struct Word32 {
        size_t at;
        uint32_t value;
        const char* what;
    } const damaged[] = {
        {0, 0x7FFFFFFF, "unsaved count"}, {4, 0x7FFFFFFF, "total count"}, {4, 0xFFFFFFFF, "total below U"}};
    for (const Word32& d : damaged) {
        std::vector<unsigned char> w = world;
        for (int k = 0; k < 4; ++k) w[d.at + k] = static_cast<unsigned char>(d.value >> (8 * k));
        auto s = build(header, w);
        EXPECT_EQ(g_EngineLoadSave.LoadGame(s.get()), 1) << d.what;
        EXPECT_EQ(g_ObjectManager.NumObjects(), 2) << d.what;
    }
    std::vector<unsigned char> badFormat = header;
    badFormat[0] = 2;
    auto s = build(badFormat, world);
    EXPECT_EQ(g_EngineLoadSave.LoadGame(s.get()), 1);
    EXPECT_TRUE(Logged("Load game failure: incompatible QSG version"));
    EXPECT_EQ(g_ObjectManager.NumObjects(), 2) << "a rejected header leaves the level alone";
    // A data version this game does not know is refused the same way; version 0, the older
    // layout, is still read.
    std::vector<unsigned char> newer = header;
    newer[4] = 99;
    ErrorSink::Clear();
    auto later = build(newer, world);
    EXPECT_EQ(g_EngineLoadSave.LoadGame(later.get()), 1);
    EXPECT_TRUE(Logged("Load game failure: the save's data version 99 is newer than this game's (1)"));
    EXPECT_EQ(g_ObjectManager.NumObjects(), 2) << "an unknown version leaves the level alone";
    ASSERT_NE(ById(1), nullptr);
    EXPECT_EQ(g_EngineLoadSave.LoadGame(build(header, world).get()), 0) << "the save itself loads";
    EXPECT_EQ(g_dwLoadSaveDataVersion, 1u);
}

// A saved place that is not a number, or far outside the level, never reaches the landscape's
// element arithmetic: the save is refused with a message naming the object, and the running level
// stays. A place beyond the ground's edge but within the level's reach loads.
TEST_F(SaveGame, ASavedPlaceOutsideTheLevelOrNotANumberIsRefused) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}}, {{"id", 2}, {"template", {2, 1}}}}));
    struct Case {
        const char* what;
        float x, y, invLength;
        bool loads;
    } const cases[] = {
        {"x not a number", std::nanf(""), 0.0f, 1.0f, false},
        {"y infinite", 10.0f, INFINITY, 1.0f, false},
        {"far east of the level", 1.0e7f, 0.0f, 1.0f, false},
        {"an infinite scale", 10.0f, 0.0f, 0.0f, false},
        {"west of the ground, within reach", -100.0f, 5.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Load(), 0);
        Frame& frame = ById(2)->GetFrameDirty();
        frame.position = VECTOR3D(c.x, c.y, 20.0f);
        frame.invLength.x = c.invLength;
        auto saved = SaveToMemory();
        ErrorSink::Clear();
        EXPECT_EQ(g_EngineLoadSave.LoadGame(saved.get()), c.loads ? 0 : 1) << c.what;
        ASSERT_NE(ById(2), nullptr) << c.what;
        if (c.loads) {
            EXPECT_EQ(ById(2)->GetPosition().x, c.x) << c.what;
        } else {
            EXPECT_TRUE(Logged("the saved object of template 0x00020001"))
                << c.what << ": named in a message";
            EXPECT_EQ(ById(2)->GetPosition().x, 0.0f) << c.what << ": the level as it was loaded";
        }
        leveltest::FreeLevel(kDb);
    }
}

// An object record read back in place: a data-version-0 record has no second and third flag
// words, and the flags the set-up gave stay.
TEST_F(SaveGame, ObjectRecordsOfDataVersionZeroHaveNoSecondFlagWords) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}, {"position", {4, 5, 6}}}}));
    ASSERT_EQ(Load(), 0);
    Object* one = ById(1);
    one->SetZBias(true);
    one->SetHasBeenTambleed(true);
    DataResource out(eDataResourceWrite, 1, 4096, false);
    g_dwLoadSaveDataVersion = 1;
    ASSERT_EQ(one->Save(&out), 0);
    const unsigned char* p = out.Lock();
    std::vector<unsigned char> bytes(p + 8, p + out.BytesWritten());  // without the two flag words
    out.Unlock();

    Object* fresh =
        g_ObjectManager.MakeObject(one->GetTemplateIndex(), nullptr, nullptr, false, nullptr, false, true);
    ASSERT_NE(fresh, nullptr);
    const unsigned int flags2 = fresh->GetFlags2();
    g_dwLoadSaveDataVersion = 0;
    DataResource in(eDataResourceRead, 1, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    bool wasInWorld = false;
    EXPECT_EQ(fresh->Load(&in, wasInWorld), 0);
    g_dwLoadSaveDataVersion = 1;
    EXPECT_EQ(fresh->GetFlags2(), flags2);
    EXPECT_FALSE(fresh->IsZBiasSet());
    EXPECT_EQ(fresh->GetPosition().y, one->GetPosition().y);
    EXPECT_EQ(in.BytesRemaining(), 0u);
}

// An object whose record is read while it stands in the world on another layer (a parent loaded
// first put its child in where the level had made it) goes on the layer under its loaded place.
TEST_F(SaveGame, AnObjectLoadedInTheWorldGoesOnTheLayerUnderItsPlace) {
    WriteTemplates();
    WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}, {"position", {4, 5, 6}}}}));
    ASSERT_EQ(Load(), 0);
    testsupport::LoadDemoLandscape("save-layers.lnd");
    Object* one = ById(1);
    // On the raised platform (layer 1, flat at 3,000), then saved.
    g_ObjectManager.RemoveObjectFromWorld(one);
    one->SetPosition(VECTOR3D(40000.0f, 3100.0f, 45000.0f));
    g_ObjectManager.AddObjectToWorld(one, -1, 0);
    ASSERT_EQ(one->GetLayerIndex(), 1);
    DataResource out(eDataResourceWrite, 1, 4096, false);
    ASSERT_EQ(one->Save(&out), 0);
    const unsigned char* p = out.Lock();
    std::vector<unsigned char> bytes(p, p + out.BytesWritten());
    out.Unlock();

    // Back in the world on the ground, south of the platform, when its record is read.
    g_ObjectManager.RemoveObjectFromWorld(one);
    one->SetPosition(VECTOR3D(40000.0f, 600.0f, 30000.0f));
    g_ObjectManager.AddObjectToWorld(one, -1, 0);
    ASSERT_EQ(one->GetLayerIndex(), 0);
    DataResource in(eDataResourceRead, 1, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    bool wasInWorld = false;
    ASSERT_EQ(one->Load(&in, wasInWorld), 0);
    EXPECT_TRUE(wasInWorld);
    EXPECT_FLOAT_EQ(one->GetPosition().z, 45000.0f);
    EXPECT_EQ(one->GetLayerIndex(), 1);
    g_ObjectManager.RemoveObjectFromWorld(one);
    g_Land.Reset();
}

// The actor record: its size without controllers, the two sizes of a controller, and a load that
// sets the arrays to exactly what the record holds.
TEST(ActorRecord, LayoutAndExactCounts) {
    Actor empty(nullptr);
    DataResource bare(eDataResourceWrite, 1, 1024, false);
    ASSERT_EQ(empty.SaveActorData(&bare), 0);
    EXPECT_EQ(bare.BytesWritten(), 4u + 4 + 4 + 12 + 4 + 4 + 4 + 48 + 4 + 48 + 4);

    // Two controllers (fixed rotation modes 0 and 1), a node table of 3, one attachment.
    DataResource rec(eDataResourceWrite, 1, 1024, false);
    rec.Write(0x100000u | 0x10u);
    rec.Write(1);
    rec.Write(30);
    for (float f : {1.0f, 2.0f, 3.0f}) rec.Write(f);
    rec.Write(2);
    for (int mode : {0, 1}) {
        rec.Write(mode);   // node
        rec.Write(0x12u);  // in transition and blending: not carried across
        rec.Write(DataUnitID(0x20005));
        rec.Write(mode == 0 ? 0 : -1);
        rec.Write(1.5f);
        rec.Write(0.25f);
        rec.Write(mode);
        for (int i = 0; mode && i < 9; ++i) rec.Write(float(i));
    }
    rec.Write(3);
    for (short i : {0, 1, 1}) rec.Write(i);
    rec.Write(1);
    rec.Write(0u);
    rec.Write(static_cast<unsigned short>(0));
    rec.Write(static_cast<unsigned short>(0));
    rec.Write(2);
    for (int i = 0; i < 24; ++i) rec.Write(0.0f);
    rec.Write(-1);  // the attachment's link: no object
    for (int i = 0; i < 12; ++i) rec.Write(0.0f);
    rec.Write(0);
    for (int i = 0; i < 12; ++i) rec.Write(float(i));
    rec.Write(5);
    const unsigned int size = rec.BytesWritten();
    EXPECT_EQ(size, 140u + 28 + 64 + 6 + 108 + 4);

    Actor actor(nullptr);
    DataResource in(eDataResourceRead, 1, rec.Lock(), size, false);
    ASSERT_EQ(actor.LoadActorData(&in), 0);
    EXPECT_EQ(actor.GetNumControllers(), 2);
    EXPECT_EQ(actor.GetController(1).m_dwFlags, 0u);
    EXPECT_EQ(actor.GetNumAttachedObjects(), 1);
    EXPECT_FALSE(actor.IsAnimated());
    DataResource again(eDataResourceWrite, 1, 1024, false);
    ASSERT_EQ(actor.SaveActorData(&again), 0);
    EXPECT_EQ(again.BytesWritten(), size);

    // Fewer controllers than the actor holds cut the array; attachments are not added to.
    DataResource in2(eDataResourceRead, 1, bare.Lock(), bare.BytesWritten(), false);
    ASSERT_EQ(actor.LoadActorData(&in2), 0);
    EXPECT_EQ(actor.GetNumControllers(), 0);
    EXPECT_EQ(actor.GetNumAttachedObjects(), 0);

    // A node naming a controller that is not there is refused.
    std::vector<unsigned char> bad(rec.Lock(), rec.Lock() + size);
    const size_t table = 4 + 4 + 4 + 12 + 4 + 28 + 64 + 4;
    bad[table] = 7;
    DataResource in3(eDataResourceRead, 1, bad.data(), size, false);
    EXPECT_EQ(actor.LoadActorData(&in3), -9);
}

}  // namespace savegametest_cpp
}  // namespace
